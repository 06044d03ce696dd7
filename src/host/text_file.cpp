/*
 * A file is gathered into text_ block by block on opening; a read shorter than 4096 bytes ends it,
 * so an 8192-byte file takes a third, empty read.
 */
#include "host/text_file.h"

#include <array>

namespace fenwaro {

TextFile TextFile::open(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
    TextFile result;
    result.file_ = ByteFile::openForReading(files, hostPath, shownPath);
    std::array<char, 4096> block{};
    for (;;) {
        std::size_t n = result.file_.read(block.data(), block.size());
        result.text_.append(block.data(), n);
        if (n < block.size()) break;
    }
    return result;
}

}  // namespace fenwaro
