#pragma once

#include <cstddef>
#include <string>

#include "host/byte_file.h"

namespace fenwaro {

// A text file read strictly forward, one character at a time. A configuration
// file is small, so it is read whole when it is opened.
class TextFile {
public:
    TextFile() = default;
    [[nodiscard]] static TextFile open(FileSystem& files, const std::string& hostPath, const std::string& shownPath);

    [[nodiscard]] bool isOpen() const { return file_.isOpen(); }
    const std::string& shownPath() const { return file_.shownPath(); }

    static constexpr int endOfFile = -1;
    // The next character as 0..255, or endOfFile.
    [[nodiscard]] int peek() const { return next_ < text_.size() ? static_cast<unsigned char>(text_[next_]) : endOfFile; }
    // The character `ahead` places after the next one, without consuming anything.
    [[nodiscard]] int peekAt(std::size_t ahead) const {
        return next_ + ahead < text_.size() ? static_cast<unsigned char>(text_[next_ + ahead]) : endOfFile;
    }
    int get() {
        int c = peek();
        if (c != endOfFile) ++next_;
        return c;
    }

    void close() { file_.close(); }

private:
    ByteFile file_;
    std::string text_;
    std::size_t next_ = 0;
};

}  // namespace fenwaro
