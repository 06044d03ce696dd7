#include "xi/xi_reader.h"

#include <array>
#include <string>

#include "format/xi_layout.h"
#include "host/stop.h"

namespace fenwaro {

namespace {

// A header part that must arrive whole.
template <class Record>
Record readPart(ConverterState& state, const std::string& what) {
    std::array<std::uint8_t, Record::byteSize> bytes{};
    if (state.xiFile.read(bytes.data(), bytes.size()) < bytes.size())
        failFileOperation("read", state.xiFile.shownPath(), "the file ends inside " + what);
    return decodeRecord<Record>(bytes.data());
}

struct SampleCount {
    static constexpr std::size_t byteSize = 2;
    std::uint16_t count = 0;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("sampleCount", r.count);
    }
};

}  // namespace

void readXiInstrument(ConverterState& state) {
    ByteFile& xi = state.xiFile;
    xi.seek(xiHeaderOffset);
    std::array<std::uint8_t, InstrumentHeader::byteSize> block{};
    if (xi.read(block.data(), block.size()) < block.size()) {
        state.console.line("ERROR: " + state.instrumentFileName + " is corrupted!");
        stopProgram();
    }
    state.instrumentHeader = decodeRecord<InstrumentHeader>(block.data());

    xi.seek(xiSampleCountOffset);
    state.sampleCount = readPart<SampleCount>(state, "the sample count").count;
    if (state.sampleCount > maxSampleCount)
        failUnsupportedInput("ERROR: " + xi.shownPath() + " has " + std::to_string(state.sampleCount) +
                             " samples, more than the 255 an instrument can hold!");

    state.sampleList.clear();
    state.sampleList.reserve(state.sampleCount);
    for (int i = 1; i <= state.sampleCount; ++i) {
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
        state.sampleList.push_back(node);
    }
    xi.seek(xiFirstSampleHeader + std::int64_t{state.sampleCount} * xiSampleHeaderSize);
}

}  // namespace fenwaro
