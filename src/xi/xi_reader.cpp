/*
 * Fills the instrument header, sample count and sample list of the converter state from an XI
 * file. Each part is sought at its fixed offset, read into a byte array and decoded, and the count
 * decides how many sample headers are read. Loop fields are clamped before a node joins the list.
 * A short header block is reported as corruption, a short later part as a failed read, and a wrong
 * identification text gives just a warning, printed last.
 */
#include "xi/xi_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "format/xi_layout.h"
#include "host/stop.h"

namespace fenwaro {

namespace {

// A header part that must arrive whole.
template <class Record>
Record readPart(ConverterState& state, const std::string& what) {
    std::array<std::uint8_t, Record::byteSize> bytes{};
    // A short read leaves zeros at the end of the array, which decoding would take for real field
    // values.
    if (state.xiFile.read(bytes.data(), bytes.size()) < bytes.size())
        failFileOperation("read", state.xiFile.shownPath(), "the file ends inside " + what);
    return decodeRecord<Record>(bytes.data());
}

// Loop fields as the tracker takes them when it loads an instrument: inside
// the sample, whole samples for 16-bit data, and a loop of no length is none.
void clampLoop(SampleNode& node) {
    // A negative length counts as 0, so neither clamp below gets an upper bound under its lower
    // one.
    const std::int32_t length = std::max(node.length, 0);
    node.loopStart = std::clamp(node.loopStart, 0, length);
    // Relies on the start being clamped already. With length 100, start 90 and loop length 50, the
    // loop is cut to 10.
    node.loopLength = std::clamp(node.loopLength, 0, length - node.loopStart);
    if (node.is16Bit()) {
        // Rounding both down to even bytes keeps the loop inside the sample: start 7 and length 5
        // become 6 and 4.
        node.loopStart &= ~1;
        node.loopLength &= ~1;
    }
    // Tested after the rounding, since a one-byte loop in 16-bit data has just become 0. Bit 4 is
    // kept, so the data width is unchanged.
    if (node.loopLength == 0) node.sampleType = static_cast<std::uint8_t>(node.sampleType & ~0x03);
}

}  // namespace

void readXiInstrument(ConverterState& state) {
    ByteFile& xi = state.xiFile;
    // The layout alone decides what is read; a file without the XI
    // identification may be anything else, so the user hears of it.
    static constexpr std::string_view identification = "Extended Instrument: ";
    std::array<char, identification.size()> start{};
    xi.seek(0);
    const bool identified = xi.read(start.data(), start.size()) == start.size() &&
                            std::string_view(start.data(), start.size()) == identification;
    xi.seek(xiHeaderOffset);
    std::array<std::uint8_t, InstrumentHeader::byteSize> block{};
    if (xi.read(block.data(), block.size()) < block.size()) {
        state.console.line("ERROR: " + state.instrumentFileName + " is corrupted!");
        stopProgram();
    }
    state.instrumentHeader = decodeRecord<InstrumentHeader>(block.data());

    xi.seek(xiSampleCountOffset);
    state.sampleCount = readPart<XiSampleCount>(state, "the sample count").count;
    // Checked before the loop because sampleIndex is one byte: sample 256 would get index 0.
    if (state.sampleCount > maxSampleCount)
        failUnsupportedInput("ERROR: " + xi.shownPath() + " has " + std::to_string(state.sampleCount) +
                             " samples, more than the 255 an instrument can hold!");

    state.sampleList.clear();
    state.sampleList.reserve(state.sampleCount);
    for (int i = 1; i <= state.sampleCount; ++i) {
        // The record read is shorter than the step between headers, so each header is sought
        // afresh. Sample 3 lies two steps past the first.
        xi.seek(xiFirstSampleHeader + (i - 1) * xiSampleHeaderSize);
        const auto header = readPart<XiSampleHeader>(state, "the header of sample " + std::to_string(i));
        SampleNode node;
        node.length = header.length;
        node.loopStart = header.loopStart;
        node.loopLength = header.loopLength;
        node.volume = header.volume;
        node.finetune = header.finetune;
        node.sampleType = header.sampleType;
        node.panning = header.panning;
        node.relativeNote = header.relativeNote;
        node.sampleIndex = static_cast<std::uint8_t>(i);
        node.dataWritten = false;
        clampLoop(node);
        state.sampleList.push_back(node);
    }
    // The last read ended before the end of its header. With no samples this is the offset of the
    // first header.
    xi.seek(xiFirstSampleHeader + std::int64_t{state.sampleCount} * xiSampleHeaderSize);
    if (!identified)
        state.console.line("WARNING: " + xi.shownPath() + " does not begin with \"" + std::string(identification) +
                           "\": it is read as an XI instrument all the same.");
}

}  // namespace fenwaro
