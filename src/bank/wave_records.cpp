/*
 * Turns the current instrument's note map into WAVE records and sample blocks. keyRangesOf joins
 * neighbouring notes that share a sample and works out where its data lies; writeWaveRecords then
 * fills a record for each range and has a sample's data written once, after the first record that
 * uses it. The XI file must stand at the start of the sample data on entry, because that position
 * is the base of the offsets.
 */
#include "bank/wave_records.h"

#include <algorithm>
#include <optional>

#include "bank/bank_figures.h"
#include "bank/chunk_writer.h"
#include "bank/extended_figures.h"
#include "bank/portable_figures.h"
#include "samples/sample_data.h"

namespace fenwaro {

namespace {

// 32-bit results of 32-bit arithmetic, wrapping as the file format's integers do.
std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// The shift works on the unsigned value, so high bits drop off instead of overflowing: 0x10000001
// gives 16.
std::int32_t times16(std::int64_t v) { return wrap32(static_cast<std::int64_t>(static_cast<std::uint32_t>(v) << 4)); }

}  // namespace

std::int32_t pitchRatioOf(std::int16_t relativeNote, std::int16_t finetune) {
    // Both come from one signed byte of the XI sample header.
    const auto note = static_cast<std::int8_t>(relativeNote);
    const auto fine = static_cast<std::int8_t>(finetune);
    if constexpr (figuresFromTable) return portablePitchRatio(note, fine);
    return extendedPitchRatio(note, fine);
}

std::uint8_t fadeoutLevelOf(std::uint16_t volumeFadeout) {
    if constexpr (figuresFromTable) return portableFadeoutLevel(volumeFadeout);
    return extendedFadeoutLevel(volumeFadeout);
}

// Loop type 1 sets the looping bit alone; 2 and 3 set the bidirectional bit as well.
std::uint8_t waveFormatOf(const SampleNode& sample) {
    std::uint8_t format = waveFormatSigned | waveFormatForward;
    if (!sample.is16Bit()) format |= waveFormat8Bit;
    if ((sample.sampleType & 0x03) != 0) format |= waveFormatLooping;
    if ((sample.sampleType & 0x02) != 0) format |= waveFormatBidirectional;
    return format;
}

void fillSampleFields(WaveRecord& record, const SampleNode& sample) {
    const std::int64_t length = sample.dataLength();
    record.waveFormat = waveFormatOf(sample);
    // Counted in samples, not bytes: a length of 1000 gives 504 for 16-bit data and 1008 for 8-bit
    // data.
    record.waveSize = sample.is16Bit() ? wrap32((length + 8) / 2) : wrap32(length + 8);
    if ((record.waveFormat & waveFormatLooping) != 0) {
        const std::int64_t loopEnd = std::int64_t{sample.loopStart} + sample.loopLength;
        if (sample.is16Bit()) {
            // Halving bytes to samples and multiplying by 16 comes to a shift by 3: byte 1000 is
            // sample 500, stored as 8000.
            record.loopStartPos = wrap32(static_cast<std::int64_t>(static_cast<std::uint32_t>(sample.loopStart) << 3));
            record.loopEndPos = times16(wrap32(loopEnd) / 2);
        } else {
            record.loopStartPos = times16(sample.loopStart);
            record.loopEndPos = times16(loopEnd);
        }
    } else {
        record.loopStartPos = 0;
        // Without a loop the end is the last sample, times 16: a waveSize of 504 gives 503 * 16 =
        // 8048.
        record.loopEndPos = times16(std::int64_t{record.waveSize} - 1);
    }
}

// The sample pointers lead into state.sampleList, so they hold only until that list is cleared. A
// sample used by two separate runs of notes gets two ranges.
std::vector<KeyRange> keyRangesOf(ConverterState& state, std::int64_t xiDataStart) {
    const InstrumentHeader& header = state.instrumentHeader;
    std::vector<KeyRange> ranges;
    int note = 1;
    while (note <= 96) {
        KeyRange range;
        range.wanted = header.sampleOfNote(note);
        range.dataOffset = xiDataStart;
        for (SampleNode& node : state.sampleList) {
            if (node.sampleIndex - 1 == range.wanted) {
                range.sample = &node;
                break;
            }
            // Samples lie one after another, so the lengths of those passed over add up to the
            // offset of the one wanted.
            range.dataOffset += node.dataLength();
        }
        range.firstNote = note;
        range.lastNote = note;
        while (range.lastNote < 96 && header.sampleOfNote(range.lastNote + 1) == range.wanted) ++range.lastNote;
        note = range.lastNote + 1;
        ranges.push_back(range);
    }
    return ranges;
}

void writeWaveRecords(ConverterState& state) {
    const InstrumentHeader& header = state.instrumentHeader;
    const std::int64_t xiDataStart = state.xiFile.position();
    // Keys whose map entry names no sample play an empty sample, as trackers play them silent.
    std::optional<SampleNode> silence;

    const std::vector<KeyRange> ranges = keyRangesOf(state, xiDataStart);
    const int count = std::min<int>(state.rangeCount, static_cast<int>(ranges.size()));
    for (int range = 1; range <= count; ++range) {
        const KeyRange& keys = ranges[static_cast<std::size_t>(range - 1)];
        SampleNode* sample = keys.sample;
        if (sample == nullptr) {
            if (!silence) {
                state.console.line("NOTE: " + state.xiFile.shownPath() + ": notes without a sample will be silent.");
                silence.emplace();
            }
            sample = &*silence;
        }

        WaveRecord record;
        record.recordCode = static_cast<std::uint16_t>(waveKind + sample->sampleIndex);
        record.instrumentCode = instrumentCodeOf(state.bankNumber, state.programNumber);
        fillSampleFields(record, *sample);
        // A later range of the same sample points back at the block already written; a new one
        // starts at the current end of the data.
        record.dataStart = sample->dataWritten ? sample->dataStart : wrap32(state.datFile.position());
        record.pitchRatio = pitchRatioOf(sample->relativeNote, sample->finetune);
        record.fadeoutLevel = fadeoutLevelOf(header.volumeFadeout);
        // Note 13 becomes key 24. The first range is stretched down to key 0 and the one ending at
        // note 96 up to 255, so keys outside the map still have a wave.
        record.lowKey = static_cast<std::uint8_t>(range == 1 ? 0 : keys.firstNote + 11);
        record.highKey = static_cast<std::uint8_t>(keys.lastNote == 96 ? 255 : keys.lastNote + 11);
        record.dataRefCode = static_cast<std::uint16_t>(dataKind + state.sectionNumber);
        record.dataRefInstrument = 0;

        writeRecordChunk(state, "WAVE", record, "Error: Out of HD space!");

        if (!sample->dataWritten) {
            // Ranges follow the keys, not the order of samples in the file, so the position must
            // be set before each copy.
            state.xiFile.seek(keys.dataOffset);
            writeSampleData(state, *sample, record.dataStart, record.waveFormat);
            sample->dataWritten = true;
            sample->dataStart = record.dataStart;
        }
    }
    state.sampleList.clear();
}

}  // namespace fenwaro
