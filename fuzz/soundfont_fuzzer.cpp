// Fuzzes the SoundFont reader: the input is the font, read from a file in
// memory through the file-system seam, and then every sample's frames.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/stop.h"
#include "host_doubles/memory_file_system.h"
#include "soundfont/soundfont_file.h"

using namespace fenwaro;

namespace {

// What the reader has checked, whatever the bytes: every zone's instrument or
// sample exists, and every sample in the file lies inside the smpl data, which
// lies inside the file.
void check(const SoundFont& font, std::size_t size) {
    if (font.versionMajor != 2) std::abort();
    if (font.sampleData.offset + font.sampleData.length > size) std::abort();
    if (font.sampleLowBytes && font.sampleLowBytes->offset + font.sampleLowBytes->length > size) std::abort();
    auto zonesOk = [](const std::vector<FontZone>& zones, std::size_t targets) {
        for (std::size_t z = 0; z < zones.size(); ++z) {
            if (zones[z].link && *zones[z].link >= targets) return false;
            if (zones[z].global && (z != 0 || zones[z].link)) return false;
        }
        return true;
    };
    for (const FontPreset& p : font.presets)
        if (!zonesOk(p.zones, font.instruments.size())) std::abort();
    for (const FontInstrument& i : font.instruments)
        if (!zonesOk(i.zones, font.samples.size())) std::abort();
    for (const FontSample& s : font.samples)
        if (!s.inRom() && (s.start > s.end || s.end > font.sampleData.length / 2)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFileSystem files;
    files.addFile("font.sf2", std::vector<std::uint8_t>(data, data + size));
    try {
        ByteFile file = ByteFile::openForReading(files, "font.sf2", "font.sf2");
        const SoundFont font = readSoundFont(file);
        check(font, size);
        for (std::size_t i = 0; i < font.samples.size(); ++i) {
            const FontSample& s = font.samples[i];
            if (s.inRom()) continue;
            const FontFrames frames = readSampleFrames(file, font, i);
            if (frames.frames.size() != s.end - s.start) std::abort();
            if (frames.lowBytes.size() != (font.sampleLowBytes ? frames.frames.size() : 0)) std::abort();
        }
    } catch (const Stop& stop) {
        // A font that breaks the layout, said in one line; a file in memory never fails to read.
        const std::string& line = stop.message();
        if (stop.exitCode() != exitUnsupportedInput || line.empty() || line.find('\n') != std::string::npos)
            std::abort();
    }
    return 0;
}
