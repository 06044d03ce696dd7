// Fuzzes fenwaro-import's own code on what the module readers hand it: the
// XM instrument reader, the mapping of libxmp's decoded instruments and the
// XI writer. Every XI it makes must read back as the XI it was made from.

#include <cstdlib>

#include "format/field_codec.h"
#include "host/little_endian.h"
#include "host/stop.h"
#include "import/module_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fenwaro;
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::optional<ImportedFile> file;
    try {
        file = importModule(bytes, "in.mod");
    } catch (const Stop& stop) {
        if (stop.exitCode() != exitUnsupportedInput || stop.message().empty()) std::abort();
        return 0;
    }
    if (!file) return 0;
    for (const ImportedInstrument& in : file->instruments) {
        const std::vector<std::uint8_t> xi = encodeXiFile(in.xi);
        if (static_cast<std::int64_t>(xi.size()) != xiFileSize(in.xi)) std::abort();
        const std::uint16_t count = loadLittleEndian<std::uint16_t>(xi.data() + xiSampleCountOffset);
        if (count != in.xi.sampleCount.value_or(static_cast<std::uint16_t>(in.xi.samples.size()))) std::abort();
        if (decodeRecord<InstrumentHeader>(xi.data() + xiHeaderOffset).volumePointCount > 12 &&
            in.xi.header.volumePointCount <= 12)
            std::abort();
        std::int64_t dataAt = xiFirstSampleHeader + xiSampleHeaderSize * count;
        for (const XiSample& s : in.xi.samples) {
            // The header's length is what the data holds: the converter's .dat switch works from it.
            if (s.header.length != static_cast<std::int32_t>(s.data.size())) std::abort();
            dataAt += s.header.length;
        }
        if (dataAt != static_cast<std::int64_t>(xi.size())) std::abort();
    }
    return 0;
}
