// The target's programs against this build's own: from the same input, the
// same console lines (line ends aside), the same exit code and the same files,
// byte for byte. The input is the bundled example and banks of random XI
// instruments made with the project's XI builder.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "figures.h"
#ifdef FENWARO_IMPORT_BINARY
#include "import_inputs.h"
#endif
#include "test_support.h"
#include "xibuild/xi_builder.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, Bytes>;

Files filesIn(const fs::path& dir) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = readFile(entry.path().string());
    }
    return files;
}

// A run of one program in a copy of the input directory.
struct Outcome {
    RunResult result;
    Files files;
};

Outcome runIn(const std::string& program, const fs::path& input, const fs::path& dir,
              const std::vector<std::string>& args) {
    fs::copy(input, dir, fs::copy_options::recursive);
    Outcome outcome;
    outcome.result = runProgram(program, dir, args);
    outcome.files = filesIn(dir);
    for (const auto& [name, bytes] : filesIn(input)) {
        const auto found = outcome.files.find(name);
        if (found != outcome.files.end() && found->second == bytes) outcome.files.erase(found);  // input left as it was
    }
    return outcome;
}

class TargetComparison : public ::testing::Test {
protected:
    // Runs the Linux program and the target's on copies of `input`; true when all
    // agree and the Linux program made each of the files `made`.
    bool expectSame(const std::string& linuxProgram, const std::string& targetProgram, const fs::path& input,
                    const std::vector<std::string>& args, const std::string& what,
                    const std::vector<std::string>& made = {}) {
        const std::string name = "run" + std::to_string(runs_++);
        const Outcome linux = runIn(linuxProgram, input, dir_.path() / (name + "-linux"), args);
        const Outcome target = runIn(targetProgram, input, dir_.path() / (name + "-target"), args);
        for (const auto& file : made) EXPECT_TRUE(linux.files.contains(file)) << what << ": no " << file << " on Linux";
        EXPECT_EQ(target.result.exitCode, linux.result.exitCode) << what << "\n" << target.result.output;
        EXPECT_EQ(target.result.output, linux.result.output) << what;
        EXPECT_EQ(target.files.size(), linux.files.size()) << what;
        bool same = target.result.exitCode == linux.result.exitCode && target.result.output == linux.result.output &&
                    target.files.size() == linux.files.size();
        for (const auto& [file, bytes] : linux.files) {
            const auto found = target.files.find(file);
            if (found == target.files.end()) {
                ADD_FAILURE() << what << ": the target made no " << file;
                same = false;
                continue;
            }
            if (found->second != bytes) {
                ADD_FAILURE() << what << ": " << file << " differs (" << found->second.size() << " bytes on the target, "
                              << bytes.size() << " on Linux)";
                same = false;
            }
            ++files_;
            bytes_ += bytes.size();
        }
        return same;
    }

    TempDir dir_;
    int runs_ = 0;
    long long files_ = 0;
    long long bytes_ = 0;
};

std::vector<std::uint8_t> randomBytes(std::mt19937& random, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

int between(std::mt19937& random, int low, int high) {
    return low + static_cast<int>(random() % static_cast<std::uint32_t>(high - low + 1));
}

// Samples of both widths and every loop mode, loops that may reach past the
// sample, extreme pitches, key maps of several ranges, envelopes of every length.
xibuild::Instrument randomInstrument(std::mt19937& random) {
    xibuild::Instrument instrument;
    const int samples = between(random, 1, 4);
    for (int i = 0; i < samples; ++i) {
        xibuild::Sample sample;
        const bool wide = between(random, 0, 1) == 1;
        sample.type = static_cast<std::uint8_t>((wide ? 0x10 : 0) | between(random, 0, 2));
        const int length = between(random, 0, 3000) & (wide ? ~1 : ~0);
        sample.data = randomBytes(random, static_cast<std::size_t>(length));
        sample.loopStart = between(random, 0, length + 100);
        sample.loopLength = between(random, 0, length + 100);
        sample.volume = static_cast<std::uint8_t>(between(random, 0, 64));
        sample.finetune = static_cast<std::int8_t>(between(random, -128, 127));
        sample.relativeNote = static_cast<std::int8_t>(between(random, -128, 127));
        sample.panning = static_cast<std::uint8_t>(between(random, 0, 255));
        instrument.samples.push_back(sample);
    }
    for (int note = 1; note <= 96;) {
        const int last = std::min(96, note + between(random, 0, 40));
        xibuild::mapNotes(instrument, note, last, static_cast<std::uint8_t>(between(random, 0, samples)));
        note = last + 1;
    }
    if (between(random, 0, 3) != 0) {
        const int points = between(random, 1, 12);
        int tick = between(random, 0, 10);
        for (int p = 0; p < points; ++p) {
            const int value = between(random, 0, 9) == 0 ? between(random, 0, 16448) : between(random, 0, 64);
            instrument.volumeEnvelope.emplace_back(static_cast<std::uint16_t>(tick), static_cast<std::uint16_t>(value));
            tick += between(random, 0, 9) == 0 ? between(random, 149, 3000) : between(random, 0, 150);
        }
        instrument.volumeSustainPoint = static_cast<std::uint8_t>(between(random, 0, points - 1));
        instrument.volumeType = static_cast<std::uint8_t>(between(random, 1, 3) | 1);
    }
    instrument.volumeFadeout = static_cast<std::uint16_t>(between(random, 0, 65535));
    return instrument;
}

TEST_F(TargetComparison, TheExampleBank) {
    const fs::path input = dir_.path() / "example-input";
    fs::create_directories(input);
    fs::copy(fs::path(FENWARO_SOURCE_DIR) / "example", input / "example", fs::copy_options::recursive);
    EXPECT_TRUE(expectSame(FENWARO_LINUX_BINARY, FENWARO_BINARY, input, {"example/demo.ini", "demo"}, "the example"));
    // The bank as fenwaro-dump shows it, in text and in JSON.
    const fs::path bank = dir_.path() / "example-bank";
    fs::create_directories(bank);
    ASSERT_EQ(runProgram(FENWARO_LINUX_BINARY, input, {"example/demo.ini", (bank / "demo").string()}).exitCode, 0);
    EXPECT_TRUE(expectSame(FENWARO_LINUX_DUMP_BINARY, FENWARO_DUMP_BINARY, bank, {"demo.fff"}, "fenwaro-dump"));
    EXPECT_TRUE(expectSame(FENWARO_LINUX_DUMP_BINARY, FENWARO_DUMP_BINARY, bank, {"--json", "demo.fff"}, "fenwaro-dump --json"));
}

#ifdef FENWARO_PLAY_BINARY
// fenwaro-play renders the bundled bank to the same WAV bytes: each program's
// keys, in 16-bit and in float, and a key that no wave holds.
TEST_F(TargetComparison, PlayerRendersTheExampleBank) {
    const fs::path bank = dir_.path() / "play-bank";
    fs::create_directories(bank);
    fs::copy(fs::path(FENWARO_SOURCE_DIR) / "example", bank / "example", fs::copy_options::recursive);
    ASSERT_EQ(runProgram(FENWARO_LINUX_BINARY, bank, {"example/demo.ini", "demo"}).exitCode, 0);
    fs::remove_all(bank / "example");
    const std::vector<std::vector<std::string>> renders = {
        {"demo.fff", "organ.wav", "--program", "1", "--key", "48,60,72", "--hold", "0.5", "--release", "0.5"},
        {"demo.fff", "pad.wav", "-p", "89", "-k", "60", "--velocity", "90", "-d", "2", "-r", "1.5", "--float"},
        {"demo.fff", "kit.wav", "-p", "117", "-k", "36,38,42,46", "-d", "0.25", "-r", "0.25", "--gain", "-6"},
    };
    int identical = 0;
    for (const auto& args : renders) {
        if (expectSame(FENWARO_LINUX_PLAY_BINARY, FENWARO_PLAY_BINARY, bank, args, "fenwaro-play " + args[1])) ++identical;
    }
    EXPECT_EQ(identical, static_cast<int>(renders.size()));
    reportFigure(std::string("target ") + FENWARO_TARGET_NAME + ": fenwaro-play rendered the example bank to " +
                 std::to_string(identical) + " of " + std::to_string(renders.size()) +
                 " WAV files byte-identical to the Linux build's");
}
#endif

#ifdef FENWARO_IMPORT_BINARY
// fenwaro-import takes the same XI files and configuration files out of each
// kind of module, recording and SoundFont, lists them with the same lines,
// refuses a file that is neither in the same words and resamples them to fit
// a size to the same samples; the converter makes the same bank of what it
// imported.
TEST_F(TargetComparison, ImporterTakesModulesAndRecordings) {
    const fs::path input = dir_.path() / "import-input";
    fs::create_directories(input);
    writeImportInputs(input);
    struct Run {
        std::vector<std::string> args;
        std::vector<std::string> made;  // so that a run that wrote nothing on either side does not pass
    };
    const std::vector<Run> runs = {
        {{"song.xm", "banks/song/"}, {"banks/song/01piano.xi", "banks/song/02string.xi", "banks/song/song.ini"}},
        {{"tune.s3m", "lead.it", "bass.mod", "--first-program", "10", "modules"},
         {"modules/01organ.xi", "modules/01lead.xi", "modules/01bass.xi", "modules/tune.ini"}},
        {{"sine.wav", "wide.aiff", "click.wav", "--root-key", "48", "recordings"},
         {"recordings/01sine.xi", "recordings/01wide.xi", "recordings/01click.xi", "recordings/sine.ini"}},
        {{"font.sf2", "fonts"}, {"fonts/01organ.xi", "fonts/06flute.xi", "fonts/k36low.xi", "fonts/k38tone.xi", "fonts/font.ini"}},
        {{"--list", "song.xm", "tune.s3m", "lead.it", "bass.mod", "sine.wav", "wide.aiff", "font.sf2"}, {}},
        {{"notes.txt", "bad"}, {}},
        // A size that resamples every sample, most of them more than once, and takes most to 8 bits:
        // the target's libsoxr must give the samples that Linux's gives, and its dither the same noise.
        {{"font.sf2", "song.xm", "sine.wav", "wide.aiff", "click.wav", "--first-program", "10", "--fit", "3K", "fit"},
         {"fit/01organ.xi", "fit/06flute.xi", "fit/k36low.xi", "fit/k38tone.xi", "fit/01piano.xi", "fit/02string.xi",
          "fit/01sine.xi", "fit/01wide.xi", "fit/01click.xi", "fit/font.ini"}},
    };
    int identical = 0;
    for (const auto& run : runs) {
        const std::string what = "fenwaro-import " + run.args.front() + " ... " + run.args.back();
        if (expectSame(FENWARO_LINUX_IMPORT_BINARY, FENWARO_IMPORT_BINARY, input, run.args, what, run.made))
            ++identical;
    }
    EXPECT_EQ(identical, static_cast<int>(runs.size()));

    // The bank of the imported song, on the target and here.
    const fs::path imported = dir_.path() / "import-bank";
    fs::copy(input, imported, fs::copy_options::recursive);
    const RunResult r = runProgram(FENWARO_LINUX_IMPORT_BINARY, imported, {"song.xm", "banks/song/"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(expectSame(FENWARO_LINUX_BINARY, FENWARO_BINARY, imported, {"banks/song/song.ini", "song"},
                           "the bank of the imported song", {"song.fff"}));
    reportFigure(std::string("target ") + FENWARO_TARGET_NAME + ": fenwaro-import gave " + std::to_string(identical) +
                 " of " + std::to_string(runs.size()) + " runs (XM, S3M, IT, MOD, WAV, AIFF, SF2, a listing, a bad file, --fit) "
                 "byte-identical to the Linux build's");
}
#endif

TEST_F(TargetComparison, RandomBanks) {
    constexpr int banks = 40;
    constexpr int instrumentsPerBank = 5;
    std::mt19937 random(20250117);
    int identical = 0;
    for (int b = 0; b < banks; ++b) {
        const fs::path input = dir_.path() / ("bank" + std::to_string(b));
        fs::create_directories(input / "xi");
        std::string ini = "Bank text=random bank " + std::to_string(b) + "\r\nXI directory=xi\\\r\nMidi bank=" +
                          std::to_string(between(random, 1, 256)) + "\r\n";
        for (int i = 0; i < instrumentsPerBank; ++i) {
            const std::string name = "i" + std::to_string(i) + ".xi";
            xibuild::writeFile((input / "xi" / name).string(), xibuild::build(randomInstrument(random)));
            ini += std::to_string(1 + i * 25 + between(random, 0, 24)) + " " + name + "\r\n";
        }
        writeText((input / "bank.ini").string(), ini);
        if (expectSame(FENWARO_LINUX_BINARY, FENWARO_BINARY, input, {"bank.ini", "random"}, "random bank " + std::to_string(b)))
            ++identical;
    }
    EXPECT_EQ(identical, banks);
    reportFigure(std::string("target ") + FENWARO_TARGET_NAME + ": " + std::to_string(identical) + " of " +
                 std::to_string(banks) + " random banks (" + std::to_string(banks * instrumentsPerBank) +
                 " random XI instruments) byte-identical to the Linux build's, " + std::to_string(files_) +
                 " files of " + std::to_string(bytes_) + " bytes compared");
}

}  // namespace
