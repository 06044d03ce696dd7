// The sound-file layer on its own, where the programs' tests do not reach:
// reading through the file-system seam, bytes read as libsndfile reads the
// same bytes from a file, and the failed operations of the seam.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "host_doubles/faulty_file_system.h"
#include "host_doubles/memory_file_system.h"
#include "host/stop.h"
#include "soundfile/sound_file.h"
#include "test_support.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

// 16-bit stereo at 8,000 Hz, three frames: (0x4000, 0xC000), (1, -1), (0x7FFF, 0x8000).
const Bytes handBuiltWav = hexBytes(
    "52 49 46 46 30 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 40 1F 00 00 00 7D 00 00 04 00 10 00 "
    "64 61 74 61 0C 00 00 00 00 40 00 C0 01 00 FF FF FF 7F 00 80");

// Sony Wave64, 16-bit mono at 44,100 Hz, four frames (0x1000, 0x2000, 0xF000, 0), whose data chunk's size has
// its top bit set: as a signed count it sends libsndfile back before the start of the file.
const Bytes wave64WithANegativeDataChunk = hexBytes(
    "72 69 66 66 2E 91 CF 11 A5 D6 28 DB 04 C1 00 00 70 00 00 00 00 00 00 00 "
    "77 61 76 65 F3 AC D3 11 8C D1 00 C0 4F 8E DB 8A "
    "66 6D 74 20 F3 AC D3 11 8C D1 00 C0 4F 8E DB 8A 28 00 00 00 00 00 00 00 "
    "01 00 01 00 44 AC 00 00 88 58 01 00 02 00 10 00 "
    "64 61 74 61 F3 AC D3 11 8C D1 00 C0 4F 8E DB 8A 20 00 00 00 00 00 00 BE "
    "00 10 00 20 00 F0 00 00");

struct Read {
    bool opened = false;
    SF_INFO info{};
    std::vector<double> samples;
};

Read readAll(std::optional<SoundReader> reader) {
    Read r;
    if (!reader) return r;
    r.opened = true;
    r.info = reader->info();
    r.samples.resize(static_cast<std::size_t>(r.info.frames * r.info.channels));
    r.samples.resize(reader->readFrames(r.samples.data(), static_cast<std::size_t>(r.info.frames)) *
                     static_cast<std::size_t>(r.info.channels));
    return r;
}

// libsndfile's own reading of the bytes from a file on disk.
Read readAsAFile(const Bytes& bytes) {
    const TempDir dir;
    const std::string path = dir / "witness";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    Read r;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &r.info);
    if (file == nullptr) return r;
    r.opened = true;
    r.samples.resize(static_cast<std::size_t>(r.info.frames * r.info.channels));
    const sf_count_t frames = sf_readf_double(file, r.samples.data(), r.info.frames);
    r.samples.resize(static_cast<std::size_t>(frames * r.info.channels));
    sf_close(file);
    return r;
}

Read readThroughTheSeam(const Bytes& bytes) {
    MemoryFileSystem files;
    files.addFile("in.wav", bytes);
    Read r = readAll(SoundReader::open(files, "in.wav", "in.wav"));
    EXPECT_EQ(files.openHandles(), 0u);
    return r;
}

TEST(SoundFile, ReadsAHandBuiltWavFromMemoryAndThroughTheSeam) {
    const std::vector<double> expected{0.5, -0.5, 1.0 / 32768, -1.0 / 32768, 32767.0 / 32768, -1.0};
    for (const Read& r : {readAll(SoundReader::fromMemory(handBuiltWav)), readThroughTheSeam(handBuiltWav)}) {
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(r.info.samplerate, 8000);
        EXPECT_EQ(r.info.channels, 2);
        EXPECT_EQ(r.info.frames, 3);
        EXPECT_EQ(r.samples, expected);
    }
}

// A file refuses a position before its start, and libsndfile reads the data
// there is; bytes that took the position as 0 instead, or as a failed file
// operation, would lose a sound that libsndfile reads from a file.
TEST(SoundFile, BytesAreReadAsLibsndfileReadsThemFromAFile) {
    const Read witness = readAsAFile(wave64WithANegativeDataChunk);
    ASSERT_TRUE(witness.opened) << sf_strerror(nullptr);
    ASSERT_EQ(witness.samples, (std::vector<double>{0.125, 0.25, -0.125, 0.0}));
    for (const Read& r : {readAll(SoundReader::fromMemory(wave64WithANegativeDataChunk)),
                          readThroughTheSeam(wave64WithANegativeDataChunk)}) {
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.info.format, witness.info.format);
        EXPECT_EQ(r.info.frames, witness.info.frames);
        EXPECT_EQ(r.samples, witness.samples);
    }
}

// Every call of the seam in turn fails (but the close, which a reader does
// not report): the read ends as that failed operation, not as a file that
// libsndfile does not read, and no handle is left open.
TEST(SoundFile, AFailedCallWhileReadingIsThatFailedOperation) {
    MemoryFileSystem memory;
    memory.addFile("in.wav", handBuiltWav);
    FaultyFileSystem clean(memory);
    ASSERT_EQ(readAll(SoundReader::open(clean, "in.wav", "in.wav")).samples.size(), 6u);
    std::size_t failures = 0;
    for (std::size_t n = 1; n <= clean.calls(); ++n) {
        const FaultyFileSystem::Call kind = clean.kindOf(n);
        if (kind == FaultyFileSystem::Call::close) continue;
        SCOPED_TRACE(std::string("call ") + std::to_string(n) + ": " + nameOf(kind));
        FaultyFileSystem files(memory);
        files.failCall(n, EIO);
        try {
            (void)readAll(SoundReader::open(files, "in.wav", "in.wav"));
            ADD_FAILURE() << "read without a failure";
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.exitCode(), exitFileOperationFailed);
            EXPECT_EQ(stop.message(), "ERROR: " + operationOf(kind) + " failed: in.wav: Input/output error");
            ++failures;
        }
        EXPECT_EQ(files.openHandles(), 0u);
    }
    EXPECT_GE(failures, 3u);  // open, stat and read at least
}

// A file size limit of 1,000 bytes, a file of 4,044: the write that reaches
// it comes out short, which is the failed write, and the file is gone.
TEST(SoundFile, AShortWriteIsAFailedWriteAndLeavesNoFile) {
    MemoryFileSystem files(1000);
    const std::vector<short> silence(2 * 1000);
    try {
        SoundWriter wav = SoundWriter::create(files, "out.wav", "out.wav", {8000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16});
        wav.writeFrames(silence.data(), 1000);
        wav.close();
        ADD_FAILURE() << "written past the file size limit";
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.exitCode(), exitFileOperationFailed);
        EXPECT_EQ(stop.message(), "ERROR: write failed: out.wav: File too large");
    }
    EXPECT_EQ(files.contents("out.wav"), nullptr);
    EXPECT_EQ(files.openHandles(), 0u);
}

}  // namespace
