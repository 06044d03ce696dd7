/*
 * Judges how a run that may have filled the disk ended, and writes an input library for such runs.
 * CompleteRun keeps the files of an undisturbed run; prefixProblem holds a directory against them
 * and reports through someShort whether an output is missing or cut off. That is the fact
 * fullDiskEndingProblem needs to decide whether exit code and printed text fit together. Both
 * return an empty string when nothing is wrong and otherwise a description of the first problem
 * found.
 */
#include "full_disk_rules.h"

#include <filesystem>

#include "xibuild/xi_builder.h"

namespace testing_support {

bool printsFullDiskLine(const std::string& output) {
    for (const char* line : {"ERROR: Out of HD space!", "Error: Out of HD space!", "2Error: Out of HD space!",
                             "Not enought diskspace to continue process"}) {
        if (output.find(line) != std::string::npos) return true;
    }
    return false;
}

std::string fullDiskEndingProblem(int exitCode, const std::string& output, bool someOutputShort) {
    // For these two codes, the full-disk line must appear exactly when an output is short, and the
    // code must be fullDiskExitCode exactly when the line appears. So exit code 0 with a short
    // output fails either way: without the line at the first check, with it at the third.
    if (exitCode == fullDiskExitCode || exitCode == 0) {
        const bool reported = printsFullDiskLine(output);
        if (someOutputShort && !reported) return "an output came out short without a full-disk line";
        if (!someOutputShort && reported) return "a full-disk line although nothing came out short";
        // A full-disk line ends the run without a finished bank.
        if (reported != (exitCode == fullDiskExitCode)) return "exit code " + std::to_string(exitCode) + ": " + output;
        return {};
    }
    // The newline is part of each ending, so the reason must close the whole output.
    bool fullDiskReason = output.ends_with(": File too large\n") || output.ends_with(": No space left on device\n") ||
                          output.ends_with(": Disk quota exceeded\n");
#ifdef FENWARO_TARGET_WASM
    // EDQUOT in the words of WebAssembly's C library; the other two read the same there.
    fullDiskReason = fullDiskReason || output.ends_with(": Quota exceeded\n");
#endif
    // Exit code 1 passes only if the write error, its reason and a short output come together.
    if (exitCode == 1 && fullDiskReason && output.find("ERROR: write failed: ") != std::string::npos &&
        someOutputShort)
        return {};
    return "exit code " + std::to_string(exitCode) + ": " + output;
}

CompleteRun::CompleteRun(std::map<std::string, Bytes> files) : files_(std::move(files)) {
    // Walks files_, since the parameter has been moved from.
    for (const auto& [name, bytes] : files_) {
        if (!name.ends_with(".fff")) continue;
        // A chunk's length follows its four-byte tag: a chunk at 12 has its length in bytes 16 to
        // 19.
        for (const Chunk& c : allChunks(parseChunks(bytes))) lengthFields_[name].push_back(c.offset + 4);
    }
}

std::string CompleteRun::prefixProblem(const std::string& directory, bool& someShort) const {
    someShort = false;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (!files_.count(entry.path().filename().string()))
            return entry.path().filename().string() + " is not written by the complete run";
    }
    for (const auto& [name, full] : files_) {
        const std::string path = directory + "/" + name;
        if (!fileExists(path)) {
            // A missing file counts as short, even if the complete one is empty.
            someShort = true;
            continue;
        }
        const Bytes got = readFile(path);
        if (got.size() > full.size()) return name + " is longer than in the complete run";
        if (got.size() < full.size()) someShort = true;
        auto fields = lengthFields_.find(name);
        // Differences inside a length field are let through here because the loop further down
        // checks those fields by value; files without recorded fields must match byte for byte.
        auto inLengthField = [&](std::size_t i) {
            if (fields == lengthFields_.end()) return false;
            for (std::size_t f : fields->second) {
                if (i >= f && i < f + 4) return true;
            }
            return false;
        };
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] != full[i] && !inLengthField(i)) return name + " differs at byte " + std::to_string(i);
        }
        if (fields == lengthFields_.end()) continue;
        for (std::size_t f : fields->second) {
            if (f >= got.size()) continue;
            // The length that would reach the end of the file as it was cut: with 100 bytes and a
            // field at 16, that is 80. Besides this, a field may hold its final value or zero.
            const std::uint32_t toEnd = got.size() > f + 4 ? static_cast<std::uint32_t>(got.size() - f - 4) : 0;
            bool matches = false;
            for (std::uint32_t allowed : {le32(full, f), 0u, toEnd}) {
                bool prefix = true;
                // Compares low byte first and only the bytes present, so a file of 18 bytes with a
                // field at 16 is judged on two.
                for (std::size_t k = 0; k < 4 && f + k < got.size(); ++k)
                    prefix = prefix && got[f + k] == static_cast<std::uint8_t>(allowed >> (8 * k));
                matches = matches || prefix;
            }
            if (!matches) return name + ": length field at " + std::to_string(f) + " holds no length it may hold";
        }
    }
    return {};
}

void writeTwoSectionLibrary(const std::string& directory, const std::string& header) {
    std::filesystem::create_directories(directory + "/xi");
    xibuild::Instrument a;  // 8-bit forward loop, envelope on
    xibuild::Sample s8;
    // Values wrap past 255: i = 37 gives 259, stored as 3.
    for (int i = 0; i < 40; ++i) s8.data.push_back(static_cast<std::uint8_t>(i * 7));
    s8.type = 0x01;
    s8.loopStart = 30;
    s8.loopLength = 10;
    a.samples.push_back(s8);
    a.volumeEnvelope = {{0, 64}, {20, 10}};
    a.volumeType = 1;
    xibuild::writeFile(directory + "/xi/a.xi", xibuild::build(a));

    xibuild::Instrument b;  // 16-bit bidirectional loop and a second sample, envelope with sustain
    xibuild::Sample s16;
    for (int i = 0; i < 30; ++i) s16.data.push_back(static_cast<std::uint8_t>(i * 13));
    s16.type = 0x12;
    s16.loopStart = 10;
    s16.loopLength = 20;
    xibuild::Sample other;
    other.data.assign(12, 3);
    b.samples = {s16, other};
    xibuild::mapNotes(b, 40, 70, 1);
    b.volumeEnvelope = {{0, 0}, {5, 64}, {30, 20}};
    b.volumeSustainPoint = 1;
    b.volumeType = 3;
    xibuild::writeFile(directory + "/xi/b.xi", xibuild::build(b));

    // c.xi is large enough on disk (sparse) to begin a second section.
    xibuild::Instrument c;
    xibuild::Sample s;
    s.data.assign(20, 5);
    s.type = 0x02;
    s.loopStart = 4;
    s.loopLength = 16;
    c.samples.push_back(s);
    xibuild::writeFile(directory + "/xi/c.xi", xibuild::build(c));
    // Growing the file leaves the built instrument at its start, followed by bytes that read as
    // zero.
    std::filesystem::resize_file(directory + "/xi/c.xi", 20'000'000);

    // The header is joined directly to the first entry, so it must bring its own line end. a.xi is
    // listed twice, as 1 and as 4, on either side of the large file.
    writeText(directory + "/test.ini", header + "1 a.xi\r\n2 b.xi\r\n3 c.xi\r\n4 a.xi\r\n");
}

}  // namespace testing_support
