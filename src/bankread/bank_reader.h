#pragma once

// Reads a bank file back: its chunk tree, the records inside the chunks, and
// the checks that a consistent bank passes. Every byte of a bank is outside
// input: the reader never trusts a length, a count or a name it finds.

#include <array>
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
    std::size_t contentEnd = 0;     // where the content is read to (cut at the parent's end)
    // Length 0: a conversion stopped while the chunk was open. Its content is
    // read to the end of its parent, or for a section or program up to the
    // first chunk that cannot stand inside it.
    bool interrupted = false;
    // The length field runs past the parent's end; the content is cut there.
    bool overruns = false;
    // The id stands where the bank layout has no place for it; its content is
    // not read.
    bool outOfPlace = false;
    std::vector<BankChunk> children;

    // What the chunk holds, when it is of a known kind and long enough.
    std::string text;                                  // CPRT text, DATA name
    std::optional<RecordId> dataId;                    // DATA
    std::optional<ProgramHeader> program;              // PROG
    std::optional<PatchRecord> patch;                  // PTCH
    std::optional<LayerRecord> layer;                  // LAYR
    std::optional<WaveRecord> wave;                    // WAVE
    // ENVP: the 8-byte head, and the records after it; each record carries a
    // copy of the head.
    std::optional<EnvelopeHead> envelopeHead;
    std::vector<EnvelopeRecord> envelopes;
    std::optional<std::int64_t> datFileSize;           // DATA: the size of the named file beside the bank
    // DATA: the failed file operation that kept the named file from being
    // examined, one line "ERROR: ..." (empty when it was examined).
    std::string datFileFailure;

    std::size_t contentOffset() const { return offset + 8; }
};

struct BankProblem {
    enum class Severity { damage, warning };
    enum class Kind {
        structure,          // lengths, chunks too short, bytes left over
        interrupted,        // a length field of 0
        outOfPlace,         // a chunk where the layout has none of its kind
        sectionStart,       // a section or program without its leading chunks
        reference,          // an id that names no record of its section
        datName,            // a DATA name that is not a plain file name
        datFile,            // a .dat file missing, or shorter than its waves
        envelopeCount,      // ENVP byte 4 and the records the chunk holds disagree
        oldEnvelopeCount,   // the count older banks wrote there (warning)
        duplicateProgram,   // two programs with one program number (warning)
        slowFadeAsJump,     // an envelope point at rate 0 between two levels (warning)
        waveCount,          // LAYR wave count against the WAVE chunks
        keyRanges,          // keys without a wave, or with two
        notABank,           // no FFFF section at the top of the file
        unreadable,         // a file beside the bank could not be examined: failure says why
    };
    std::size_t offset;  // of the chunk concerned
    std::string message;
    Severity severity = Severity::damage;
    Kind kind = Kind::structure;
    std::string failure;  // unreadable: the failed file operation, one line "ERROR: ..."
};

struct BankContents {
    std::size_t fileSize = 0;
    std::vector<BankChunk> chunks;
    std::vector<BankProblem> problems;  // in the order of their offsets

    [[nodiscard]] std::size_t damageCount() const;
    [[nodiscard]] std::size_t warningCount() const;
    [[nodiscard]] bool damaged() const { return damageCount() != 0; }
    // The first file beside the bank that could not be examined (counted as
    // damage too: what it holds was not checked), or null.
    [[nodiscard]] const BankProblem* firstUnreadable() const;
    [[nodiscard]] std::size_t unreadableCount() const;
};

struct BankReadOptions {
    std::string datDirectory;        // where the ".dat" files lie, ending in "/" (or empty)
    bool openDatFiles = true;        // false: the .fff file alone is checked
    std::string bankName = "BANK.fff";  // how messages name the bank file
};

// Reads the bank's bytes; datDirectory is where its ".dat" files lie, on files.
[[nodiscard]] BankContents readBank(FileSystem& files, const std::vector<std::uint8_t>& bytes,
                                    const std::string& datDirectory);
[[nodiscard]] BankContents readBank(FileSystem& files, const std::vector<std::uint8_t>& bytes,
                                    const BankReadOptions& options);

// A name that opens a file in the bank's own directory and nowhere else: not
// empty, not made of dots alone, without "/", "\", ":" (a drive) or control
// characters.
[[nodiscard]] bool isPlainFileName(const std::string& name);

// The host path of the ".dat" file a DATA chunk names; nothing when its name
// is not a plain file name.
[[nodiscard]] std::optional<std::string> datFilePath(FileSystem& files, const BankChunk& data,
                                                    const std::string& datDirectory);

// Text from a bank made safe to print: bytes outside printable ASCII as \xNN.
[[nodiscard]] std::string printable(const std::string& text);

// A program as a player finds it: its chunks, the envelope its layer names
// and, for each wave, the DATA chunk of its section that holds its samples.
// The pointers point into the BankContents it was taken from; any may be
// null where the bank lacks the record.
struct BankProgram {
    struct Wave {
        const BankChunk* wave = nullptr;
        const BankChunk* data = nullptr;
    };
    const BankChunk* section = nullptr;
    const BankChunk* program = nullptr;
    const BankChunk* patch = nullptr;
    const BankChunk* layer = nullptr;
    const BankChunk* envelope = nullptr;
    std::vector<Wave> waves;
    // An earlier program has the same program number; readers take that one.
    bool shadowed = false;
};

// Every program of the bank in file order.
[[nodiscard]] std::vector<BankProgram> programsOf(const BankContents& contents);

// The card memory the bank's samples take: the sizes of the ".dat" files its
// DATA chunks name, each file once; nothing when one of them is missing.
[[nodiscard]] std::optional<std::int64_t> sampleMemoryOf(const BankContents& contents);

// The sample memory of common InterWave cards, 512 KB to the 16 MB the chip addresses.
inline constexpr std::array<std::int64_t, 6> cardMemorySizes{512 * 1024, 1 << 20, 2 << 20, 4 << 20, 8 << 20, 16 << 20};

// A card size as its makers give it: "512 KB", "8 MB".
[[nodiscard]] std::string cardSizeText(std::int64_t bytes);

// The sample memory and the smallest common card that holds it:
// "600,013 bytes, fits a card of 1 MB or more (512 KB is too small)".
[[nodiscard]] std::string cardFitText(std::int64_t memory);

}  // namespace fenwaro
