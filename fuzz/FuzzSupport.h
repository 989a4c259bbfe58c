#pragma once

// Helpers shared by the fuzz targets: a byte stream in memory, a scratch file for
// readers that only open paths, and a check that stops the run with a message.
//
// The targets are built twice: with clang and libFuzzer under fuzz/, and with the
// normal compiler into the replay tests of tests/fuzzreplay/, which feed every seed
// and every kept regression through the same entry function. So nothing here may
// depend on libFuzzer.

#include "Util/BinaryStream.h"
#include "Util/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

// A property that must hold for every input. A failure is a finding: it prints what
// failed and aborts, which libFuzzer reports as a crash and a replay test as a failure.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::FuzzSupport::Fail(#condition, __FILE__, __LINE__);                                             \
    } while (false)

// A place that no input may reach.
#define FUZZ_FAIL(what) ::FuzzSupport::Fail(what, __FILE__, __LINE__)

namespace FuzzSupport {

using Bytes = std::vector<uint8_t>;

[[noreturn]] inline void Fail(const char* expression, const char* file, int line)
{
    std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n", file, line, expression);
    std::fflush(stderr);
    std::abort();
}

// A library exception that a reader must never raise for any file contents: its
// text goes to the log before the abort, so the finding names its cause.
[[noreturn]] inline void Unexpected(const Kelto::Util::Exception& error, const char* where)
{
    std::fprintf(stderr, "unexpected library exception in %s:\n%s", where, error.GetText().c_str());
    std::fflush(stderr);
    std::abort();
}

// A BinaryStream over bytes in memory, with the same contract as a file: exact reads
// and writes, positions beyond the end allowed, reads there fail.
class MemoryStream : public Kelto::Util::BinaryStream
{
public:
    explicit MemoryStream(std::string name, Bytes bytes = {})
        : m_name(std::move(name))
        , m_bytes(std::move(bytes))
    {
    }

    void Read(uint32_t size, void* buffer) override
    {
        if (m_position > m_bytes.size() || m_bytes.size() - m_position < size)
            throw Kelto::Util::XFileRead(m_name);
        if (size > 0)
            std::memcpy(buffer, m_bytes.data() + m_position, size);
        m_position += size;
    }

    void Write(uint32_t size, const void* buffer) override
    {
        const uint64_t end = m_position + size;
        if (end > m_bytes.size())
            m_bytes.resize(size_t(end));
        if (size > 0)
            std::memcpy(m_bytes.data() + m_position, buffer, size);
        m_position = end;
    }

    uint64_t Tell() override { return m_position; }
    void Seek(uint64_t position) override { m_position = position; }
    uint64_t GetSize() override { return m_bytes.size(); }
    bool IsEOF() override { return m_position == m_bytes.size(); }
    std::string GetName() const override { return m_name; }

    const Bytes& GetBytes() const { return m_bytes; }

private:
    std::string m_name;
    Bytes m_bytes;
    uint64_t m_position = 0;
};

// A folder of this process's own under the system's temporary folder (in memory
// where /dev/shm exists; not on Windows, where Wine would show it as Z:\dev\shm but
// "/dev/shm" is no absolute path), made on first use and removed at exit.
inline const std::filesystem::path& ScratchFolder()
{
    // Kept to the end of the run on purpose: the clean-up at exit still needs it.
    static const std::filesystem::path& folder = *[] {
#ifdef _WIN32
        std::filesystem::path base = std::filesystem::temp_directory_path();
#else
        std::filesystem::path base = "/dev/shm";
        std::error_code error;
        if (!std::filesystem::is_directory(base, error))
            base = std::filesystem::temp_directory_path();
#endif
        auto* made = new std::filesystem::path(base / ("vistrel-fuzz-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return made;
    }();
    return folder;
}

// Writes bytes to path, replacing what was there.
inline void PutFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);
}

// Splits the input at the first zero byte: the text before it and the bytes after.
inline std::string TextUpToZero(const uint8_t* data, size_t size, size_t& rest)
{
    const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t length = end ? size_t(end - data) : size;
    rest = end ? length + 1 : size;
    return std::string(reinterpret_cast<const char*>(data), length);
}

} // namespace FuzzSupport
