#include "import/xm_instruments.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "format/field_codec.h"
#include "host/stop.h"

namespace fenwaro {

namespace {

constexpr std::size_t xmIdLength = 17;
constexpr std::size_t xmHeaderSizeAt = 60;
// The instrument header before its sample map: size, name, type, sample count, sample header size.
constexpr std::size_t instrumentPrefix = 33;
constexpr std::size_t fullInstrumentHeader = instrumentPrefix + InstrumentHeader::byteSize + 22;
// The sample header's reserved byte with which ModPlug marks its 4-bit packing.
constexpr std::uint8_t adpcmMark = 0xAD;
constexpr std::uint64_t adpcmTableSize = 16;

// The end of the file inside `where`: thrown by the reader and caught where
// the instruments before it are kept, so that it never leaves this file.
struct EndsInside {
    std::string where;
};

class Reader {
public:
    Reader(const std::vector<std::uint8_t>& bytes, const std::string& shownName) : bytes_(bytes), shown_(shownName) {}

    [[noreturn]] void refuse(const std::string& what) const {
        failUnsupportedInput(shown_ + ": " + what + ", the module is damaged");
    }
    void need(std::uint64_t at, std::uint64_t count, const std::string& what) const {
        if (at > bytes_.size() || count > bytes_.size() - at) throw EndsInside{what};
    }
    std::uint32_t u32(std::uint64_t at, const std::string& what) const {
        need(at, 4, what);
        return loadLittleEndian<std::uint32_t>(bytes_.data() + at);
    }
    std::uint16_t u16(std::uint64_t at, const std::string& what) const {
        need(at, 2, what);
        return loadLittleEndian<std::uint16_t>(bytes_.data() + at);
    }
    // `count` bytes from `at`, of which those past the end of `limit` bytes read as zero.
    std::vector<std::uint8_t> padded(std::uint64_t at, std::size_t count, std::uint64_t limit, const std::string& what) const {
        std::vector<std::uint8_t> out(count, 0);
        const std::uint64_t present = std::min<std::uint64_t>(count, limit);
        need(at, present, what);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), present, out.begin());
        return out;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    const std::string& shown_;
};

}  // namespace

bool isXmModule(const std::vector<std::uint8_t>& bytes) {
    static const char id[] = "Extended Module: ";
    if (bytes.size() < xmHeaderSizeAt + 4) return false;
    for (std::size_t i = 0; i < xmIdLength; ++i)
        if (std::tolower(bytes[i]) != std::tolower(static_cast<unsigned char>(id[i]))) return false;
    return loadLittleEndian<std::uint16_t>(bytes.data() + 58) == 0x0104;
}

namespace {

// One sample header of an instrument at `at`, of the size the instrument gives.
XiSample sampleHeaderAt(const Reader& r, const std::vector<std::uint8_t>& bytes, std::uint64_t at,
                        std::uint32_t sampleHeaderSize, int sampleNumber, int instrumentNumber) {
    const std::string of = " of instrument " + std::to_string(instrumentNumber);
    const std::string sampleWhat = "the header of sample " + std::to_string(sampleNumber) + of;
    r.need(at, std::min<std::uint64_t>(sampleHeaderSize, xiSampleHeaderSize), sampleWhat);
    std::vector<std::uint8_t> header(static_cast<std::size_t>(xiSampleHeaderSize), 0);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::min<std::uint64_t>(sampleHeaderSize, xiSampleHeaderSize),
                header.begin());
    XiSample sample;
    sample.header = decodeRecord<XiSampleHeader>(header.data());
    sample.trailer = decodeRecord<XiSampleTrailer>(header.data() + XiSampleHeader::byteSize);
    if (sample.header.length < 0) r.refuse("sample " + std::to_string(sampleNumber) + of + " has a negative length");
    // ModPlug packs only 8-bit samples.
    if (sample.trailer.reserved == adpcmMark && (sample.header.sampleType & 0x10) != 0)
        r.refuse("sample " + std::to_string(sampleNumber) + of +
                 " is 16-bit and marked packed (ADPCM), which only 8-bit samples are");
    return sample;
}

// ModPlug's ADPCM: a table of 16 deltas, then one 4-bit index into it per
// sample value, low half of each byte first. The deltas are what an XI
// stores, so decoding is a table lookup.
std::vector<std::uint8_t> adpcmDeltas(const std::vector<std::uint8_t>& bytes, std::uint64_t at, std::size_t length) {
    std::vector<std::uint8_t> deltas(length);
    const std::uint8_t* table = bytes.data() + at;
    const std::uint8_t* indices = table + adpcmTableSize;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t pair = indices[i / 2];
        deltas[i] = table[i % 2 == 0 ? pair & 0x0F : pair >> 4];
    }
    return deltas;
}

// Instrument i at `at`: its header, its sample headers and their data; `at`
// is left after the last byte it takes.
XmInstrument instrumentAt(const Reader& r, const std::vector<std::uint8_t>& bytes, std::uint64_t& at, int i) {
    const std::string what = "the header of instrument " + std::to_string(i);
    const std::uint32_t size = r.u32(at, what);
    if (size < 29) r.refuse("instrument " + std::to_string(i) + " has a header of " + std::to_string(size) + " bytes");
    const auto head = r.padded(at, fullInstrumentHeader, size, what);
    XmInstrument instrument;
    instrument.number = i;
    std::copy_n(head.begin() + 4, 22, instrument.name.begin());
    const std::uint16_t sampleCount = loadLittleEndian<std::uint16_t>(head.data() + 27);
    at += size;
    if (sampleCount == 0) {
        instrument.xi.sampleCount = 0;
        return instrument;
    }
    if (sampleCount > maxSampleCount)
        r.refuse("instrument " + std::to_string(i) + " has " + std::to_string(sampleCount) + " samples");
    std::uint32_t sampleHeaderSize = loadLittleEndian<std::uint32_t>(head.data() + 29);
    // A size of 0 is written by some trackers for the usual 40 bytes.
    if (sampleHeaderSize == 0) sampleHeaderSize = static_cast<std::uint32_t>(xiSampleHeaderSize);
    instrument.xi.header = decodeRecord<InstrumentHeader>(head.data() + instrumentPrefix);
    std::copy_n(head.begin() + instrumentPrefix + InstrumentHeader::byteSize, 22, instrument.xi.reserved.begin());
    for (int s = 0; s < sampleCount; ++s) {
        instrument.xi.samples.push_back(sampleHeaderAt(r, bytes, at, sampleHeaderSize, s + 1, i));
        at += sampleHeaderSize;
    }
    for (int s = 0; s < sampleCount; ++s) {
        XiSample& sample = instrument.xi.samples[static_cast<std::size_t>(s)];
        const auto length = static_cast<std::uint64_t>(sample.header.length);
        const std::string what = "the data of sample " + std::to_string(s + 1) + " of instrument " + std::to_string(i);
        if (sample.trailer.reserved == adpcmMark) {
            const std::uint64_t packed = adpcmTableSize + (length + 1) / 2;
            r.need(at, packed, what);
            sample.data = adpcmDeltas(bytes, at, static_cast<std::size_t>(length));
            sample.trailer.reserved = 0;  // plain data now: no reader of the XI may take it for packed
            instrument.packedSamples.push_back(s + 1);
            at += packed;
            continue;
        }
        r.need(at, length, what);
        sample.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return instrument;
}

bool hasSampleData(const XmInstrument& in) {
    return std::any_of(in.xi.samples.begin(), in.xi.samples.end(), [](const XiSample& s) { return s.header.length > 0; });
}

}  // namespace

XmModuleContents readXmInstruments(const std::vector<std::uint8_t>& bytes, const std::string& shownName) {
    const Reader r(bytes, shownName);
    XmModuleContents out;
    try {
        r.need(0, xmHeaderSizeAt + 4, "the module header");
        std::copy_n(bytes.begin() + 17, 20, out.title.begin());
        std::copy_n(bytes.begin() + 38, 20, out.trackerName.begin());
        const std::uint64_t headerSize = r.u32(xmHeaderSizeAt, "the module header");
        const std::uint16_t patterns = r.u16(xmHeaderSizeAt + 10, "the module header");
        const std::uint16_t instruments = r.u16(xmHeaderSizeAt + 12, "the module header");
        if (instruments > 256) r.refuse(std::to_string(instruments) + " instruments, more than a module holds");
        out.declaredInstruments = instruments;
        std::uint64_t at = xmHeaderSizeAt + headerSize;
        for (int p = 0; p < patterns; ++p) {
            const std::string what = "the header of pattern " + std::to_string(p);
            const std::uint32_t length = r.u32(at, what);
            const std::uint16_t packed = r.u16(at + 7, what);
            at += std::uint64_t{length} + packed;
        }
        for (int i = 1; i <= instruments; ++i) {
            try {
                out.instruments.push_back(instrumentAt(r, bytes, at, i));
            } catch (const EndsInside& end) {
                // The instruments before the cut are whole; players play them too.
                if (std::none_of(out.instruments.begin(), out.instruments.end(), hasSampleData)) throw;
                out.cut = XmCut{i, end.where};
                break;
            }
        }
    } catch (const EndsInside& end) {
        r.refuse("the file ends inside " + end.where);
    }
    return out;
}

}  // namespace fenwaro
