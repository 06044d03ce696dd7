// fenwaro-play run as a user runs it: banks converted by fenwaro, WAV files
// read back with libsndfile and measured, and every kind of bad input.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "playback_fixture.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

const std::string usage =
    "usage: fenwaro-play BANK.fff OUT.wav --program P [--key K[,K...]] [--velocity V] [--hold S] [--release S]"
    " [--gain DB] [--float]\n"
    "       fenwaro-play BANK.fff OUT.wav --midi SONG.mid [--release S] [--gain DB] [--float]\n";

struct Wav {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved; 16-bit values over 32767
    std::vector<short> shorts;   // 16-bit files only
};

Wav readWav(const std::string& path) {
    Wav w;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
    if (f == nullptr) throw std::runtime_error("libsndfile cannot read " + path);
    const auto n = static_cast<std::size_t>(w.info.frames * w.info.channels);
    if ((w.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        w.shorts.resize(n);
        sf_readf_short(f, w.shorts.data(), w.info.frames);
        for (short s : w.shorts) w.samples.push_back(static_cast<float>(s) / 32767.0f);
    } else {
        w.samples.resize(n);
        sf_readf_float(f, w.samples.data(), w.info.frames);
    }
    sf_close(f);
    return w;
}

void put(Bytes& b, std::initializer_list<int> bytes) {
    for (int x : bytes) b.push_back(static_cast<std::uint8_t>(x));
}

void putVlq(Bytes& b, std::uint32_t v) {
    Bytes rev{static_cast<std::uint8_t>(v & 0x7F)};
    while (v >>= 7) rev.push_back(static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    b.insert(b.end(), rev.rbegin(), rev.rend());
}

Bytes chunk(const char* id, const Bytes& content) {
    Bytes b(id, id + 4);
    const auto n = static_cast<std::uint32_t>(content.size());
    put(b, {static_cast<int>(n >> 24), static_cast<int>((n >> 16) & 0xFF), static_cast<int>((n >> 8) & 0xFF),
            static_cast<int>(n & 0xFF)});
    b.insert(b.end(), content.begin(), content.end());
    return b;
}

// Format 1, 96 ticks a quarter note: the tempo track goes from 120 to 80 to
// 200 beats a minute at beats 4 and 8; the other track plays key 60 on each
// of 12 beats for 12 ticks, in running status, note-off as velocity 0.
Bytes tempoSong() {
    Bytes tempo;
    put(tempo, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    putVlq(tempo, 384);
    put(tempo, {0xFF, 0x51, 0x03, 0x0B, 0x71, 0xB0});
    putVlq(tempo, 384);
    put(tempo, {0xFF, 0x51, 0x03, 0x04, 0x93, 0xE0, 0x00, 0xFF, 0x2F, 0x00});
    Bytes notes;
    for (int beat = 0; beat < 12; ++beat) {
        putVlq(notes, beat == 0 ? 0 : 84);
        if (beat == 0)
            put(notes, {0x90, 60, 100});
        else
            put(notes, {60, 100});
        put(notes, {12, 60, 0});
    }
    put(notes, {0x00, 0xFF, 0x2F, 0x00});
    Bytes song = chunk("MThd", {0, 1, 0, 2, 0, 96});
    for (const Bytes& track : {tempo, notes}) {
        const Bytes c = chunk("MTrk", track);
        song.insert(song.end(), c.begin(), c.end());
    }
    return song;
}

class PlayCliTest : public PlaybackTest {
public:
    // For the bad-input table's steps.
    using CliTest::at;
    const fs::path& path() const { return dir.path(); }

    RunResult play(const std::vector<std::string>& args) { return runProgram(FENWARO_PLAY_BINARY, dir.path(), args); }

    // Program 1: a looped 16-bit sine of period 64; program 3: an 8-bit one of period 32.
    void makeBank() {
        xibuild::Sample one = looped16(sine16(64 * 16, 64, 20000));
        one.relativeNote = 3;
        one.finetune = -20;
        writeXi("a.xi", instrumentOf(one));
        writeXi("b.xi", instrumentOf(sample8(sine8(32 * 16, 32, 100), forwardLoop, 0, 32 * 16)));
        convert("1 a.xi\r\n3 b.xi\r\n");
    }
    Bytes bank() const { return readFile(at("bank.fff")); }
    std::vector<Chunk> chunksWith(const std::string& id) const {
        std::vector<Chunk> out;
        for (const Chunk& c : allChunks(parseChunks(bank())))
            if (c.id == id) out.push_back(c);
        return out;
    }
    void writeBytes(const std::string& name, const Bytes& bytes) { xibuild::writeFile(at(name), bytes); }
};

TEST_F(PlayCliTest, WritesSixteenBitStereoAtThePitchOfEachKey) {
    makeBank();
    writeText(at("out.wav"), "an older file that is replaced");
    const RunResult r = play({"bank.fff", "out.wav", "-p", "1", "-k", "60,72", "-d", "0.5", "-r", "0.25"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "fenwaro-play: wrote out.wav: 1.500 s, 0 samples clipped\n");
    const Wav w = readWav(at("out.wav"));
    EXPECT_EQ(w.info.samplerate, 44100);
    EXPECT_EQ(w.info.channels, 2);
    EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(w.info.frames, 66150);
    const std::vector<float> left = channelOf(w.samples, 0);
    for (const auto& [key, from] : {std::pair{60, 0}, std::pair{72, 33075}}) {
        const double expected = 8363.0 * std::pow(2.0, (key - 60 + 3 - 20 / 128.0) / 12) / 64;
        const double hz = zeroCrossingFrequency(left, static_cast<std::size_t>(from), static_cast<std::size_t>(from + 22050));
        EXPECT_LT(std::fabs(centsBetween(hz, expected)), 1.0) << "key " << key;
    }
    // Unscaled: the sample's peak of 20000, less what interpolation cuts off.
    short peak = 0;
    for (short s : w.shorts) peak = std::max<short>(peak, s);
    EXPECT_LE(peak, 20000);
    EXPECT_GE(peak, 19990);
    // Envelope off: silence from key-up until the next key.
    for (std::size_t i = 2 * 22050; i < 2 * 33075; ++i) ASSERT_EQ(w.shorts[i], 0) << "frame " << i / 2;
}

TEST_F(PlayCliTest, FloatOutputAndGain) {
    makeBank();
    const RunResult r = play({"bank.fff", "out.wav", "--program", "3", "--float", "--gain", "-6.0206", "--hold", "0.5",
                              "--release", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Wav w = readWav(at("out.wav"));
    EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(w.info.frames, 22050);
    float peak = 0;
    for (float s : w.samples) peak = std::max(peak, s);
    EXPECT_NEAR(peak, 100 * 256 / 32767.0 / 2, 2e-3);  // 8-bit 100 is 25600
}

TEST_F(PlayCliTest, PlaysAMidiFileWithTempoChanges) {
    makeBank();
    writeBytes("song.mid", tempoSong());
    const RunResult r = play({"bank.fff", "out.wav", "-m", "song.mid", "-r", "0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Wav w = readWav(at("out.wav"));
    // The last event, the last note-off, is 12 ticks of 0.3 s/96 after beat 11
    // (5.9 s): 5.9375 s, then 0.5 s of release.
    EXPECT_EQ(w.info.frames, 283894);
    const std::vector<std::size_t> found = onsets(channelOf(w.samples, 0), 0.05f, 441);
    ASSERT_EQ(found.size(), 12u);
    for (int beat = 0; beat < 12; ++beat) {
        const double expected = beat < 4 ? 0.5 * beat : beat < 8 ? 2.0 + 0.75 * (beat - 4) : 5.0 + 0.3 * (beat - 8);
        // The sine starts at 0: its first frames above the threshold come a few frames late.
        EXPECT_NEAR(static_cast<double>(found[static_cast<std::size_t>(beat)]) / 44100.0, expected, 0.001) << "beat " << beat;
    }
}

// A format 0 song of this track, 96 ticks a quarter note.
Bytes oneTrackSong(const Bytes& track) {
    Bytes song = chunk("MThd", {0, 0, 0, 1, 0, 96});
    const Bytes t = chunk("MTrk", track);
    song.insert(song.end(), t.begin(), t.end());
    return song;
}

// Program 1 on MIDI channels 1 and 2 at once, key 60, for 0.5 s: two voices
// in phase, each at the sample's own level.
Bytes twoVoiceSong() {
    Bytes track;
    put(track, {0x00, 0x90, 60, 127, 0x00, 0x91, 60, 127, 0x60, 0x80, 60, 0, 0x00, 0x81, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    return oneTrackSong(track);
}

// The samples of a file at the rails, where clipping leaves them: in a float
// file exactly, in a 16-bit one with what rounds to them.
std::size_t atTheRails(const Wav& w) {
    return static_cast<std::size_t>(std::count_if(w.samples.begin(), w.samples.end(), [](float s) {
        return s >= 1.0f || s <= -32768.0f / 32767;
    }));
}

short peakOf(const Wav& w) {
    short peak = 0;
    for (short s : w.shorts) peak = std::max<short>(peak, static_cast<short>(std::min(32767, std::abs(int{s}))));
    return peak;
}

// Two voices of a sine whose peak is 20000 sum to about 40000, 1.73 dB above
// full scale (32767). Without --gain the player measures that and renders at
// the loudest tenth of a dB within full scale; with a --gain that clips, it
// counts the clipped samples and names the --gain that would not.
TEST_F(PlayCliTest, TwoVoicesGetHeadroomUnlessAGainIsGiven) {
    makeBank();
    writeBytes("two.mid", twoVoiceSong());
    // One voice alone, at 0 dB: nothing clips, so the default leaves it unscaled.
    const RunResult one = play({"bank.fff", "one.wav", "-p", "1", "-d", "0.5", "-r", "0"});
    ASSERT_EQ(one.exitCode, 0) << one.output;
    EXPECT_EQ(one.output, "fenwaro-play: wrote one.wav: 0.500 s, 0 samples clipped\n");
    const short single = peakOf(readWav(at("one.wav")));
    ASSERT_GE(single, 19990);
    const double over = 20 * std::log10(2.0 * single / 32767);  // about 1.73 dB
    ASSERT_GT(over, 1.7);
    ASSERT_LT(over, 1.76);

    // At 0 dB, given: every sample beyond full scale is at a rail of the float file.
    const RunResult given = play({"bank.fff", "given.wav", "-m", "two.mid", "-r", "0", "--gain", "0", "--float"});
    ASSERT_EQ(given.exitCode, 0) << given.output;
    const std::size_t clipped = atTheRails(readWav(at("given.wav")));
    EXPECT_GT(clipped, 1000u);
    EXPECT_EQ(given.output, "fenwaro-play: wrote given.wav: 0.500 s, " + std::to_string(clipped) +
                                " samples clipped: --gain -1.8 would avoid it\n");
    // The advice does not depend on the gain it is given from.
    const RunResult louder = play({"bank.fff", "louder.wav", "-m", "two.mid", "-r", "0", "--gain", "6"});
    EXPECT_TRUE(louder.output.ends_with(" samples clipped: --gain -1.8 would avoid it\n")) << louder.output;

    // The default: measured first, then rendered at -1.8 dB, the sum of the two peaks.
    const RunResult fitted = play({"bank.fff", "fitted.wav", "-m", "two.mid", "-r", "0"});
    ASSERT_EQ(fitted.exitCode, 0) << fitted.output;
    const std::string start = "fenwaro-play: at 0 dB the mix peaks ";
    ASSERT_TRUE(fitted.output.starts_with(start)) << fitted.output;
    EXPECT_NEAR(std::stod(fitted.output.substr(start.size())), over, 0.01) << fitted.output;
    EXPECT_NE(fitted.output.find(" dB above full scale and " + std::to_string(clipped) +
                                 " samples would clip: rendered at --gain -1.8\n"
                                 "fenwaro-play: wrote fitted.wav: 0.500 s, 0 samples clipped\n"),
              std::string::npos)
        << fitted.output;
    const Wav w = readWav(at("fitted.wav"));
    EXPECT_EQ(atTheRails(w), 0u);
    EXPECT_NEAR(peakOf(w), 2.0 * single * std::pow(10.0, -1.8 / 20), 2.0);
    // The same bytes as that gain given.
    ASSERT_EQ(play({"bank.fff", "same.wav", "-m", "two.mid", "-r", "0", "--gain", "-1.8"}).exitCode, 0);
    EXPECT_EQ(readFile(at("fitted.wav")), readFile(at("same.wav")));
}

// Files other players read: a header that counts 0 tracks, or a format 0
// file of two tracks, play every track there, with a warning.
TEST_F(PlayCliTest, AMidiFileWhoseHeaderMiscountsItsTracksPlaysThemAll) {
    makeBank();
    struct Case {
        std::size_t at;
        std::uint8_t value;
        std::string warning;
    };
    const Case cases[] = {
        {11, 0, "the header announces 0 tracks at byte 10, but the file holds 2 tracks: all 2 are played"},
        {9, 0, "format 0 holds one track, but this file holds 2: they are played together, as in format 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        Bytes song = tempoSong();
        song.at(c.at) = c.value;
        writeBytes("song.mid", song);
        const RunResult r = play({"bank.fff", "out.wav", "-m", "song.mid", "-r", "0.5"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "fenwaro-play: warning: song.mid: " + c.warning +
                                "\nfenwaro-play: wrote out.wav: 6.438 s, 0 samples clipped\n");
        // The notes of the second track, on the beats the first track's tempo changes set.
        const Wav w = readWav(at("out.wav"));
        EXPECT_EQ(w.info.frames, 283894);
        const std::vector<std::size_t> found = onsets(channelOf(w.samples, 0), 0.05f, 441);
        ASSERT_EQ(found.size(), 12u);
        EXPECT_NEAR(static_cast<double>(found[11]) / 44100.0, 5.9, 0.001);
    }
}

// The converter no longer writes two programs with one number; older banks
// have them. Here the second program's PTCH record is given the first's number.
TEST_F(PlayCliTest, TheFirstOfTwoProgramsWithOneNumberPlays) {
    writeXi("a.xi", instrumentOf(looped16(sine16(64 * 16, 64, 20000))));
    writeXi("b.xi", instrumentOf(looped16(sine16(32 * 16, 32, 20000))));
    convert("1 a.xi\r\n2 b.xi\r\n");
    const std::vector<Chunk> programs = chunksWith("PROG");
    ASSERT_EQ(programs.size(), 2u);
    // The converter refuses a repeated program, so the second program header is given the first one's number.
    Bytes b = bank();
    ASSERT_EQ(b.at(programs[1].contentOffset() + 2), 1);
    b[programs[1].contentOffset() + 2] = 0;
    writeBytes("bank.fff", b);
    const RunResult r = play({"bank.fff", "out.wav", "-p", "1", "-r", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string first = std::to_string(programs[0].offset);
    EXPECT_EQ(r.output, "fenwaro-play: warning: bank.fff: at offset " + std::to_string(programs[1].offset) +
                            ": PROG instrumentCode 0x0000 (MIDI bank 1, program 1) repeats that of PROG @" + first +
                            ": a reader takes the first in the file, PROG @" + first + "\n"
                            "fenwaro-play: wrote out.wav: 1.000 s, 0 samples clipped\n");
    const std::vector<float> left = channelOf(readWav(at("out.wav")).samples, 0);
    EXPECT_LT(std::fabs(centsBetween(zeroCrossingFrequency(left, 0, left.size()), 8363.0 / 64)), 1.0);
}

// Banks from before the envelope count was mended (the number of key
// ranges in ENVP byte 4, here set by hand) play, with one warning.
TEST_F(PlayCliTest, AnOldEnvelopeCountPlaysWithOneWarning) {
    xibuild::Instrument kit;
    kit.samples.push_back(looped16(sine16(64 * 16, 64, 20000)));
    kit.samples.push_back(looped16(sine16(32 * 16, 32, 20000)));
    xibuild::mapNotes(kit, 1, 48, 0);
    xibuild::mapNotes(kit, 49, 96, 1);
    writeXi("kit.xi", kit);
    writeXi("kit2.xi", kit);
    convert("1 kit.xi\r\n2 kit2.xi\r\n");
    const std::vector<Chunk> envelopes = chunksWith("ENVP");
    ASSERT_EQ(envelopes.size(), 2u);
    Bytes b = bank();
    ASSERT_EQ(b.at(envelopes[0].contentOffset() + 4), 1);
    for (const Chunk& e : envelopes) b[e.contentOffset() + 4] = 2;  // two key ranges said, one record held
    writeBytes("bank.fff", b);
    const RunResult r = play({"bank.fff", "out.wav", "-p", "2", "-k", "59,60", "-r", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "fenwaro-play: warning: bank.fff: 2 envelope records carry the record count of older banks: it plays, "
              "but strict readers refuse such banks (fenwaro-dump --fix-envelope-count mends it)\n"
              "fenwaro-play: wrote out.wav: 2.000 s, 0 samples clipped\n");
    const std::vector<float> left = channelOf(readWav(at("out.wav")).samples, 0);
    EXPECT_LT(std::fabs(centsBetween(zeroCrossingFrequency(left, 0, 44100), 8363.0 * std::pow(2.0, -1 / 12.0) / 64)), 1.0);
    EXPECT_LT(std::fabs(centsBetween(zeroCrossingFrequency(left, 44100, 88200), 8363.0 / 32)), 1.0);
}

// A wave whose data is in the card's ROM cannot be played: its keys are silent, said once.
TEST_F(PlayCliTest, AKeyWithoutAPlayableWaveIsSilentAndSaidOnce) {
    makeBank();
    Bytes b = bank();
    const Chunk wave = chunksWith("WAVE").at(0);
    b[wave.contentOffset() + 31] |= 0x80;
    writeBytes("bank.fff", b);
    const RunResult r = play({"bank.fff", "out.wav", "-p", "1", "-k", "60,61,60", "-d", "0.1", "-r", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "fenwaro-play: warning: bank.fff: program 1: the WAVE at offset " + std::to_string(wave.offset) +
                            " holds its data in the card's ROM, which is not played: keys 0 to 255 are silent\n"
                            "fenwaro-play: program 1 has no wave for key 60: the note is silent\n"
                            "fenwaro-play: program 1 has no wave for key 61: the note is silent\n"
                            "fenwaro-play: wrote out.wav: 0.300 s, 0 samples clipped\n");
    for (short s : readWav(at("out.wav")).shorts) ASSERT_EQ(s, 0);
}

TEST_F(PlayCliTest, AProgramChangeToAMissingProgramSilencesTheChannel) {
    makeBank();
    Bytes track;
    put(track, {0x00, 0xC1, 49, 0x00, 0x91, 60, 100, 0x60, 0x81, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    writeBytes("song.mid", oneTrackSong(track));
    const RunResult r = play({"bank.fff", "out.wav", "--midi", "song.mid", "--release", "0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "fenwaro-play: warning: bank.fff has no program 50 (channel 2, first at 0.000 s): those notes are silent\n"
                        "fenwaro-play: wrote out.wav: 1.000 s, 0 samples clipped\n");
    for (short s : readWav(at("out.wav")).shorts) ASSERT_EQ(s, 0);
}

// A song whose channels ask for programs the bank lacks, by program changes
// and by notes after them: one line per program, with its channels and the
// time it is first asked for (96 ticks a quarter note at 120 beats a minute:
// 0x60 ticks are 0.5 s, 0x30 ticks 0.25 s), before the render.
TEST_F(PlayCliTest, OneWarningPerMissingProgramWithItsChannels) {
    makeBank();
    Bytes track;
    put(track, {0x00, 0x91, 60, 100,          // channel 2 plays program 1, which the bank has
                0x60, 0xC7, 49,               // 0.5 s: channel 8 to program 50
                0x00, 0xC3, 59,               // channel 4 to program 60
                0x30, 0xC2, 49,               // 0.75 s: channel 3 to program 50
                0x00, 0x92, 62, 100,          // a note on it
                0x00, 0x97, 64, 100,          // and on channel 8
                0x00, 0xC5, 49,               // channel 6 to program 50
                0x00, 0x81, 60, 0, 0x00, 0x82, 62, 0, 0x00, 0x87, 64, 0, 0x00, 0xFF, 0x2F, 0x00});
    writeBytes("song.mid", oneTrackSong(track));
    const RunResult r = play({"bank.fff", "out.wav", "--midi", "song.mid", "--release", "0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "fenwaro-play: warning: bank.fff has no program 50 (channels 3, 6 and 8, first at 0.500 s): those notes are silent\n"
              "fenwaro-play: warning: bank.fff has no program 60 (channel 4, first at 0.500 s): those notes are silent\n"
              "fenwaro-play: wrote out.wav: 1.250 s, 0 samples clipped\n");
}

// In a bank with a drum key, each key on channel 10 asks for its own drum,
// and a program change there for nothing: one line per missing drum key,
// named by its General MIDI name.
TEST_F(PlayCliTest, AMissingDrumKeyIsNamedOnce) {
    writeXi("a.xi", instrumentOf(looped16(sine16(64 * 16, 64, 20000))));
    writeXi("kick.xi", instrumentOf(looped16(sine16(32 * 16, 32, 20000))));
    convert("1 a.xi\r\nK36 kick.xi\r\n");
    Bytes track;
    put(track, {0x00, 0xC9, 2,                 // program 3, which the bank lacks: on channel 10, nothing
                0x00, 0x99, 36, 100,           // the kick
                0x60, 0x99, 38, 100,           // 0.5 s: drum key 38, which the bank lacks
                0x00, 0x99, 38, 100,           // again: still one line
                0x30, 0x99, 81, 100,           // 0.75 s: drum key 81
                0x30, 0x89, 36, 0, 0x00, 0x89, 38, 0, 0x00, 0x89, 81, 0, 0x00, 0xFF, 0x2F, 0x00});
    writeBytes("song.mid", oneTrackSong(track));
    const RunResult r = play({"bank.fff", "out.wav", "--midi", "song.mid", "--release", "0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "fenwaro-play: warning: bank.fff has no drum key 38 (Acoustic Snare) (channel 10, first at 0.500 s): those "
              "notes are silent\n"
              "fenwaro-play: warning: bank.fff has no drum key 81 (Open Triangle) (channel 10, first at 0.750 s): those "
              "notes are silent\n"
              "fenwaro-play: wrote out.wav: 1.500 s, 0 samples clipped\n");
    const Wav wav = readWav(at("out.wav"));
    EXPECT_GT(*std::max_element(wav.shorts.begin(), wav.shorts.begin() + 2 * 22050), 10000);
}

// A drum key is played as the configuration file names it, on its own key unless told otherwise.
TEST_F(PlayCliTest, ADrumKeyPlaysOnItsOwnKey) {
    writeXi("a.xi", instrumentOf(looped16(sine16(64 * 16, 64, 20000))));
    writeXi("kick.xi", instrumentOf(looped16(sine16(32 * 16, 32, 20000))));
    convert("1 a.xi\r\nK36 kick.xi\r\n");
    const auto render = [this](std::vector<std::string> args, const std::string& out) {
        args.insert(args.begin(), {"bank.fff", out});
        const RunResult r = play(args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return readFile(at(out));
    };
    const Bytes own = render({"-p", "K36"}, "own.wav");
    EXPECT_EQ(own, render({"-p", "k36", "-k", "36"}, "key36.wav"));
    EXPECT_NE(own, render({"-p", "K36", "-k", "60"}, "key60.wav"));
    EXPECT_NE(own, render({"-p", "1", "-k", "36"}, "program1.wav"));
}

TEST_F(PlayCliTest, HelpAndVersion) {
    const RunResult version = play({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "fenwaro-play 1.0\n" + licenceNotice);
    const RunResult shortVersion = play({"-V"});
    EXPECT_EQ(shortVersion.exitCode, 0);
    EXPECT_EQ(shortVersion.output, version.output);
    const RunResult help = play({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.starts_with(usage)) << help.output;
}

struct BadInput {
    const char* name;
    std::function<void(PlayCliTest&)> prepare;
    std::vector<std::string> args;
    int exitCode;
    // The whole output, or (with a trailing "...") its start, on one line.
    std::function<std::string(PlayCliTest&)> expected;
};

std::string text(const std::string& s) { return s; }

void renameData(PlayCliTest& t, const std::string& name);

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class PlayBadInputTest : public PlayCliTest, public ::testing::WithParamInterface<BadInput> {};

const BadInput badInputs[] = {
    {"NoBank", nullptr, {"none.fff", "out.wav", "-p", "1"}, 1,
     [](PlayCliTest&) { return text("fenwaro-play: cannot find the bank none.fff\n"); }},
    {"BankIsADirectory", [](PlayCliTest& t) { fs::create_directories(t.at("mods")); },
     {"mods", "out.wav", "-p", "1"}, 1,
     [](PlayCliTest&) { return text("fenwaro-play: mods is a directory, not a bank file\n"); }},
    {"SongIsADirectory", [](PlayCliTest& t) { fs::create_directories(t.at("songs")); },
     {"bank.fff", "out.wav", "--midi", "songs"}, 1,
     [](PlayCliTest&) { return text("fenwaro-play: songs is a directory, not a song file\n"); }},
    {"DamagedBank",
     [](PlayCliTest& t) {
         PlayCliTest& p = t;
         fs::resize_file(p.at("bank.fff"), fs::file_size(p.at("bank.fff")) - 3);
     },
     {"bank.fff", "out.wav", "-p", "1"}, 5,
     [](PlayCliTest&) { return text("fenwaro-play: bank.fff: the bank is damaged at offset 0: FFFF length ..."); }},
    {"MissingDat", [](PlayCliTest& t) { fs::remove(t.at("bank.dat")); },
     {"bank.fff", "out.wav", "-p", "1"}, 5,
     [](PlayCliTest& t) {
         const auto data = t.chunksWith("DATA").at(0);
         return "fenwaro-play: bank.fff: the bank is damaged at offset " + std::to_string(data.offset) +
                ": DATA names \"bank.dat\", which is not beside the bank\n";
     }},
    {"ShortDat",
     [](PlayCliTest& t) {
         PlayCliTest& p = t;
         const Bytes b = p.bank();
         const Chunk wave = p.chunksWith("WAVE").back();
         const std::uint32_t end = le32(b, wave.contentOffset() + 8) + le32(b, wave.contentOffset() + 4);  // 8-bit
         fs::resize_file(p.at("bank.dat"), end - 1);
     },
     {"bank.fff", "out.wav", "-p", "1"}, 5,
     [](PlayCliTest& t) {
         PlayCliTest& p = t;
         const Bytes b = p.bank();
         const Chunk wave = p.chunksWith("WAVE").back();
         const std::uint32_t start = le32(b, wave.contentOffset() + 8);
         const std::uint32_t end = start + le32(b, wave.contentOffset() + 4);
         return "fenwaro-play: bank.fff: the bank is damaged at offset " + std::to_string(wave.offset) + ": WAVE block " +
                std::to_string(start) + " to " + std::to_string(end) + " reaches past the end of bank.dat (" +
                std::to_string(end - 1) + " bytes)\n";
     }},
    {"DataNameUp", [](PlayCliTest& t) { renameData(t, "../x.dat"); }, {"sub/bank.fff", "out.wav", "-p", "1"}, 5,
     [](PlayCliTest& t) {
         return "fenwaro-play: sub/bank.fff: the bank is damaged at offset " +
                std::to_string(t.chunksWith("DATA").at(0).offset) +
                ": DATA name \"../x.dat\" is not a plain file name; no file is opened for it\n";
     }},
    {"DataNameInAFolder", [](PlayCliTest& t) { renameData(t, "d/ba.dat"); }, {"sub/bank.fff", "out.wav", "-p", "1"}, 5,
     [](PlayCliTest&) { return text("fenwaro-play: sub/bank.fff: the bank is damaged at offset ..."); }},
    {"DataNameDosFolder", [](PlayCliTest& t) { renameData(t, "d\\ba.dat"); }, {"sub/bank.fff", "out.wav", "-p", "1"}, 5,
     [](PlayCliTest&) { return text("fenwaro-play: sub/bank.fff: the bank is damaged at offset ..."); }},
    {"DataNameDrive", [](PlayCliTest& t) { renameData(t, "C:ba.dat"); }, {"sub/bank.fff", "out.wav", "-p", "1"}, 5,
     [](PlayCliTest&) { return text("fenwaro-play: sub/bank.fff: the bank is damaged at offset ..."); }},
    {"LackingProgram", nullptr, {"bank.fff", "out.wav", "-p", "7"}, 2,
     [](PlayCliTest&) { return text("fenwaro-play: bank.fff has no program 7; it has 1, 3\n"); }},
    {"LackingDrumKey", nullptr, {"bank.fff", "out.wav", "-p", "K40"}, 2,
     [](PlayCliTest&) { return text("fenwaro-play: bank.fff has no drum key 40 (Electric Snare); it has 1, 3\n"); }},
    {"DrumKeyTooHigh", nullptr, {"bank.fff", "out.wav", "-p", "K128"}, 3,
     [](PlayCliTest&) { return text("fenwaro-play: drum key 128 is outside 0 to 127\n"); }},
    {"KeyTooHigh", nullptr, {"bank.fff", "out.wav", "-p", "1", "-k", "60,128"}, 3,
     [](PlayCliTest&) { return text("fenwaro-play: key 128 is not a MIDI key: keys are 0 to 127\n"); }},
    {"KeyNegative", nullptr, {"bank.fff", "out.wav", "-p", "1", "--key", "-1"}, 3,
     [](PlayCliTest&) { return text("fenwaro-play: key -1 is not a MIDI key: keys are 0 to 127\n"); }},
    {"VelocityZero", nullptr, {"bank.fff", "out.wav", "-p", "1", "--velocity", "0"}, 3,
     [](PlayCliTest&) { return text("fenwaro-play: velocity 0 is outside 1 to 127\n"); }},
    {"VelocityTooHigh", nullptr, {"bank.fff", "out.wav", "-p", "1", "--velocity", "128"}, 3,
     [](PlayCliTest&) { return text("fenwaro-play: velocity 128 is outside 1 to 127\n"); }},
    {"GainTooHigh", nullptr, {"bank.fff", "out.wav", "-p", "1", "--gain", "300"}, 3,
     [](PlayCliTest&) { return text("fenwaro-play: --gain 300 is outside -120 to 120 dB\n"); }},
    {"NegativeHold", nullptr, {"bank.fff", "out.wav", "-p", "1", "-d", "-1"}, 3,
     [](PlayCliTest&) { return text("fenwaro-play: --hold -1 is not a time: seconds are 0 or more\n"); }},
    {"NotAMidiFile",
     [](PlayCliTest& t) { t.writeBytes("song.mid", Bytes{'h', 'e', 'l', 'l', 'o'}); },
     {"bank.fff", "out.wav", "-m", "song.mid"}, 2, [](PlayCliTest&) { return text("fenwaro-play: song.mid: ..."); }},
    {"MidiFileCutShort",
     [](PlayCliTest& t) {
         Bytes song = tempoSong();
         song.resize(song.size() - 20);
         t.writeBytes("cut.mid", song);
     },
     {"bank.fff", "out.wav", "-m", "cut.mid"}, 2, [](PlayCliTest&) { return text("fenwaro-play: cut.mid: ..."); }},
    {"NoMidiFile", nullptr, {"bank.fff", "out.wav", "-m", "none.mid"}, 1,
     [](PlayCliTest&) { return text("fenwaro-play: cannot find the song none.mid\n"); }},
    {"UnknownOption", nullptr, {"bank.fff", "out.wav", "-p", "1", "--loud"}, 3,
     [](PlayCliTest&) { return "fenwaro-play: unknown option --loud\n" + usage; }},
    {"MidiWithProgram", nullptr, {"bank.fff", "out.wav", "-m", "song.mid", "-p", "1"}, 3,
     [](PlayCliTest&) {
         return "fenwaro-play: --midi plays a song: --program, --key, --velocity and --hold do not go with it\n" + usage;
     }},
    {"MidiWithHold", nullptr, {"bank.fff", "out.wav", "--hold", "2", "--midi", "song.mid"}, 3,
     [](PlayCliTest&) {
         return "fenwaro-play: --midi plays a song: --program, --key, --velocity and --hold do not go with it\n" + usage;
     }},
    {"MissingValue", nullptr, {"bank.fff", "out.wav", "-p"}, 3,
     [](PlayCliTest&) { return "fenwaro-play: -p needs a value\n" + usage; }},
    {"NeitherProgramNorMidi", nullptr, {"bank.fff", "out.wav", "-k", "60"}, 3,
     [](PlayCliTest&) { return "fenwaro-play: --program or --midi is needed\n" + usage; }},
    {"KeyNotANumber", nullptr, {"bank.fff", "out.wav", "-p", "1", "-k", "sixty"}, 3,
     [](PlayCliTest&) { return "fenwaro-play: --key \"sixty\" is not a whole number\n" + usage; }},
    {"NoOutputFile", nullptr, {"bank.fff", "-p", "1"}, 3,
     [](PlayCliTest&) { return "fenwaro-play: a bank and an output file are needed\n" + usage; }},
};

// Moves the bank into sub/ and gives its DATA chunk another name of the
// same length; wherever that name could lead, a copy of the .dat file lies
// waiting, so that only a name the player never opens makes it fail.
void renameData(PlayCliTest& t, const std::string& name) {
    PlayCliTest& p = t;
    const Chunk data = p.chunksWith("DATA").at(0);
    Bytes b = p.bank();
    ASSERT_EQ(name.size(), 8u);
    std::copy(name.begin(), name.end(), b.begin() + static_cast<std::ptrdiff_t>(data.contentOffset() + 4));
    fs::create_directories(p.path() / "sub" / "d");
    xibuild::writeFile(p.at("sub/bank.fff"), b);
    for (const char* copy : {"x.dat", "sub/d/ba.dat", "sub/ba.dat", "sub/bank.dat"}) fs::copy_file(p.at("bank.dat"), p.at(copy));
}

TEST_P(PlayBadInputTest, SaysWhatIsWrongOnOneLine) {
    const BadInput& c = GetParam();
    makeBank();
    if (c.prepare) c.prepare(*this);
    const RunResult r = play(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    const std::string expected = c.expected(*this);
    if (expected.ends_with("...")) {
        const std::string start = expected.substr(0, expected.size() - 3);
        EXPECT_TRUE(r.output.starts_with(start)) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    } else {
        EXPECT_EQ(r.output, expected);
    }
    EXPECT_FALSE(fileExists(at("out.wav")));
}

INSTANTIATE_TEST_SUITE_P(Table, PlayBadInputTest, ::testing::ValuesIn(badInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
