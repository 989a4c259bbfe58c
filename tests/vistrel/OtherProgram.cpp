// Another program of the user's, as the tests of changes made elsewhere need it: the
// test program started again with OtherProgramOption (see EditorTestSupport.h). It
// works on real files with the platform's own calls, in a process of its own, on
// Linux and on Windows alike.

#include "vistrel/EditorTestSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace EditorTest {

namespace {

std::vector<char> ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of from written into the file to itself, truncated first, as cp does.
bool WriteInPlace(const char* from, const char* to)
{
    const std::vector<char> bytes = ReadAll(from);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

bool Move(const char* from, const char* to)
{
#ifdef _WIN32
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from, to) == 0;
#endif
}

// Holds the file open, sharing it only for reading (as many Windows programs hold the
// files they have open), until a line comes on standard input or it ends.
bool Hold(const char* path)
{
#ifdef _WIN32
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
#else
    const int handle = ::open(path, O_RDONLY);
    if (handle < 0)
        return false;
#endif
    std::printf("held\n");
    std::fflush(stdout);
    (void)std::getchar();
#ifdef _WIN32
    CloseHandle(handle);
#else
    ::close(handle);
#endif
    return true;
}

} // namespace

int RunOtherProgram(int argc, char** argv)
{
    const std::string what = argc >= 3 ? argv[2] : "";
    bool done = false;
    if (what == "exit" && argc == 3)
        done = true;
    else if (what == "write" && argc == 5)
        done = WriteInPlace(argv[3], argv[4]);
    else if (what == "move" && argc == 5)
        done = Move(argv[3], argv[4]);
    else if (what == "remove" && argc == 4)
        done = std::remove(argv[3]) == 0;
    else if (what == "hold" && argc == 4)
        done = Hold(argv[3]);
    if (!done) {
#ifdef _WIN32
        std::fprintf(stderr, "%s %s: failed (error %lu)\n", OtherProgramOption, what.c_str(), GetLastError());
#else
        std::fprintf(stderr, "%s %s: failed (%s)\n", OtherProgramOption, what.c_str(), std::strerror(errno));
#endif
    }
    return done ? 0 : 1;
}

} // namespace EditorTest
