#pragma once

// Reads a bank file back: its chunk tree, the records inside the chunks, and
// the checks that a consistent bank passes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/records.h"
#include "host/file_system.h"

namespace fenwaro {

struct BankChunk {
    std::string id;
    std::size_t offset = 0;         // of the id
    std::uint32_t length = 0;       // as the length field says
    std::size_t contentEnd = 0;     // where the content really ends (cut at the parent's end)
    std::vector<BankChunk> children;

    // What the chunk holds, when it is of a known kind and long enough.
    std::string text;                                  // CPRT text, DATA name
    std::optional<RecordId> dataId;                    // DATA
    std::optional<ProgramHeader> program;              // PROG
    std::optional<PatchRecord> patch;                  // PTCH
    std::optional<LayerRecord> layer;                  // LAYR
    std::optional<WaveRecord> wave;                    // WAVE
    std::vector<EnvelopeRecord> envelopes;         // ENVP
    std::optional<std::int64_t> datFileSize;           // DATA: the size of the named file beside the bank

    std::size_t contentOffset() const { return offset + 8; }
};

struct BankProblem {
    std::size_t offset;  // of the chunk concerned
    std::string message;
};

struct BankContents {
    std::size_t fileSize = 0;
    std::vector<BankChunk> chunks;
    std::vector<BankProblem> problems;
};

// Reads the bank's bytes; datDirectory is where its ".dat" files lie, on files.
[[nodiscard]] BankContents readBank(FileSystem& files, const std::vector<std::uint8_t>& bytes,
                                    const std::string& datDirectory);

// The whole bank file, read through the host layer; a failed read ends as a
// failed file operation (Stop) naming shownPath.
[[nodiscard]] std::vector<std::uint8_t> readBankBytes(FileSystem& files, const std::string& hostPath,
                                                      const std::string& shownPath);

}  // namespace fenwaro
