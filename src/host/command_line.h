#pragma once

// The command line as each program's main takes it: the arguments after the
// program name, as bytes in the form the program's paths use.
//
// On Windows the arguments are read through the wide API (GetCommandLineW,
// split as CommandLineToArgvW splits it) and held as UTF-8, whatever the ANSI
// code page, so that every name round-trips to the file calls; main's argv is
// not used there. While the program runs, a console that shows its output is
// switched to UTF-8 and put back at the end. Elsewhere the arguments are
// argv's bytes, as given; but Node.js decodes its command line as UTF-8, so
// there a name whose bytes are not UTF-8 (a DOS name in code page 437)
// arrives with U+FFFD in their place, and the program refuses to run rather
// than name a file with it.

#include <string>
#include <vector>

namespace fenwaro {

class CommandLine {
public:
    CommandLine(int argc, char** argv);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    [[nodiscard]] const std::vector<std::string>& arguments() const { return arguments_; }
    // Why the arguments cannot be taken as given, for the program's error line; empty when they can.
    [[nodiscard]] const std::string& refusal() const { return refusal_; }

private:
    std::vector<std::string> arguments_;
    std::string refusal_;
#if defined(_WIN32)
    unsigned consoleCodePage_ = 0;  // the console's code page to put back; 0 when none was changed
#endif
};

}  // namespace fenwaro
