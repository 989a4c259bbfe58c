// vistrel-cli: scripts what the Vistrel editor does by hand.

#include "tools/CliApp.h"

#ifdef _WIN32
#include "Util/Platform.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <cwchar>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// shellapi.h needs the declarations of windows.h before it.
#include <shellapi.h>

// On Windows the arguments are taken in UTF-16 and handed on in UTF-8, the library's
// narrow strings, so that any file name arrives whole. Standard output and error carry
// the bytes as written (no "\n" to "\r\n"), so exported text and JSON are the same files
// on every platform; a console shows UTF-8.
int main()
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide && i < count; ++i)
        arguments.push_back(Kelto::Util::Platform::Narrow(wide[i], std::wcslen(wide[i])));
    if (wide)
        LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    return Kelto::Cli::Run(static_cast<int>(arguments.size()), argv.data());
}
#else
int main(int argc, char** argv)
{
    return Kelto::Cli::Run(argc, argv);
}
#endif
