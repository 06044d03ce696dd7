#include "samples/sample_data.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define FENWARO_NEON 1
#endif

#include "format/records.h"
#include "host/stop.h"

namespace fenwaro {

namespace {

void writeOrStop(ConverterState& state, const std::uint8_t* bytes, std::size_t count) {
    if (state.datFile.write(bytes, count) < count) {
        state.console.line("ERROR: Out of HD space!");
        stopProgram();
    }
}

}  // namespace

// Running sums of the deltas, carried across blocks of one sample. With SSE2
// (or NEON on 64-bit ARM) sixteen bytes are summed at a time: a prefix sum
// within the vector in four shifted adds, then the carry of everything before it.
void decodeDeltas8(std::uint8_t* data, std::size_t count, std::uint8_t& sum) {
    std::uint8_t s = sum;
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_set1_epi8(static_cast<char>(s));
    for (; i + 16 <= count; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi8(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i), x);
        // The last byte, in every lane.
        carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_unpackhi_epi8(x, x), 0xFF), 0xFF);
    }
    if (i > 0) s = data[i - 1];
#elif defined(FENWARO_NEON)
    // The same on 64-bit ARM: vextq with zeros shifts the lanes up.
    const uint8x16_t zero = vdupq_n_u8(0);
    uint8x16_t carry = vdupq_n_u8(s);
    for (; i + 16 <= count; i += 16) {
        uint8x16_t x = vld1q_u8(data + i);
        x = vaddq_u8(x, vextq_u8(zero, x, 15));
        x = vaddq_u8(x, vextq_u8(zero, x, 14));
        x = vaddq_u8(x, vextq_u8(zero, x, 12));
        x = vaddq_u8(x, vextq_u8(zero, x, 8));
        x = vaddq_u8(x, carry);
        vst1q_u8(data + i, x);
        carry = vdupq_laneq_u8(x, 15);
    }
    if (i > 0) s = data[i - 1];
#endif
    for (; i < count; ++i) {
        s = static_cast<std::uint8_t>(s + data[i]);
        data[i] = s;
    }
    sum = s;
}

// Whole words only; an odd last byte stays as it was read.
void decodeDeltas16(std::uint8_t* data, std::size_t count, std::uint16_t& sum) {
    std::uint16_t s = sum;
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_set1_epi16(static_cast<short>(s));
    for (; i + 16 <= count; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi16(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i), x);
        carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(x, 0xFF), 0xFF);
    }
    if (i > 0) s = static_cast<std::uint16_t>(data[i - 2] | (data[i - 1] << 8));
#elif defined(FENWARO_NEON)
    const uint16x8_t zero = vdupq_n_u16(0);
    uint16x8_t carry = vdupq_n_u16(s);
    for (; i + 16 <= count; i += 16) {
        uint16x8_t x = vreinterpretq_u16_u8(vld1q_u8(data + i));
        x = vaddq_u16(x, vextq_u16(zero, x, 7));
        x = vaddq_u16(x, vextq_u16(zero, x, 6));
        x = vaddq_u16(x, vextq_u16(zero, x, 4));
        x = vaddq_u16(x, carry);
        vst1q_u8(data + i, vreinterpretq_u8_u16(x));
        carry = vdupq_laneq_u16(x, 7);
    }
    if (i > 0) s = static_cast<std::uint16_t>(data[i - 2] | (data[i - 1] << 8));
#endif
    for (; i + 1 < count; i += 2) {
        s = static_cast<std::uint16_t>(s + (data[i] | (data[i + 1] << 8)));
        data[i] = static_cast<std::uint8_t>(s);
        data[i + 1] = static_cast<std::uint8_t>(s >> 8);
    }
    sum = s;
}

namespace {

// n bytes of datFile from position `from`; positions before the start of the
// file read as zero bytes. Leaves the position at from + n.
void readBack(ByteFile& file, std::int64_t from, std::uint8_t* out, std::size_t n) {
    const std::size_t beforeStart = from < 0 ? static_cast<std::size_t>(std::min<std::int64_t>(-from, n)) : 0;
    std::fill(out, out + beforeStart, 0);
    file.seek(from + static_cast<std::int64_t>(beforeStart));
    file.readAll(out + beforeStart, n - beforeStart);
}

}  // namespace

bool loopEndsAtEnd(const SampleNode& sample) {
    return sample.loopStart >= 0 && sample.loopLength >= 0 && sample.length >= 0 &&
           std::int64_t{sample.loopStart} + sample.loopLength == sample.length;
}

bool completesWithSilence(const SampleNode& sample, std::int64_t dataStart) {
    // A small damaged file that claims a huge sample must not fill the disk.
    return sample.is16Bit() && dataStart + sample.dataLength() <= datFileSizeLimit;
}

SampleBlock sampleBlockOf(const SampleNode& sample, std::uint8_t waveFormat, std::int64_t dataStart,
                          std::int64_t bytesInFile) {
    SampleBlock block;
    const std::int64_t length = sample.dataLength();
    block.dataMissing = bytesInFile < length;
    block.stops = block.dataMissing && !completesWithSilence(sample, dataStart);
    block.size = length + 8;
    if (loopEndsAtEnd(sample)) {
        if ((waveFormat & waveFormatForward) != 0) block.size += std::min<std::int32_t>(sample.loopLength, 8);
        if ((waveFormat & waveFormatBidirectional) != 0) block.size += 8;
    }
    return block;
}

void reportMissingSampleData(ConverterState& state) {
    state.console.line("ERROR: Sample data is missing. ");
    state.console.line("      " + state.instrumentFileName + " won't be succesfully converted!");
}

void writeDatHeader(ConverterState& state) {
    const std::uint8_t mark = 0x1A;
    writeOrStop(state, reinterpret_cast<const std::uint8_t*>(state.bankText.data()), state.bankText.size());
    writeOrStop(state, &mark, 1);
}

namespace {

// The sample's data, decoded block by block into the .dat file. A sample cut
// short reports it and stops the run, or, where it is completed with
// silence, writes zeros for what did not arrive.
void writeDecodedData(ConverterState& state, const SampleNode& sample, bool completeWithSilence) {
    const bool is16Bit = sample.is16Bit();
    const std::int64_t blockBytes = static_cast<std::int64_t>(sampleBufferSamples) * (is16Bit ? 2 : 1);
    const std::int64_t length = sample.dataLength();
    std::array<std::uint8_t, 2 * sampleBufferSamples> buffer{};

    std::int64_t done = 0;
    std::uint8_t sum8 = 0;
    std::uint16_t sum16 = 0;
    bool dataMissing = false;
    while (done < length && !dataMissing) {
        const auto wanted = static_cast<std::size_t>(std::min(blockBytes, length - done));
        const std::size_t got = state.xiFile.read(buffer.data(), wanted);
        if (got < wanted) {
            reportMissingSampleData(state);
            if (!completeWithSilence) stopProgram();
            dataMissing = true;
        }
        if (is16Bit)
            decodeDeltas16(buffer.data(), got, sum16);
        else
            decodeDeltas8(buffer.data(), got, sum8);
        done += static_cast<std::int64_t>(got);
        writeOrStop(state, buffer.data(), got);
    }
    if (!dataMissing) return;
    // The wave record claims the whole sample: what did not arrive is silence.
    buffer.fill(0);
    while (done < length) {
        const auto count = static_cast<std::size_t>(std::min(blockBytes, length - done));
        writeOrStop(state, buffer.data(), count);
        done += static_cast<std::int64_t>(count);
    }
}

// The tail after the data: the loop copy and the mirrored tail where the
// loop ends at the sample's end, then 8 zero bytes.
void writeTail(ByteFile& dat, const SampleNode& sample, std::int32_t dataStart, std::uint8_t waveFormat) {
    const bool loopEnds = loopEndsAtEnd(sample);
    std::array<std::uint8_t, 10> tail{};
    if ((waveFormat & waveFormatForward) != 0 && loopEnds) {
        const std::int64_t end = dat.position();
        const auto n = static_cast<std::size_t>(std::min<std::int32_t>(sample.loopLength, 8));
        // A sample that does not loop must not replay its loop start after its
        // end: the same bytes, in the same place, hold silence.
        if ((waveFormat & waveFormatLooping) != 0) {
            dat.seek(std::int64_t{dataStart} + sample.loopStart);
            dat.readAll(tail.data(), n);
            dat.seek(end);
        }
        dat.writeAll(tail.data(), n);
    }
    if ((waveFormat & waveFormatBidirectional) != 0 && loopEnds) {
        const std::int64_t p = dat.position();
        if ((waveFormat & waveFormat8Bit) != 0) {
            readBack(dat, p - 9, tail.data(), 9);
            for (int i = 7; i >= 0; --i) dat.writeAll(&tail[static_cast<std::size_t>(i)], 1);
        } else {
            readBack(dat, p - 10, tail.data(), 10);
            for (int i = 3; i >= 0; --i) dat.writeAll(&tail[static_cast<std::size_t>(2 * i)], 2);
        }
    }
    const std::uint8_t zero = 0;
    for (int i = 0; i < 8; ++i) dat.writeAll(&zero, 1);
}

}  // namespace

void writeSampleData(ConverterState& state, const SampleNode& sample, std::int32_t dataStart,
                     std::uint8_t waveFormat) {
    writeDecodedData(state, sample, completesWithSilence(sample, dataStart));
    writeTail(state.datFile, sample, dataStart, waveFormat);
}

}  // namespace fenwaro
