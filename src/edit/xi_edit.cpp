/*
 * Holds an XI instrument in decoded form and changes it field by field. The read function checks
 * the sizes, decodes the headers, copies each sample's delta-coded bytes and also turns them into
 * plain float values, which serve display and the zero-crossing search. The setters touch header
 * fields only, so those values stay right after an edit. Positions are frames towards the caller
 * but bytes in the sample headers: setLoop multiplies by the frame size, and describe and frames
 * divide by it.
 */
#include "edit/xi_edit.h"

#include <algorithm>
#include <cstdio>

#include "bank/wave_records.h"
#include "format/field_codec.h"
#include "format/records.h"
#include "format/xi_layout.h"
#include "playback/pitch.h"
#include "playback/synth.h"

namespace fenwaro {

namespace {

// Does no bounds check: the caller must have made sure that the whole record lies inside the
// bytes, as read does before each group of calls.
template <class Record>
Record partAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return decodeRecord<Record>(bytes.data() + at);
}

// The plain values of delta-coded data, as the tracker plays them.
std::vector<float> valuesOf(const std::vector<std::uint8_t>& data, bool sixteen, std::int32_t frames) {
    // Sized by the header's frame count, not by the data, so frames missing from a cut file stay 0
    // and the indices still match the header.
    std::vector<float> out(static_cast<std::size_t>(std::max(frames, 0)), 0.0f);
    if (sixteen) {
        std::uint16_t value = 0;
        // The second condition needs both bytes of a frame, so an odd last byte is left out.
        for (std::size_t i = 0; i < out.size() && 2 * i + 1 < data.size(); ++i) {
            value = static_cast<std::uint16_t>(value + loadLittleEndian<std::uint16_t>(data.data() + 2 * i));
            out[i] = static_cast<float>(static_cast<std::int16_t>(value)) / 32768.0f;
        }
    } else {
        std::uint8_t value = 0;
        for (std::size_t i = 0; i < out.size() && i < data.size(); ++i) {
            // The running sum must wrap at 8 bits, as the deltas rely on it: 100 and then 100
            // again gives 200, which is -56 as a signed byte, or -0.4375.
            value = static_cast<std::uint8_t>(value + data[i]);
            out[i] = static_cast<float>(static_cast<std::int8_t>(value)) / 128.0f;
        }
    }
    return out;
}

// A text field as JSON: Latin-1 bytes, trailing padding dropped.
template <std::size_t N>
std::string jsonText(const std::array<std::uint8_t, N>& field) {
    // Only padding at the end is dropped; a zero byte between letters stays and is written as an
    // escape.
    std::size_t end = N;
    while (end > 0 && (field[end - 1] == 0 || field[end - 1] == ' ')) --end;
    std::string out = "\"";
    for (std::size_t i = 0; i < end; ++i) {
        const std::uint8_t c = field[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out + "\"";
}

}  // namespace

std::optional<XiEdit> XiEdit::read(std::span<const std::uint8_t> bytes, std::string& failure) {
    // This one check covers the fixed-place reads below, up to the sample count.
    if (bytes.size() < static_cast<std::size_t>(xiFirstSampleHeader)) {
        failure = "the file ends inside its instrument header";
        return std::nullopt;
    }
    XiEdit edit;
    XiInstrumentFile& file = edit.file_;
    file.file = partAt<XiFileHeader>(bytes, 0);
    file.header = partAt<InstrumentHeader>(bytes, xiHeaderOffset);
    std::copy_n(bytes.begin() + xiHeaderOffset + InstrumentHeader::byteSize, file.reserved.size(), file.reserved.begin());
    const std::uint16_t count = partAt<XiSampleCount>(bytes, xiSampleCountOffset).count;
    if (count > maxSampleCount) {
        failure = "it has " + std::to_string(count) + " samples, more than the 255 an instrument can hold";
        return std::nullopt;
    }
    // The headers of all samples come first and their data follows in the same order, so the data
    // starts after count headers.
    const std::size_t dataAt = static_cast<std::size_t>(xiFirstSampleHeader + xiSampleHeaderSize * count);
    if (bytes.size() < dataAt) {
        failure = "the file ends inside its sample headers";
        return std::nullopt;
    }
    // Data cut short stays as short as it came: the converter reads the same bytes either way.
    std::size_t at = dataAt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t headerAt = static_cast<std::size_t>(xiFirstSampleHeader + xiSampleHeaderSize * static_cast<std::int64_t>(i));
        XiSample sample{partAt<XiSampleHeader>(bytes, headerAt), partAt<XiSampleTrailer>(bytes, headerAt + XiSampleHeader::byteSize), {}};
        // A negative length counts as 0, and the rest of the file is the upper limit, so the
        // position never passes the end and the subtraction cannot wrap. If a header claims 1000
        // bytes and 600 are left, this sample gets 600 and the next one 0, while the header keeps
        // its 1000.
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(std::max(sample.header.length, 0)), bytes.size() - at);
        sample.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        file.samples.push_back(std::move(sample));
    }
    // Runs after the samples are stored, because is16Bit and frames look them up in the edit. The
    // values keep the order of the samples, so one index serves both.
    for (int i = 0; i < edit.sampleCount(); ++i)
        edit.values_.push_back(valuesOf(file.samples[static_cast<std::size_t>(i)].data, edit.is16Bit(i), edit.frames(i)));
    return edit;
}

// Gives the setters a null pointer for an index out of range, which they turn into false; the
// const readers use at() instead, which throws.
XiSample* XiEdit::sampleAt(int sample) {
    return sample >= 0 && sample < sampleCount() ? &file_.samples[static_cast<std::size_t>(sample)] : nullptr;
}

bool XiEdit::is16Bit(int sample) const { return (file_.samples.at(static_cast<std::size_t>(sample)).header.sampleType & 0x10) != 0; }

// The header's length is in bytes, so a 16-bit sample of 1001 bytes has 500 frames. A negative
// length gives 0.
std::int32_t XiEdit::frames(int sample) const {
    const std::int32_t length = std::max(file_.samples.at(static_cast<std::size_t>(sample)).header.length, 0);
    return is16Bit(sample) ? length / 2 : length;
}

double XiEdit::playedRate(int sample, int key) const {
    const XiSampleHeader& h = file_.samples.at(static_cast<std::size_t>(sample)).header;
    const std::int32_t ratio = pitchRatioOf(h.relativeNote, h.finetune);
    if (ratio <= 0) return 0;
    const LayerRecord layer;  // the converter's layer: its key scaling as written
    // The pitch functions give sample frames per output frame, so the output rate turns that into
    // frames a second: a step of 0.5 plays at half the output rate.
    return samplesPerFrame(keyFrequency(key, layer.freqCenter, layer.freqScale), ratio) * outputFrameRate;
}

std::int32_t XiEdit::zeroCrossingNear(int sample, std::int32_t frame) const {
    const std::vector<float>& v = values(sample);
    const auto n = static_cast<std::int32_t>(v.size());
    // A crossing is the first frame whose sign differs from the frame before it, with 0 counted as
    // positive. Frame 0 has no predecessor and cannot be one.
    const auto crosses = [&](std::int32_t i) {
        return i >= 1 && i < n && (v[static_cast<std::size_t>(i - 1)] < 0) != (v[static_cast<std::size_t>(i)] < 0);
    };
    // Searches outwards one step at a time and looks at the earlier side first, so a tie goes to
    // the earlier frame. For -0.2, 0.1, 0.3, -0.1 the crossings are 1 and 3, and a search from
    // frame 2 returns 1.
    for (std::int32_t d = 0; d < n; ++d) {
        if (crosses(frame - d)) return frame - d;
        if (crosses(frame + d)) return frame + d;
    }
    return frame;
}

bool XiEdit::setTuning(int sample, int relativeNote, int finetune) {
    XiSample* s = sampleAt(sample);
    if (!s) return false;
    // The tracker's ranges: C-0 to B-9 around C-4, and a semitone in 128 steps.
    s->header.relativeNote = static_cast<std::int8_t>(std::clamp(relativeNote, -96, 95));
    s->header.finetune = static_cast<std::int8_t>(std::clamp(finetune, -128, 127));
    return true;
}

bool XiEdit::setLoop(int sample, LoopKind kind, std::int64_t startFrame, std::int64_t lengthFrames) {
    XiSample* s = sampleAt(sample);
    if (!s) return false;
    const std::int64_t n = frames(sample);
    const std::int64_t bytesPerFrame = is16Bit(sample) ? 2 : 1;
    // Only the two loop bits change; the 16-bit flag shares this byte, and losing it would change
    // the frame count and the meaning of the data.
    s->header.sampleType = static_cast<std::uint8_t>((s->header.sampleType & ~0x03) | static_cast<std::uint8_t>(kind));
    // With no frames the upper bound below would be -1, under the lower bound, which std::clamp
    // does not allow. The kind is still stored.
    if (n == 0) return true;
    // A loop lies inside the sample and holds one frame at least: one of no length is no loop.
    const std::int64_t start = std::clamp<std::int64_t>(startFrame, 0, n - 1);
    // With 100 frames of 16 bits, a start of 150 becomes 99 and a length of 50 becomes 1, stored
    // as bytes 198 and 2.
    const std::int64_t length = std::clamp<std::int64_t>(lengthFrames, 1, n - start);
    s->header.loopStart = static_cast<std::int32_t>(start * bytesPerFrame);
    s->header.loopLength = static_cast<std::int32_t>(length * bytesPerFrame);
    return true;
}

bool XiEdit::setEnvelopePoint(int point, int tick, int value) {
    InstrumentHeader& h = file_.header;
    // The count comes from the file and may exceed the array, so the array's size limits it.
    const int count = std::min<int>(h.volumePointCount, static_cast<int>(h.volumeEnvelope.size()));
    if (point < 0 || point >= count) return false;
    auto& points = h.volumeEnvelope;
    const auto i = static_cast<std::size_t>(point);
    // The first point stays where it is (the tracker keeps it at tick 0); the others stay between their neighbours.
    if (point > 0) {
        // Between neighbours at ticks 10 and 20 the point may take 11 to 19; the last point may go
        // up to 65535. If the neighbours leave no gap, high falls below low, and the max keeps the
        // bounds in order for std::clamp.
        const int low = points[i - 1].tick + 1;
        const int high = point + 1 < count ? points[i + 1].tick - 1 : 0xffff;
        points[i].tick = static_cast<std::uint16_t>(std::clamp(tick, low, std::max(low, high)));
    }
    points[i].value = static_cast<std::uint16_t>(std::clamp(value, 0, 64));
    return true;
}

void XiEdit::setEnvelope(bool on, bool sustainOn, int sustainPoint) {
    InstrumentHeader& h = file_.header;
    // Replaces the on and sustain bits and leaves the other bits of the type as the file had them.
    h.volumeType = static_cast<std::uint8_t>((h.volumeType & ~0x03) | (on ? 0x01 : 0) | (sustainOn ? 0x02 : 0));
    // The last usable point, or 0 for an envelope without points, so that the clamp below has
    // valid bounds.
    const int last = std::max(0, std::min<int>(h.volumePointCount, 12) - 1);
    h.volumeSustainPoint = static_cast<std::uint8_t>(std::clamp(sustainPoint, 0, last));
}

void XiEdit::setFadeout(int fadeout) {
    // The tracker's range, 0 to 0xFFF.
    file_.header.volumeFadeout = static_cast<std::uint16_t>(std::clamp(fadeout, 0, 0xfff));
}

bool XiEdit::setSampleOfNote(int note, int sample) {
    // Bad numbers are refused here, not moved into range as in setTuning, because another note or
    // sample would be a different edit.
    if (note < 1 || note > 96 || sample < 0 || sample >= sampleCount()) return false;
    // Notes count from 1 and the map from 0, so note 96 is entry 95.
    file_.header.sampleMap[static_cast<std::size_t>(note - 1)] = static_cast<std::uint8_t>(sample);
    return true;
}

// Builds the JSON by hand from the current header fields, so it shows values after clamping, not
// as the page sent them.
std::string XiEdit::describe() const {
    const InstrumentHeader& h = file_.header;
    std::string out = "{\"name\":" + jsonText(file_.file.name) + ",\"samples\":[";
    for (int i = 0; i < sampleCount(); ++i) {
        const XiSample& s = file_.samples[static_cast<std::size_t>(i)];
        // Turns the loop's stored bytes back into frames, the reverse of setLoop: byte 198 of a
        // 16-bit sample is frame 99.
        const std::int32_t bytesPerFrame = is16Bit(i) ? 2 : 1;
        if (i) out += ',';
        out += "{\"name\":" + jsonText(s.trailer.name) + ",\"frames\":" + std::to_string(frames(i)) +
               ",\"bits\":" + std::to_string(is16Bit(i) ? 16 : 8) + ",\"loop\":" + std::to_string(s.header.sampleType & 0x03) +
               ",\"loopStart\":" + std::to_string(s.header.loopStart / bytesPerFrame) +
               ",\"loopLength\":" + std::to_string(s.header.loopLength / bytesPerFrame) +
               ",\"relativeNote\":" + std::to_string(s.header.relativeNote) + ",\"finetune\":" + std::to_string(s.header.finetune) +
               ",\"volume\":" + std::to_string(s.header.volume) + "}";
    }
    const int count = std::min<int>(h.volumePointCount, 12);
    out += "],\"envelope\":{\"on\":" + std::string((h.volumeType & 1) ? "true" : "false") +
           ",\"sustainOn\":" + std::string((h.volumeType & 2) ? "true" : "false") +
           ",\"sustain\":" + std::to_string(h.volumeSustainPoint) + ",\"points\":[";
    for (int i = 0; i < count; ++i) {
        const XiEnvelopePoint& p = h.volumeEnvelope[static_cast<std::size_t>(i)];
        out += (i ? ",[" : "[") + std::to_string(p.tick) + "," + std::to_string(p.value) + "]";
    }
    out += "]},\"fadeout\":" + std::to_string(h.volumeFadeout) + ",\"map\":[";
    // Entry 0 of the printed map belongs to note 1 of setSampleOfNote.
    for (std::size_t i = 0; i < h.sampleMap.size(); ++i) out += (i ? "," : "") + std::to_string(h.sampleMap[i]);
    return out + "]}";
}

}  // namespace fenwaro
