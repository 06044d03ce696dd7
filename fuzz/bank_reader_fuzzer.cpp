// Fuzzes the bank reader: the input is the .fff file. Each plain name its
// DATA chunks give gets a .dat file beside it, of a size taken from the input,
// so that both reads, with and without the .dat files, meet arbitrary bytes.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bankread/bank_reader.h"
#include "host_doubles/memory_file_system.h"

namespace {

using namespace fenwaro;

// What every reading must give, whatever the bytes: chunks inside the file and
// inside their parents, problems in the order of their offsets.
void checkChunks(const std::vector<BankChunk>& chunks, std::size_t begin, std::size_t end, int depth) {
    if (depth > 3 && !chunks.empty()) std::abort();  // sections, programs, and the records in them
    for (const BankChunk& c : chunks) {
        if (c.offset < begin || c.contentOffset() > c.contentEnd || c.contentEnd > end) std::abort();
        if (c.interrupted != (c.length == 0 && !c.outOfPlace)) std::abort();
        checkChunks(c.children, c.contentOffset(), c.contentEnd, depth + 1);
        begin = c.contentEnd;
    }
}

void check(const BankContents& bank, std::size_t size) {
    checkChunks(bank.chunks, 0, size, 1);
    for (std::size_t i = 0; i < bank.problems.size(); ++i) {
        // An empty file's one finding stands at offset 0; every other lies inside the file.
        if (bank.problems[i].offset >= std::max<std::size_t>(size, 1) || bank.problems[i].message.empty()) std::abort();
        if (i > 0 && bank.problems[i].offset < bank.problems[i - 1].offset) std::abort();
    }
    if (bank.damaged() != (bank.damageCount() > 0) || bank.damageCount() + bank.warningCount() != bank.problems.size())
        std::abort();
}

std::size_t countChunks(const std::vector<BankChunk>& chunks) {
    std::size_t n = chunks.size();
    for (const BankChunk& c : chunks) n += countChunks(c.children);
    return n;
}

void collectDataNames(const std::vector<BankChunk>& chunks, std::vector<std::string>& names) {
    for (const BankChunk& c : chunks) {
        if (c.dataId && isPlainFileName(c.text)) names.push_back(c.text);
        collectDataNames(c.children, names);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    MemoryFileSystem files;

    BankReadOptions alone;
    alone.openDatFiles = false;
    const BankContents first = readBank(files, bytes, alone);
    check(first, size);

    // A size for each .dat file from the input's own bytes: 0, or up to 64 KiB.
    std::uint32_t hash = 2166136261u;
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    std::vector<std::string> names;
    collectDataNames(first.chunks, names);
    for (std::size_t i = 0; i < names.size() && i < 9; ++i) {
        hash = hash * 16777619u + 1;
        files.addFile(names[i], std::vector<std::uint8_t>((hash & 3) == 0 ? 0 : hash % 65536));
    }

    const BankContents second = readBank(files, bytes, std::string());
    check(second, size);
    if (countChunks(second.chunks) != countChunks(first.chunks)) std::abort();
    for (const BankProgram& p : programsOf(second)) {
        if (!p.program || !p.section) std::abort();
        for (const BankProgram::Wave& w : p.waves)
            if (!w.wave || !w.wave->wave) std::abort();
    }
    return 0;
}
