// Prints the system's own text for a Windows error code, as FormatMessageW gives it
// (English where the system has it), in UTF-8 and without its line end, so that a test
// can expect exactly the reason the tool must print:
//   system_message.exe 2    ->  "The system cannot find the file specified." (Wine: "File not found.")

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const DWORD code = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    const DWORD languages[] = {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)};
    for (const DWORD language : languages) {
        wchar_t buffer[512];
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      code, language, buffer, 512, nullptr);
        if (length == 0)
            continue;
        while (length > 0
               && (buffer[length - 1] == L'\n' || buffer[length - 1] == L'\r' || buffer[length - 1] == L' '))
            --length;
        const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr,
                            nullptr);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    return 1;
}
