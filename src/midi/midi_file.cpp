#include "midi/midi_file.h"

#include <algorithm>
#include <cstdio>

namespace fenwaro {

namespace {

constexpr std::uint32_t defaultMicrosPerQuarter = 500000;

std::string at(std::size_t offset) { return " at byte " + std::to_string(offset); }

std::string tracksText(unsigned count) { return std::to_string(count) + (count == 1 ? " track" : " tracks"); }

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

std::uint16_t bigEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

bool hasTag(std::span<const std::uint8_t> bytes, std::size_t offset, const char (&tag)[5]) {
    return std::equal(tag, tag + 4, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Times stay in ticks until every track is read, because in format 1 a tempo
// change in one track moves the events of all the others.
struct TickedMessage {
    std::uint64_t tick = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct TempoChange {
    std::uint64_t tick = 0;
    std::uint32_t microsPerQuarter = 0;
};

struct TickedSong {
    std::vector<TickedMessage> messages;
    std::vector<TempoChange> tempoChanges;
    std::uint64_t lastTick = 0;
};

// Reads the events of one MTrk chunk, [begin, end) of the file.
class TrackReader {
public:
    TrackReader(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end, unsigned number)
        : bytes_(bytes), at_(begin), end_(end), name_("track " + std::to_string(number)) {}

    void read(TickedSong& song) {
        std::uint64_t tick = 0;
        std::uint8_t runningStatus = 0;
        // A track whose data stops at its chunk's end without an end-of-track
        // event is taken as ended there; only an event cut in two is an error.
        while (at_ < end_) {
            event_ = at_;
            tick += number();
            song.lastTick = std::max(song.lastTick, tick);
            const std::size_t statusAt = at_;
            std::uint8_t status = byte();
            if (status < 0x80) {
                if (runningStatus == 0) throw Stop(exitUnsupportedInput, name_ + ": data byte without a status" + at(statusAt));
                status = runningStatus;
                --at_;
            }
            if (status < 0xF0) {
                runningStatus = status;
                TickedMessage m{tick, status, dataByte(), 0};
                const std::uint8_t kind = status & 0xF0;
                if (kind != 0xC0 && kind != 0xD0) m.data2 = dataByte();
                song.messages.push_back(m);
                continue;
            }
            // System exclusive and meta events end any running status.
            runningStatus = 0;
            if (status == 0xF0 || status == 0xF7) {
                skip(number());
            } else if (status == 0xFF) {
                const std::uint8_t type = byte();
                const std::uint32_t length = number();
                if (type == 0x2F) return;
                if (type == 0x51) {
                    if (length != 3) {
                        throw Stop(exitUnsupportedInput, name_ + ": a tempo event of " + std::to_string(length) + " bytes" +
                                            at(event_) + " (3 expected)");
                    }
                    std::uint32_t micros = 0;
                    for (int i = 0; i < 3; ++i) micros = micros << 8 | byte();
                    song.tempoChanges.push_back({tick, micros});
                } else {
                    skip(length);
                }
            } else {
                throw Stop(exitUnsupportedInput, name_ + ": status byte " + hex2(status) + " does not belong in a MIDI file" +
                                    at(statusAt));
            }
        }
    }

private:
    std::uint8_t byte() {
        if (at_ >= end_) {
            throw Stop(exitUnsupportedInput, name_ + " is cut short" + at(end_) + ", inside the event that starts" + at(event_));
        }
        return bytes_[at_++];
    }

    std::uint8_t dataByte() {
        const std::size_t offset = at_;
        const std::uint8_t value = byte();
        if (value >= 0x80) {
            throw Stop(exitUnsupportedInput, name_ + ": status byte " + hex2(value) + " where a data byte belongs" + at(offset));
        }
        return value;
    }

    // A variable-length number: seven bits a byte, most significant first,
    // the top bit set on every byte but the last.
    std::uint32_t number() {
        const std::size_t offset = at_;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = byte();
            value = value << 7 | (b & 0x7Fu);
            if ((b & 0x80) == 0) return value;
        }
        throw Stop(exitUnsupportedInput, name_ + ": a variable-length number longer than 4 bytes" + at(offset));
    }

    void skip(std::uint32_t count) {
        if (count > end_ - at_) {
            throw Stop(exitUnsupportedInput, name_ + " is cut short" + at(end_) + ", inside the event that starts" + at(event_));
        }
        at_ += count;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    std::size_t end_;
    std::size_t event_ = 0;
    std::string name_;
};

// Seconds from ticks, for ticks asked in rising order.
class Clock {
public:
    // Checks the header's division word (at byte 12) and starts at the default tempo.
    explicit Clock(std::uint16_t division) {
        if (division == 0) throw Stop(exitUnsupportedInput, "division 0" + at(12));
        if ((division & 0x8000) == 0) {
            followsTempo_ = true;
            scale_ = defaultMicrosPerQuarter;
            divisor_ = 1e6 * division;
            return;
        }
        // Frames a second and ticks a frame: a fixed rate whatever the tempo.
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const unsigned ticksPerFrame = division & 0xFFu;
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) {
            throw Stop(exitUnsupportedInput, "SMPTE division with " + std::to_string(framesPerSecond) + " frames per second" +
                                at(12) + " (24, 25, 29 or 30 expected)");
        }
        if (ticksPerFrame == 0) throw Stop(exitUnsupportedInput, "SMPTE division with 0 ticks per frame" + at(13));
        // 29 stands for 30-frame drop-frame time code, 29.97 frames a second.
        divisor_ = (framesPerSecond == 29 ? 29.97 : framesPerSecond) * ticksPerFrame;
    }

    void useTempoChanges(std::vector<TempoChange> changes) {
        if (!followsTempo_) return;
        changes_ = std::move(changes);
        // At equal ticks the change read last (the later track) wins.
        std::stable_sort(changes_.begin(), changes_.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    }

    double seconds(std::uint64_t tick) {
        while (next_ < changes_.size() && changes_[next_].tick <= tick) {
            const TempoChange& c = changes_[next_++];
            segmentSeconds_ += since(c.tick);
            segmentTick_ = c.tick;
            scale_ = c.microsPerQuarter;
        }
        return segmentSeconds_ + since(tick);
    }

private:
    // Multiplying before dividing keeps whole figures exact (480 ticks at 500000 us is 0.5 s).
    double since(std::uint64_t tick) const { return static_cast<double>(tick - segmentTick_) * scale_ / divisor_; }

    bool followsTempo_ = false;
    std::vector<TempoChange> changes_;
    std::size_t next_ = 0;
    std::uint64_t segmentTick_ = 0;
    double segmentSeconds_ = 0;
    double scale_ = 1;
    double divisor_ = 1;
};

// The MThd chunk: the format, the tracks it announces and the clock's division.
struct MidiHeader {
    std::uint16_t format = 0;
    std::uint16_t announced = 0;
    std::uint16_t division = 0;
    std::size_t firstChunk = 0;
};

MidiHeader readHeader(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size < 4 || !hasTag(bytes, 0, "MThd")) throw Stop(exitUnsupportedInput, "not a Standard MIDI File (no MThd header at byte 0)");
    if (size < 8) throw Stop(exitUnsupportedInput, "the file is cut short inside the MThd header" + at(size));
    const std::uint32_t headerLength = bigEndian32(bytes, 4);
    if (headerLength < 6) {
        throw Stop(exitUnsupportedInput, "the MThd header" + at(0) + " is " + std::to_string(headerLength) +
                            " bytes long; it needs at least 6");
    }
    if (headerLength > size - 8) throw Stop(exitUnsupportedInput, "the file is cut short inside the MThd header" + at(size));
    MidiHeader header;
    header.format = bigEndian16(bytes, 8);
    header.announced = bigEndian16(bytes, 10);
    if (header.format == 2) {
        throw Stop(exitUnsupportedInput, "format 2 (independent songs, one a track)" + at(8) +
                            " is not supported: save the song as format 0 or 1");
    }
    if (header.format > 2) throw Stop(exitUnsupportedInput, "unknown format " + std::to_string(header.format) + at(8) + " (0 or 1 expected)");
    header.division = bigEndian16(bytes, 12);
    header.firstChunk = 8 + std::size_t{headerLength};
    return header;
}

// Every complete MTrk chunk is read, as other players read them, whatever
// the header's count says. Up to that count the file must hold whole
// chunks; past it, bytes that do not make a whole chunk end the reading,
// as padding after the last track does. Gives the number of tracks read.
unsigned readTracks(std::span<const std::uint8_t> bytes, const MidiHeader& header, TickedSong& ticked) {
    const std::size_t size = bytes.size();
    unsigned tracksRead = 0;
    std::size_t chunk = header.firstChunk;
    while (chunk < size) {
        const bool promised = tracksRead < header.announced;
        if (size - chunk < 8) {
            if (!promised) break;
            throw Stop(exitUnsupportedInput, "the file is cut short inside a chunk header" + at(chunk));
        }
        const bool isTrack = hasTag(bytes, chunk, "MTrk");
        const std::uint32_t length = bigEndian32(bytes, chunk + 4);
        const std::size_t body = chunk + 8;
        if (length > size - body) {
            if (!promised && !isTrack) break;
            const std::string what = isTrack ? "track " + std::to_string(tracksRead + 1) : "a chunk of unknown type";
            throw Stop(exitUnsupportedInput, "the file is cut short inside " + what + at(size) + " (its chunk" + at(chunk) +
                                " says " + std::to_string(length) + " bytes)");
        }
        if (isTrack) TrackReader(bytes, body, body + length, ++tracksRead).read(ticked);
        chunk = body + length;
    }
    if (tracksRead == 0) {
        if (header.announced == 0) throw Stop(exitUnsupportedInput, "format " + std::to_string(header.format) + " with 0 tracks" + at(10));
        throw Stop(exitUnsupportedInput, "the file is cut short" + at(size) + ": it holds 0 of the " + std::to_string(header.announced) +
                            " tracks its header announces");
    }
    return tracksRead;
}

// What the tracks found say against the header: played all the same, with a warning.
std::vector<std::string> trackCountWarnings(const MidiHeader& header, unsigned tracksRead) {
    std::vector<std::string> warnings;
    if (tracksRead != header.announced) {
        warnings.push_back("the header announces " + tracksText(header.announced) + at(10) + ", but the file holds " +
                           tracksText(tracksRead) + (tracksRead == 1 ? ": it is played" : ": all " +
                           std::to_string(tracksRead) + " are played"));
    }
    if (header.format == 0 && tracksRead > 1) {
        warnings.push_back("format 0 holds one track, but this file holds " + std::to_string(tracksRead) +
                           ": they are played together, as in format 1");
    }
    return warnings;
}

}  // namespace

MidiSong readMidiFile(std::span<const std::uint8_t> bytes) {
    const MidiHeader header = readHeader(bytes);
    TickedSong ticked;
    const unsigned tracksRead = readTracks(bytes, header, ticked);

    MidiSong song;
    song.format = header.format;
    song.trackCount = tracksRead;
    song.warnings = trackCountWarnings(header, tracksRead);

    // File order is track by track, so a stable sort keeps it at equal ticks.
    std::stable_sort(ticked.messages.begin(), ticked.messages.end(),
                     [](const TickedMessage& a, const TickedMessage& b) { return a.tick < b.tick; });
    Clock clock(header.division);
    clock.useTempoChanges(std::move(ticked.tempoChanges));
    song.messages.reserve(ticked.messages.size());
    for (const TickedMessage& m : ticked.messages) {
        song.messages.push_back({clock.seconds(m.tick), m.status, m.data1, m.data2});
    }
    song.lengthSeconds = clock.seconds(ticked.lastTick);
    return song;
}

}  // namespace fenwaro
