#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_file.h"

using namespace fenwaro;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes chunk(const std::string& tag, const Bytes& body) {
    Bytes out(tag.begin(), tag.end());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(body.size() >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A 14-byte header, then one MTrk chunk per body: the first track body starts at byte 22.
Bytes smf(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks) {
    const auto count = static_cast<std::uint16_t>(tracks.size());
    Bytes file = chunk("MThd", {static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
                                static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count),
                                static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
    for (const Bytes& t : tracks) {
        const Bytes c = chunk("MTrk", t);
        file.insert(file.end(), c.begin(), c.end());
    }
    return file;
}

Bytes join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void expectMessages(const MidiSong& song, const std::vector<MidiMessage>& expected) {
    ASSERT_EQ(song.messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_NEAR(song.messages[i].seconds, expected[i].seconds, 1e-12);
        EXPECT_EQ(song.messages[i].status, expected[i].status);
        EXPECT_EQ(song.messages[i].data1, expected[i].data1);
        EXPECT_EQ(song.messages[i].data2, expected[i].data2);
    }
}

const Bytes endOfTrack = {0x00, 0xFF, 0x2F, 0x00};

// 480 ticks a quarter at 500000 us a quarter: 480 ticks are 0.5 s. From tick
// 960 (1.0 s) at 250000 us, tick 1440 is 1.25 s and tick 1920 is 1.5 s.
TEST(MidiFileTest, TempoChangeMovesLaterTicks) {
    const MidiSong song = readMidiFile(smf(0, 480, {{
        0x00, 0x90, 60, 100,                      // tick 0
        0x83, 0x60, 0x80, 60, 0,                  // tick 480
        0x83, 0x60, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90,  // tick 960: 250000 us
        0x00, 0x90, 62, 100,                      // tick 960
        0x83, 0x60, 0x80, 62, 0,                  // tick 1440
        0x83, 0x60, 0xFF, 0x2F, 0x00,             // tick 1920
    }}));
    EXPECT_EQ(song.format, 0);
    EXPECT_EQ(song.trackCount, 1);
    expectMessages(song, {{0.0, 0x90, 60, 100}, {0.5, 0x80, 60, 0}, {1.0, 0x90, 62, 100}, {1.25, 0x80, 62, 0}});
    EXPECT_DOUBLE_EQ(song.lengthSeconds, 1.5);
}

// 0x81 0x80 0x00 is 16384; at 16384 ticks a quarter and 500000 us that is
// 0.5 s. The longest number, 0xFF 0xFF 0xFF 0x7F, is 2^28 - 1 ticks:
// 8192 s less half a second / 16384.
TEST(MidiFileTest, VariableLengthNumbers) {
    const MidiSong song = readMidiFile(smf(0, 16384, {{
        0x81, 0x80, 0x00, 0x90, 60, 1,
        0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0,
    }}));
    expectMessages(song, {{0.5, 0x90, 60, 1}, {0.5 + 8192.0 - 1.0 / 32768, 0x80, 60, 0}});
    EXPECT_DOUBLE_EQ(song.lengthSeconds, 0.5 + 8192.0 - 1.0 / 32768);
}

// Frames a second times ticks a frame ticks make one second; a tempo event
// (1000000 us here) changes nothing.
TEST(MidiFileTest, SmpteDivisionIgnoresTempo) {
    struct Case {
        std::uint8_t framesByte;  // minus the frames a second
        std::uint8_t ticksPerFrame;
        Bytes oneSecond;          // the delta time of frames x ticks
    };
    const Case cases[] = {
        {0xE8, 10, {0x81, 0x70}},  // 24 x 10 = 240
        {0xE7, 40, {0x87, 0x68}},  // 25 x 40 = 1000
        {0xE3, 100, {0x97, 0x35}},  // 29.97 x 100 = 2997
        {0xE2, 1, {0x1E}},         // 30 x 1 = 30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.framesByte});
        const Bytes track = join({{0x00, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0x00, 0x90, 60, 100}, c.oneSecond,
                                  {0x80, 60, 0}, endOfTrack});
        const MidiSong song =
            readMidiFile(smf(0, static_cast<std::uint16_t>(c.framesByte << 8 | c.ticksPerFrame), {track}));
        expectMessages(song, {{0.0, 0x90, 60, 100}, {1.0, 0x80, 60, 0}});
        EXPECT_NEAR(song.lengthSeconds, 1.0, 1e-12);
    }
}

// The tempo track's change at tick 480 (0.5 s) to 250000 us puts tick 960 of
// the other tracks at 0.75 s; at equal times track 2 comes before track 3.
TEST(MidiFileTest, FormatOneTempoMapAppliesToEveryTrack) {
    const MidiSong song = readMidiFile(smf(1, 480, {
        {0x00, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90, 0x00, 0xFF, 0x2F, 0x00},
        {0x00, 0xC0, 5, 0x87, 0x40, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00},
        {0x00, 0xC1, 7, 0x87, 0x40, 0x91, 64, 90, 0x83, 0x60, 0x81, 64, 0, 0x00, 0xFF, 0x2F, 0x00},
    }));
    EXPECT_EQ(song.format, 1);
    EXPECT_EQ(song.trackCount, 3);
    expectMessages(song, {{0.0, 0xC0, 5, 0},
                          {0.0, 0xC1, 7, 0},
                          {0.75, 0x90, 60, 100},
                          {0.75, 0x91, 64, 90},
                          {1.0, 0x81, 64, 0}});
    EXPECT_DOUBLE_EQ(song.lengthSeconds, 1.0);
}

// Running status for two- and one-byte messages; a note-on of velocity 0
// stays a note-on; system exclusive (F0 and F7) is skipped and a status
// follows it. 96 ticks a quarter: 96 ticks are 0.5 s.
TEST(MidiFileTest, RunningStatusAndSystemExclusive) {
    const MidiSong song = readMidiFile(smf(0, 96, {{
        0x00, 0x90, 60, 100,
        0x60, 60, 0,                           // running 0x90, velocity 0
        0x00, 0xC3, 5,
        0x00, 6,                               // running 0xC3, one data byte
        0x00, 0xF0, 4, 0x7E, 0x7F, 0x09, 0xF7,
        0x60, 0xF7, 2, 0xF3, 0x01,
        0x00, 0xE2, 0x00, 0x40,
        0x00, 0x7F, 0x7F,                      // running 0xE2
        0x00, 0xD1, 0x40,
        0x00, 0x41,                            // running 0xD1, one data byte
        0x00, 0xFF, 0x2F, 0x00,
    }}));
    expectMessages(song, {{0.0, 0x90, 60, 100},
                          {0.5, 0x90, 60, 0},
                          {0.5, 0xC3, 5, 0},
                          {0.5, 0xC3, 6, 0},
                          {1.0, 0xE2, 0x00, 0x40},
                          {1.0, 0xE2, 0x7F, 0x7F},
                          {1.0, 0xD1, 0x40, 0},
                          {1.0, 0xD1, 0x41, 0}});
}

// Extra header bytes and chunks of unknown type are skipped; a track may end
// at its chunk's end without an end-of-track event; what follows an
// end-of-track event in its chunk, and bytes after the announced tracks that
// make no whole chunk, are not read.
TEST(MidiFileTest, HeaderExtrasUnknownChunksAndTrackEnds) {
    const Bytes file = join({chunk("MThd", {0, 1, 0, 2, 0, 96, 0xAA, 0xBB}), chunk("XFIH", {1, 2, 3}),
                             chunk("MTrk", {0x00, 0x90, 60, 100, 0x60, 60, 0}),
                             chunk("MTrk", {0x81, 0x40, 0xFF, 0x2F, 0x00, 60, 0x3C}), {'j', 'u', 'n', 'k'}});
    const MidiSong song = readMidiFile(file);
    expectMessages(song, {{0.0, 0x90, 60, 100}, {0.5, 0x90, 60, 0}});
    EXPECT_DOUBLE_EQ(song.lengthSeconds, 1.0);
}

// The MTrk chunks a file holds are played whatever its header's track count
// says, as common players play them; the count that disagrees, and a format 0
// file of several tracks, are warnings.
TEST(MidiFileTest, TheTracksThereArePlayedWithAWarning) {
    // 96 ticks a quarter at 120 beats a minute: 48 ticks are 0.25 s.
    const Bytes first = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes second = {0x30, 0x91, 64, 90, 0x00, 0xFF, 0x2F, 0x00};
    const std::vector<MidiMessage> both = {{0.0, 0x90, 60, 100}, {0.25, 0x91, 64, 90}, {0.5, 0x80, 60, 0}};
    auto announcing = [](Bytes file, std::uint16_t count) {
        file[10] = static_cast<std::uint8_t>(count >> 8);
        file[11] = static_cast<std::uint8_t>(count);
        return file;
    };
    const std::string formatZero = "format 0 holds one track, but this file holds 2: they are played together, as in format 1";
    struct Case {
        const char* name;
        Bytes file;
        std::vector<MidiMessage> messages;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"format 1 announcing 0", announcing(smf(1, 96, {first, second}), 0), both,
         {"the header announces 0 tracks at byte 10, but the file holds 2 tracks: all 2 are played"}},
        {"format 1 announcing 1", announcing(smf(1, 96, {first, second}), 1), both,
         {"the header announces 1 track at byte 10, but the file holds 2 tracks: all 2 are played"}},
        {"format 1 announcing 3", announcing(smf(1, 96, {first, second}), 3), both,
         {"the header announces 3 tracks at byte 10, but the file holds 2 tracks: all 2 are played"}},
        {"format 1 announcing 2 of 1", announcing(smf(1, 96, {first}), 2), {both[0], both[2]},
         {"the header announces 2 tracks at byte 10, but the file holds 1 track: it is played"}},
        {"format 0 of 2 tracks", smf(0, 96, {first, second}), both, {formatZero}},
        {"format 0 announcing 1 of 2", announcing(smf(0, 96, {first, second}), 1), both,
         {"the header announces 1 track at byte 10, but the file holds 2 tracks: all 2 are played", formatZero}},
        {"format 1 as announced", smf(1, 96, {first, second}), both, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MidiSong song = readMidiFile(c.file);
        expectMessages(song, c.messages);
        EXPECT_EQ(song.trackCount, c.messages.size() == 3 ? 2u : 1u);
        EXPECT_EQ(song.warnings, c.warnings);
        EXPECT_DOUBLE_EQ(song.lengthSeconds, 0.5);
    }
}

TEST(MidiFileTest, ErrorsSayWhere) {
    const Bytes header = chunk("MThd", {0, 1, 0, 2, 1, 0xE0});  // format 1, two tracks
    const Bytes endedTrack = chunk("MTrk", endOfTrack);          // bytes 14..25
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    const Case cases[] = {
        {"empty", {}, "not a Standard MIDI File (no MThd header at byte 0)"},
        {"not MThd", chunk("RIFF", {0, 0, 0, 1, 0, 96}), "not a Standard MIDI File (no MThd header at byte 0)"},
        {"header cut", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "the file is cut short inside the MThd header at byte 10"},
        {"header short", chunk("MThd", {0, 0, 0, 1, 0}), "the MThd header at byte 0 is 5 bytes long; it needs at least 6"},
        {"format 2", smf(2, 96, {endOfTrack}),
         "format 2 (independent songs, one a track) at byte 8 is not supported: save the song as format 0 or 1"},
        {"format 3", smf(3, 96, {endOfTrack}), "unknown format 3 at byte 8 (0 or 1 expected)"},
        {"no tracks", smf(1, 96, {}), "format 1 with 0 tracks at byte 10"},
        {"division 0", smf(0, 0, {endOfTrack}), "division 0 at byte 12"},
        {"23 frames", smf(0, 0xE901, {endOfTrack}),
         "SMPTE division with 23 frames per second at byte 12 (24, 25, 29 or 30 expected)"},
        {"0 ticks a frame", smf(0, 0xE700, {endOfTrack}), "SMPTE division with 0 ticks per frame at byte 13"},
        {"track past the end", join({header, {'M', 'T', 'r', 'k', 0, 0, 0, 100, 0, 0xFF, 0x2F, 0}}),
         "the file is cut short inside track 1 at byte 26 (its chunk at byte 14 says 100 bytes)"},
        {"unknown chunk past the end", join({header, {'X', 'Y', 'Z', 'W', 0, 0, 0, 50, 1, 2}}),
         "the file is cut short inside a chunk of unknown type at byte 24 (its chunk at byte 14 says 50 bytes)"},
        {"no track at all", header, "the file is cut short at byte 14: it holds 0 of the 2 tracks its header announces"},
        // A track beyond the header's count is read too, and may not be cut either.
        {"third track past the end", join({header, endedTrack, endedTrack, {'M', 'T', 'r', 'k', 0, 0, 0, 9, 0}}),
         "the file is cut short inside track 3 at byte 47 (its chunk at byte 38 says 9 bytes)"},
        {"chunk header cut", join({header, endedTrack, {'M', 'T', 'r'}}),
         "the file is cut short inside a chunk header at byte 26"},
        {"event cut", smf(0, 96, {{0x00, 0x90, 60}}), "track 1 is cut short at byte 25, inside the event that starts at byte 22"},
        {"system exclusive past the chunk", join({header, chunk("MTrk", {0x00, 0xF0, 5, 1, 2}), endedTrack}),
         "track 1 is cut short at byte 27, inside the event that starts at byte 22"},
        {"five-byte number", smf(0, 96, {{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}}),
         "track 1: a variable-length number longer than 4 bytes at byte 24"},
        {"no status", smf(0, 96, {{0x00, 60, 100}}), "track 1: data byte without a status at byte 23"},
        {"meta ends running status", smf(0, 96, {{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 1, 'x', 0x00, 62, 100}}),
         "track 1: data byte without a status at byte 32"},
        {"system exclusive ends running status", smf(0, 96, {{0x00, 0x90, 60, 100, 0x00, 0xF0, 1, 0xF7, 0x00, 62, 100}}),
         "track 1: data byte without a status at byte 31"},
        {"status as data", smf(0, 96, {{0x00, 0x90, 60, 0x90}}),
         "track 1: status byte 0x90 where a data byte belongs at byte 25"},
        {"system common", smf(0, 96, {{0x00, 0xF1, 0x00}}), "track 1: status byte 0xF1 does not belong in a MIDI file at byte 23"},
        {"short tempo", smf(0, 96, {{0x00, 0xFF, 0x51, 2, 0x07, 0xA1}}),
         "track 1: a tempo event of 2 bytes at byte 22 (3 expected)"},
        {"second track", smf(1, 96, {endOfTrack, {0x00, 60}}), "track 2: data byte without a status at byte 35"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)readMidiFile(c.file);
            ADD_FAILURE() << "read without an error";
        } catch (const Stop& e) {
            EXPECT_EQ(e.exitCode(), 2);
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

}  // namespace
