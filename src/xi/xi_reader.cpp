#include "xi/xi_reader.h"

#include <array>
#include <string>

#include "host/stop.h"

namespace fenwaro {

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

XiEnvelopePoint envelopePointAt(const std::uint8_t* p) { return {le16(p), le16(p + 2)}; }

// A read of a header field that must arrive whole.
void readField(ConverterState& state, void* into, std::size_t size, const std::string& what) {
    if (state.xiFile.read(into, size) < size)
        failFileOperation("read", state.xiFile.shownPath(), "the file ends inside " + what);
}

std::int32_t readInt32(ConverterState& state, const std::string& what) {
    std::array<std::uint8_t, 4> b{};
    readField(state, b.data(), b.size(), what);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                     (static_cast<std::uint32_t>(b[2]) << 16) |
                                     (static_cast<std::uint32_t>(b[3]) << 24));
}

std::uint8_t readByte(ConverterState& state, const std::string& what) {
    std::uint8_t b = 0;
    readField(state, &b, 1, what);
    return b;
}

}  // namespace

InstrumentHeader InstrumentHeader::fromBytes(const std::array<std::uint8_t, byteSize>& bytes) {
    InstrumentHeader h;
    const std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < h.sampleMap.size(); ++i) h.sampleMap[i] = p[i];
    for (std::size_t i = 0; i < 12; ++i) {
        h.volumeEnvelope[i] = envelopePointAt(p + 96 + 4 * i);
        h.panningEnvelope[i] = envelopePointAt(p + 144 + 4 * i);
    }
    h.volumePointCount = p[192];
    h.panningPointCount = p[193];
    h.volumeSustainPoint = p[194];
    h.volumeLoopStart = p[195];
    h.volumeLoopEnd = p[196];
    h.panningSustainPoint = p[197];
    h.panningLoopStart = p[198];
    h.panningLoopEnd = p[199];
    h.volumeType = p[200];
    h.panningType = p[201];
    h.vibratoType = p[202];
    h.vibratoSweep = p[203];
    h.vibratoDepth = p[204];
    h.vibratoRate = p[205];
    h.volumeFadeout = le16(p + 206);
    return h;
}

std::int16_t signedFromByte(std::uint8_t b) { return static_cast<std::int16_t>(b > 127 ? b - 256 : b); }

void readXiInstrument(ConverterState& state) {
    ByteFile& xi = state.xiFile;
    xi.seek(xiHeaderOffset);
    std::array<std::uint8_t, InstrumentHeader::byteSize> block{};
    if (xi.read(block.data(), block.size()) < block.size()) {
        state.console.line("ERROR: " + state.instrumentFileName + " is corrupted!");
        stopProgram();
    }
    state.instrumentHeader = InstrumentHeader::fromBytes(block);

    xi.seek(xiSampleCountOffset);
    std::array<std::uint8_t, 2> count{};
    readField(state, count.data(), count.size(), "the sample count");
    state.sampleCount = le16(count.data());
    if (state.sampleCount > maxSampleCount)
        failUnsupportedInput("ERROR: " + xi.shownPath() + " has " + std::to_string(state.sampleCount) +
                             " samples, more than the 255 an instrument can hold!");

    xi.seek(xiFirstSampleHeader - 23);
    state.sampleList.clear();
    state.sampleList.reserve(state.sampleCount);
    for (int i = 1; i <= state.sampleCount; ++i) {
        xi.seek(xi.position() + 23);
        const std::string what = "the header of sample " + std::to_string(i);
        SampleNode node;
        node.length = readInt32(state, what);
        node.loopStart = readInt32(state, what);
        node.loopLength = readInt32(state, what);
        node.volume = readByte(state, what);
        node.finetune = signedFromByte(readByte(state, what));
        node.sampleType = readByte(state, what);
        node.panning = readByte(state, what);
        node.relativeNote = signedFromByte(readByte(state, what));
        node.sampleIndex = static_cast<std::uint8_t>(i);
        node.dataWritten = false;
        state.sampleList.push_back(node);
    }
    xi.seek(xi.position() + 23);
}

}  // namespace fenwaro
