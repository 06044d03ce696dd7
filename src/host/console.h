#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace fenwaro {

// The answer to a yes/no question.
enum class Answer { yes, no, endOfInput };

// How a one-character answer is taken.
enum class AnswerRule {
    // N, then Y; any other character asks again, the end of input ends.
    yesOrNo,
    // N first; then the end of input right after the answer ends, whatever
    // the answer was; then Y; any other character asks again.
    endOfInputAfterAnswerEnds,
};

// Lines on standard output; answers read from standard input, either one
// character at a time with whatever else was typed left for the next
// question, or a whole line at a time.
class Console {
public:
    // inputEchoes: standard input is a terminal, which shows the line end
    // typed after a whole-line answer, so none is printed for it.
    Console(std::istream& in, std::ostream& out, bool inputEchoes = false)
        : in_(in), out_(out), inputEchoes_(inputEchoes) {}

    void line(std::string_view text = {}) { out_ << text << '\n'; }
    // A question: printed without a line end and shown before the answer is read.
    void ask(std::string_view text) { out_ << text << std::flush; }
    // The next character of standard input, or EOF at its end.
    [[nodiscard]] int readAnswer() { return in_.get(); }
    [[nodiscard]] bool inputAtEnd() { return in_.peek() == std::istream::traits_type::eof(); }

    // A yes/no question answered by one character, asked again for every
    // character the rule does not take, a line end printed after each answer.
    [[nodiscard]] Answer askYesNo(std::string_view question, AnswerRule rule = AnswerRule::yesOrNo) {
        for (;;) {
            ask(question);
            const int c = readAnswer();
            line();
            if (c == 'N' || c == 'n') return Answer::no;
            if (c == std::istream::traits_type::eof()) return Answer::endOfInput;
            if (rule == AnswerRule::endOfInputAfterAnswerEnds && inputAtEnd()) return Answer::endOfInput;
            if (c == 'Y' || c == 'y') return Answer::yes;
        }
    }

    // A yes/no question answered by a line: "y" or "yes", "n" or "no", in
    // either letter case and with spaces around; another line asks again,
    // the end of input ends.
    [[nodiscard]] Answer askYesNoLine(std::string_view question) {
        for (;;) {
            ask(question);
            std::string answer;
            const bool gotLine = static_cast<bool>(std::getline(in_, answer));
            // A terminal shows the typed line end; elsewhere the line is ended here.
            if (!inputEchoes_ || !gotLine) line();
            if (!gotLine && answer.empty()) return Answer::endOfInput;
            const std::string word = lowerCaseWord(answer);
            if (word == "y" || word == "yes") return Answer::yes;
            if (word == "n" || word == "no") return Answer::no;
            if (!gotLine) return Answer::endOfInput;
        }
    }
    void flush() { out_.flush(); }

private:
    static std::string lowerCaseWord(const std::string& text) {
        const auto first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos) return {};
        const auto last = text.find_last_not_of(" \t\r");
        std::string word = text.substr(first, last - first + 1);
        for (char& c : word)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return word;
    }

    std::istream& in_;
    std::ostream& out_;
    bool inputEchoes_;
};

}  // namespace fenwaro
