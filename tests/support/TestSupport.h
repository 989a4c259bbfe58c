#pragma once

// Helpers shared by the tests: a temporary folder that cleans up after itself, and
// little-endian byte builders for making fixture files from their layouts.

#include "Util/PathRules.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TestSupport {

// text with every "/" made the platform's separator: how the library writes a path
// that was given with "/".
inline std::string Native(std::string text)
{
    for (char& c : text) {
        if (c == '/')
            c = Kelto::Util::PathRules::Separator;
    }
    return text;
}

// The spelling of a file name a lookup gives back: on Windows the system finds a file
// whatever the case asked for and the name comes back as asked; on POSIX the library
// finds the entry itself and gives its name as it stands on disk.
inline std::string Spelled(const std::string& asked, const std::string& onDisk)
{
    return Kelto::Util::PathRules::NamesIgnoreCase ? asked : onDisk;
}

// A root every system has.
#ifdef _WIN32
inline const std::string Root = "C:\\";
#else
inline const std::string Root = "/";
#endif

// Symbolic links: Windows gives them only to privileged users, and Wine not at all.
#ifdef _WIN32
#define VISTREL_SKIP_WITHOUT_SYMLINKS() GTEST_SKIP() << "symbolic links are POSIX-only here"
#else
#define VISTREL_SKIP_WITHOUT_SYMLINKS() static_cast<void>(0)
#endif

// The platform's separator, for joining paths the way the library writes them.
inline const std::string Sep(1, Kelto::Util::PathRules::Separator);

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            m_path = base / ("vistrel-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(m_path))
                break;
        }
    }
    ~TempDir() { Remove(m_path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The folder's path followed by name, as a string ("/" in name is the platform's
    // separator).
    std::string operator/(const std::string& name) const { return (m_path / name).make_preferred().string(); }
    std::string Str() const { return m_path.string(); }

private:
    // Removes the folder and everything in it, as far as it can. The entries are listed
    // before any is removed: on Windows a file that is still open (a track's archive in
    // the registry's cache) stays listed after its removal until it is closed, and
    // std::filesystem::remove_all, listing afresh after every removal, never ends.
    static void Remove(const std::filesystem::path& folder)
    {
        std::error_code error;
        std::vector<std::filesystem::directory_entry> entries;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            entries.push_back(*it);
        for (const auto& entry : entries) {
            if (entry.is_directory(error) && !entry.is_symlink(error))
                Remove(entry.path());
            else
                std::filesystem::remove(entry.path(), error);
        }
        std::filesystem::remove(folder, error);
    }

    std::filesystem::path m_path;
};

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void PutU8(Bytes& out, uint8_t value)
{
    out.push_back(value);
}

inline void PutU16(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void PutU32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void PutF32(Bytes& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

inline void PutBytes(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

inline uint32_t GetU32(const Bytes& in, size_t offset)
{
    return uint32_t(in.at(offset)) | (uint32_t(in.at(offset + 1)) << 8) | (uint32_t(in.at(offset + 2)) << 16)
         | (uint32_t(in.at(offset + 3)) << 24);
}

#ifndef _WIN32
// Makes a FIFO (a named pipe) at path; nothing ever writes to it, so a program that
// opens it for reading the usual way waits for ever.
inline void MakeFifo(const std::string& path)
{
    if (::mkfifo(path.c_str(), 0666) != 0)
        throw std::runtime_error("mkfifo " + path + ": " + std::strerror(errno));
}

// Ends the test program (SIGALRM) when the guarded code is still running after the
// given seconds: a call that should return at once and waits for ever instead fails
// the test rather than hanging it.
class Watchdog
{
public:
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};
#define VISTREL_SKIP_WITHOUT_FIFOS() static_cast<void>(0)
#else
// Windows has no FIFO in the file system; tests that make one skip.
inline void MakeFifo(const std::string& path)
{
    throw std::runtime_error("no FIFO can be made on Windows: " + path);
}
#define VISTREL_SKIP_WITHOUT_FIFOS() GTEST_SKIP() << "FIFOs in the file system are POSIX-only"

// Windows has no alarm(); the test program's own CTest timeout stands in for it.
class Watchdog
{
public:
    explicit Watchdog(unsigned) { }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};
#endif

} // namespace TestSupport
