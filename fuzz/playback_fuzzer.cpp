// Fuzzes playing a bank: the input is a ".dat" file and a bank file, the
// first 4 bytes (little-endian) giving the length of the ".dat" part. Every
// program that loads plays a few short notes.

#include <algorithm>

#include "bankread/bank_reader.h"
#include "host_doubles/memory_file_system.h"
#include "host/little_endian.h"
#include "playback/bank_loader.h"
#include "playback/song.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fenwaro;
    if (size < 4) return 0;
    MemoryFileSystem files;
    const std::size_t datSize = std::min<std::size_t>(loadLittleEndian<std::uint32_t>(data), size - 4);
    files.addFile("bank.dat", std::vector<std::uint8_t>(data + 4, data + 4 + datSize));
    const std::vector<std::uint8_t> bank(data + 4 + datSize, data + size);
    try {
        const LoadedBank loaded = loadPlaybackBank(files, readBank(files, bank, std::string()), std::string());
        for (std::size_t i = 0; i < loaded.bank.programs.size() && i < 4; ++i) {
            const Rendering r = renderKeys(loaded.bank, i, {0, 60, 127}, 100, 0.01, 0.01);
            if (r.frames() != 2646) std::abort();  // three keys of 0.02 s
        }
    } catch (const Stop& stop) {
        // Files in memory never fail: the only ending is damage the load found.
        if (stop.exitCode() != exitBankDamaged) std::abort();
    }
    return 0;
}
