#pragma once

#include <istream>
#include <ostream>
#include <string_view>

namespace fenwaro {

// The answer to a yes/no question.
enum class Answer { yes, no, endOfInput };

// Lines on standard output; answers read from standard input one character
// at a time, with whatever else was typed left for the next question.
class Console {
public:
    Console(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

    void line(std::string_view text = {}) { out_ << text << '\n'; }
    // A question: printed without a line end and shown before the answer is read.
    void ask(std::string_view text) { out_ << text << std::flush; }
    // The next character of standard input, or EOF at its end.
    [[nodiscard]] int readAnswer() { return in_.get(); }
    [[nodiscard]] bool inputAtEnd() { return in_.peek() == std::istream::traits_type::eof(); }
    // A yes/no question, asked again for every character that is neither Y
    // nor N, a line end printed after each answer. With yesNeedsMoreInput, a
    // Y that is the last character of the input is taken as the end of input.
    [[nodiscard]] Answer askYesNo(std::string_view question, bool yesNeedsMoreInput = false) {
        for (;;) {
            ask(question);
            const int c = readAnswer();
            line();
            if (c == std::istream::traits_type::eof()) return Answer::endOfInput;
            if (c == 'N' || c == 'n') return Answer::no;
            if (c == 'Y' || c == 'y') return yesNeedsMoreInput && inputAtEnd() ? Answer::endOfInput : Answer::yes;
        }
    }
    void flush() { out_.flush(); }

private:
    std::istream& in_;
    std::ostream& out_;
};

}  // namespace fenwaro
