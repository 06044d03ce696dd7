/*
 * Turns the bytes of a sound file into an XI instrument holding one mono sample. The importer
 * opens the bytes through libsndfile, settles the sample width from the file's subtype, then
 * passes the frames through averaging, scaling and delta coding. The loop and root key come next,
 * from the file's instrument chunk if it has one, and the root and detune feed the tuning
 * calculation. Remarks about anything altered on the way gather in one list of notes that the
 * helpers share. Input that libsndfile cannot open yields nothing, while a file that opens but
 * cannot be used ends in a refusal.
 */
#include "import/recording_import.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/stop.h"
#include "soundfile/sound_file.h"

namespace fenwaro {

namespace {

std::string formatName(int format) {
    // libsndfile looks the name up by the format code placed in the struct, so the subtype and
    // endian bits are masked off first. The command needs no open file and returns 0 on success.
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr) return info.name;
    return "recording";
}

}  // namespace

// Works in whole 1/128 semitones and splits the total at the end. At 44100 Hz with root 60 the
// total is 3684, which is 28 semitones and 100/128, stored as relative note 29 and finetune -28. A
// root of 72 takes 12 semitones off, and 50 cents of detune takes off 64 units. The sample fitting
// code sets the pitch of resampled samples through this function too, so a change to the split
// reaches both.
Tuning tuningFor(double rate, int rootKey, double cents) {
    const double semitones = 12.0 * std::log2(rate / 8363.0) - (rootKey - 60) - cents / 100.0;
    long total = std::lround(semitones * 128.0);
    Tuning t;
    // The limits are the lowest and highest pitch that two signed bytes can hold together, so the
    // casts at the end cannot overflow.
    const long low = -128 * 128, high = 127 * 128 + 127;
    if (total < low || total > high) {
        t.clamped = true;
        total = std::clamp(total, low, high);
    }
    // Rounding down, not towards zero, keeps the remainder within 0 to 127 for negative totals as
    // well: -1 gives note -1 and remainder 127, which the next step turns into note 0 and finetune
    // -1.
    const long note = static_cast<long>(std::floor(static_cast<double>(total) / 128.0));
    long fine = total - note * 128;
    long rel = note;
    // Finetune runs from -128 to 127: the upper half of a semitone goes below the next note.
    if (fine >= 64 && rel < 127) {
        ++rel;
        fine -= 128;
    }
    t.relativeNote = static_cast<std::int8_t>(rel);
    t.finetune = static_cast<std::int8_t>(fine);
    return t;
}

namespace {

// Every frame, its channels averaged into one, as doubles in [-1, 1):
// every depth is read so and brought back to its own scale, where 8- and
// 16-bit data come back exactly.
std::vector<double> monoFrames(SoundReader& file, const std::string& shownName, std::vector<std::string>& notes) {
    const SF_INFO& info = file.info();
    const auto frames = static_cast<std::size_t>(info.frames);
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<double> interleaved(frames * channels);
    // A short read is refused, because the sample's length is later taken from the header's frame
    // count and must match the data.
    if (file.readFrames(interleaved.data(), frames) != frames)
        failUnsupportedInput(shownName + ": the recording ends before its last frame");
    std::vector<double> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
        mono[f] = sum / static_cast<double>(channels);
    }
    if (channels > 1) notes.push_back(std::to_string(channels) + " channels averaged into one");
    return mono;
}

// The frames as delta-coded XI data: 8-bit data stays 8-bit, everything else
// becomes 16-bit, turned down to fit where it is deeper and would clip.
std::vector<std::uint8_t> sampleData(const std::vector<double>& mono, bool eightBit, bool sixteenBit,
                                     std::vector<std::string>& notes) {
    const double full = eightBit ? 128.0 : 32768.0;
    const double top = full - 1;
    double scale = full;
    // Only data that is neither 8- nor 16-bit is searched for its peak. A peak of 1.5 would reach
    // 49152, so the scale drops to 32767 / 1.5 and the note reports about -3.52 dB. Silence has a
    // peak of 0 and never reaches the division.
    if (!eightBit && !sixteenBit) {
        double peak = 0;
        for (double v : mono) peak = std::max(peak, std::fabs(v));
        if (std::lround(peak * full) > top) {
            scale = top / peak;
            notes.push_back("peak scaled by " + std::to_string(20 * std::log10(scale / full)).substr(0, 5) +
                            " dB to fit 16 bits");
        }
        notes.push_back("converted to 16 bits, rounded");
    }
    if (eightBit) {
        std::vector<std::uint8_t> values(mono.size());
        for (std::size_t f = 0; f < mono.size(); ++f)
            values[f] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp<long>(std::lround(mono[f] * scale), -128, 127)));
        return deltaCode8(values);
    }
    std::vector<std::uint16_t> values(mono.size());
    for (std::size_t f = 0; f < mono.size(); ++f)
        values[f] = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<long>(std::lround(mono[f] * scale), -32768, 32767)));
    return deltaCode16(values);
}

// The loop and root key of the file's instrument chunk, when it has one;
// the root key given otherwise. Returns the root key and the detune in cents.
std::pair<int, double> applyInstrumentChunk(SoundReader& file, std::size_t frames, int bytesPer, int rootKey,
                                            XiSample& sample, std::vector<std::string>& notes) {
    SF_INSTRUMENT chunk{};
    // Without a chunk the sample keeps its loop fields as they were, and the caller's root key
    // stands with no detune.
    if (file.command(SFC_GET_INSTRUMENT, &chunk, sizeof chunk) != SF_TRUE) return {rootKey, 0.0};
    if (chunk.loop_count > 0) {
        const auto& loop = chunk.loops[0];
        // Both ends are held to the frame count, so the loop cannot reach past the data. The end
        // is exclusive: frames 200 to 1000 of 16-bit data become start 400 and length 1600, in
        // bytes.
        const auto start = static_cast<std::int64_t>(std::min<unsigned>(loop.start, static_cast<unsigned>(frames)));
        const auto end = static_cast<std::int64_t>(std::min<unsigned>(loop.end, static_cast<unsigned>(frames)));
        if (end > start) {
            sample.header.loopStart = static_cast<std::int32_t>(start * bytesPer);
            sample.header.loopLength = static_cast<std::int32_t>((end - start) * bytesPer);
            // This assignment replaces the whole type byte, so the 16-bit flag must be added after
            // this function has run.
            sample.header.sampleType = loop.mode == SF_LOOP_ALTERNATING ? 0x02 : 0x01;
            if (loop.mode == SF_LOOP_BACKWARD) notes.push_back("backwards loop played forwards");
        }
        if (chunk.loop_count > 1) notes.push_back(std::to_string(chunk.loop_count) + " loops: only the first kept");
    }
    // The chunk's root key wins over the caller's, even where the chunk holds no loop.
    return {std::clamp(static_cast<int>(chunk.basenote), 0, 127), static_cast<double>(chunk.detune)};
}

}  // namespace

std::optional<ImportedFile> importRecording(const std::vector<std::uint8_t>& bytes, const std::string& shownName,
                                            const std::string& name, int rootKey) {
    std::optional<SoundReader> file = SoundReader::fromMemory(bytes);
    if (!file) return std::nullopt;
    const SF_INFO& info = file->info();
    if (info.frames <= 0 || info.channels <= 0)
        failUnsupportedInput(shownName + ": the recording holds no sound");

    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool eightBit = subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8;
    const bool sixteenBit = subtype == SF_FORMAT_PCM_16;
    const int bytesPer = eightBit ? 1 : 2;
    // XI lengths are signed 32-bit byte counts. The check comes before any frames are read and
    // also keeps the later byte products in range; at two bytes a frame the limit is 1073741823
    // frames.
    if (info.frames > std::numeric_limits<std::int32_t>::max() / bytesPer)
        failUnsupportedInput(shownName + ": the recording is too long for an XI sample (at most " +
                             std::to_string(std::numeric_limits<std::int32_t>::max() / bytesPer) + " frames)");
    const auto frames = static_cast<std::size_t>(info.frames);

    ImportedFile out;
    out.format = formatName(info.format);
    ImportedInstrument instrument;
    instrument.number = 1;
    instrument.name = cleanText(name);
    // A reference into the instrument, so the helpers' remarks land there directly; it must not be
    // used once the instrument has been moved into the result.
    auto& notes = instrument.notes;

    XiSample sample;
    sample.data = sampleData(monoFrames(*file, shownName, notes), eightBit, sixteenBit, notes);
    sample.header.length = static_cast<std::int32_t>(frames) * bytesPer;
    const auto [root, cents] = applyInstrumentChunk(*file, frames, bytesPer, rootKey, sample, notes);
    if (!eightBit) sample.header.sampleType = static_cast<std::uint8_t>(sample.header.sampleType | 0x10);
    // The root and detune are those the instrument chunk settled, so this has to follow the
    // chunk's reading.
    const Tuning tuning = tuningFor(info.samplerate, root, cents);
    if (tuning.clamped) notes.push_back("the rate of " + std::to_string(info.samplerate) + " Hz lies beyond the XI's tuning range");
    sample.header.relativeNote = tuning.relativeNote;
    sample.header.finetune = tuning.finetune;
    sample.trailer.name = paddedField<22>(instrument.name.substr(0, 22), ' ');

    instrument.xi.file = xiFileHeader(instrument.name.substr(0, 22), xiTrackerName);
    instrument.xi.header.volumeFadeout = 0;
    instrument.xi.samples.push_back(std::move(sample));
    // The file's own rate is kept beside the sample, since a clamped tuning no longer expresses
    // it.
    instrument.sampleRates.push_back(info.samplerate);
    // The title is copied before the move below empties the instrument.
    out.title = instrument.name;
    out.instruments.push_back(std::move(instrument));
    return out;
}

}  // namespace fenwaro
