#include "host/command_line.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "host/windows_text.h"
#endif

namespace fenwaro {

#if defined(_WIN32)

namespace {

// LocalFree's ownership of CommandLineToArgvW's block.
struct LocalBlock {
    explicit LocalBlock(wchar_t** block) : block(block) {}
    ~LocalBlock() {
        if (block) ::LocalFree(block);
    }
    LocalBlock(const LocalBlock&) = delete;
    LocalBlock& operator=(const LocalBlock&) = delete;
    wchar_t** block;
};

bool isConsole(DWORD handleNumber) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(handleNumber), &mode) != 0;
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv) {
    int count = 0;
    const LocalBlock words(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (words.block) {
        for (int i = 1; i < count; ++i) arguments_.push_back(utf8TextOf(words.block[i]));
    } else {
        // Windows could not split its own command line (out of memory): the
        // ANSI arguments are what is left.
        for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
    }
    // Names print as the UTF-8 they are held in; a pipe or a file gets the
    // bytes unchanged either way.
    if ((isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE)) && ::GetConsoleOutputCP() != CP_UTF8) {
        const UINT previous = ::GetConsoleOutputCP();
        if (previous != 0 && ::SetConsoleOutputCP(CP_UTF8)) consoleCodePage_ = previous;
    }
}

CommandLine::~CommandLine() {
    if (consoleCodePage_ != 0) ::SetConsoleOutputCP(consoleCodePage_);
}

#else

CommandLine::CommandLine(int argc, char** argv) : arguments_(argv + (argc > 0 ? 1 : 0), argv + argc) {
#if defined(__EMSCRIPTEN__)
    for (const std::string& argument : arguments_) {
        if (argument.find("\xEF\xBF\xBD") != std::string::npos) {
            refusal_ = "the argument " + argument +
                       " holds U+FFFD, which Node.js puts where a name's bytes are not UTF-8 (a DOS name in "
                       "code page 437, say): give the name in UTF-8";
            break;
        }
    }
#endif
}

CommandLine::~CommandLine() = default;

#endif

}  // namespace fenwaro
