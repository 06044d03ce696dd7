/*
 * Turns a plain description of an instrument into the bytes of an XI file in two steps: the fields
 * are first copied into the writer's own structure, which is then encoded. Sample data passes
 * through unchanged, so callers run raw values through the delta helpers before storing them in a
 * sample. Counts and lengths follow from the containers unless the caller sets them, which lets a
 * file state values that differ from its contents.
 */
#include "xi_builder.h"

#include <fstream>
#include <stdexcept>

namespace xibuild {

fenwaro::XiInstrumentFile xiFileOf(const Instrument& in) {
    fenwaro::XiInstrumentFile file;
    file.file = fenwaro::xiFileHeader(in.name, "fenwaro xibuild");
    fenwaro::InstrumentHeader& header = file.header;
    header.sampleMap = in.sampleMap;
    // The header's envelope arrays have a fixed size, so points beyond it are not copied; slots
    // past the last given point keep the header's defaults.
    for (std::size_t i = 0; i < in.volumeEnvelope.size() && i < header.volumeEnvelope.size(); ++i)
        header.volumeEnvelope[i] = {in.volumeEnvelope[i].first, in.volumeEnvelope[i].second};
    for (std::size_t i = 0; i < in.panningEnvelope.size() && i < header.panningEnvelope.size(); ++i)
        header.panningEnvelope[i] = {in.panningEnvelope[i].first, in.panningEnvelope[i].second};
    header.volumePointCount = in.volumePointCount.value_or(static_cast<std::uint8_t>(in.volumeEnvelope.size()));
    header.panningPointCount = static_cast<std::uint8_t>(in.panningEnvelope.size());
    header.volumeSustainPoint = in.volumeSustainPoint;
    header.volumeLoopStart = in.volumeLoopStart;
    header.volumeLoopEnd = in.volumeLoopEnd;
    header.panningSustainPoint = in.panningSustainPoint;
    header.panningLoopStart = in.panningLoopStart;
    header.panningLoopEnd = in.panningLoopEnd;
    header.volumeType = in.volumeType;
    header.panningType = in.panningType;
    header.vibratoType = in.vibratoType;
    header.vibratoSweep = in.vibratoSweep;
    header.vibratoDepth = in.vibratoDepth;
    header.vibratoRate = in.vibratoRate;
    header.volumeFadeout = in.volumeFadeout;
    file.sampleCount = in.sampleCount;
    for (const Sample& s : in.samples) {
        fenwaro::XiSample sample;
        // Length counts bytes, not sample values: 50 values through deltas16 make 100 bytes, so
        // the default is 100.
        sample.header.length = s.length.value_or(static_cast<std::int32_t>(s.data.size()));
        sample.header.loopStart = s.loopStart;
        sample.header.loopLength = s.loopLength;
        sample.header.volume = s.volume;
        sample.header.finetune = s.finetune;
        sample.header.sampleType = s.type;
        sample.header.panning = s.panning;
        sample.header.relativeNote = s.relativeNote;
        sample.trailer.reserved = s.reserved;
        sample.trailer.name = fenwaro::paddedField<22>(s.name, ' ');
        sample.data = s.data;
        file.samples.push_back(std::move(sample));
    }
    return file;
}

std::vector<std::uint8_t> build(const Instrument& in) { return fenwaro::encodeXiFile(xiFileOf(in)); }

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One test covers both steps, since a failed open leaves the stream failed and the write then
    // does nothing.
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> deltas8(const std::vector<std::uint8_t>& values) { return fenwaro::deltaCode8(values); }

std::vector<std::uint8_t> deltas16(const std::vector<std::uint16_t>& values) { return fenwaro::deltaCode16(values); }

void mapNotes(Instrument& instrument, int first, int last, std::uint8_t sample) {
    // Note 1 lands in slot 0 and note 96 in slot 95; the index is unchecked, so notes must stay
    // within 1 to 96. If first exceeds last, nothing changes.
    for (int note = first; note <= last; ++note) instrument.sampleMap[static_cast<std::size_t>(note - 1)] = sample;
}

}  // namespace xibuild
