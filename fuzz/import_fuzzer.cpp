// Fuzzes fenwaro-import's own code on what the module readers hand it: the
// XM instrument reader, the mapping of libxmp's decoded instruments and the
// XI writer; and, for input that begins as a SoundFont, the mapping of its
// presets, the font read from a file in memory through the file-system seam.
// Every XI it makes must read back as the XI it was made from.

#include <cstdlib>

#include "format/field_codec.h"
#include "host/little_endian.h"
#include "host/stop.h"
#include "host_doubles/memory_file_system.h"
#include "import/module_import.h"
#include "import/soundfont_import.h"

using namespace fenwaro;

namespace {

std::optional<ImportedFile> importBytes(const std::uint8_t* data, std::size_t size) {
    if (looksLikeSoundFont(data, size)) {
        MemoryFileSystem files;
        files.addFile("in.sf2", std::vector<std::uint8_t>(data, data + size));
        ByteFile font = ByteFile::openForReading(files, "in.sf2", "in.sf2");
        ImportedFile out = importSoundFont(font, {files, "in.sf2", "in.sf2"}, 0);
        // Each XI with its frames, made again while the file system lasts.
        for (ImportedInstrument& in : out.instruments) {
            in.xi = in.withFrames();
            in.withFrames = nullptr;
            std::int64_t frameBytes = 0;
            for (const XiSample& s : in.xi.samples) frameBytes += static_cast<std::int64_t>(s.data.size());
            // The listing counts the bytes left out as the XI holds them.
            if (frameBytes != in.leftOutBytes) std::abort();
        }
        return out;
    }
    return importModule(std::vector<std::uint8_t>(data, data + size), "in.mod");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<ImportedFile> file;
    try {
        file = importBytes(data, size);
    } catch (const Stop& stop) {
        // One line, as the program prints it.
        if (stop.exitCode() != exitUnsupportedInput || stop.message().empty() ||
            stop.message().find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    if (!file) return 0;
    for (const ImportedInstrument& in : file->instruments) {
        // A preset keeps at most the 16 samples an XI holds.
        if (in.program && in.xi.samples.size() > xiMaxSamples) std::abort();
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
