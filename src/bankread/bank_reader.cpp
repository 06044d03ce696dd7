/*
 * Parses a bank's bytes into a tree of chunks and collects what is wrong with it, reading on past
 * a fault where it can. Reader first walks sections, programs and their records recursively,
 * decoding as it goes, and then checks the finished tree for references, counts, key ranges and
 * ".dat" files. Both passes add to one problem list, which is sorted by file offset at the end.
 * The free functions below work on the resulting tree: they list its programs with their envelopes
 * and data resolved, and add up the sample memory it needs.
 */
#include "bankread/bank_reader.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/little_endian.h"
#include "host/paths.h"
#include "host/stop.h"
#include "host/text.h"
#include "midi/general_midi.h"

namespace fenwaro {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Severity = BankProblem::Severity;
using Kind = BankProblem::Kind;

constexpr std::size_t headerBytes = 8;  // a chunk's id and length field

std::string idText(std::uint16_t code, std::uint16_t instrument) { return hex4(code) + "/" + hex4(instrument); }

// "program 5", or "drum key 36 (Bass Drum 1)" for the program 128 + 36.
std::string programText(std::uint16_t instrumentCode) {
    // The low byte counts programs from 0 while the text counts from 1, so 4 is shown as "program
    // 5".
    const int program = instrumentCode & 0xFF;
    return program >= 128 ? drumKeyText(program - 128) : "program " + std::to_string(program + 1);
}

std::string plural(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The three levels of the layout: sections at the top, their records, and
// the records inside a program.
enum class Level { top, section, program };

// Ids are compared exactly, in upper case, and an id unknown at a level is out of place there.
bool belongsIn(Level level, const std::string& id) {
    switch (level) {
        case Level::top: return id == "FFFF";
        case Level::section: return id == "CPRT" || id == "DATA" || id == "ENVP" || id == "PROG";
        case Level::program: return id == "PTCH" || id == "LAYR" || id == "WAVE";
    }
    return false;
}

// An interrupted section or program has no length to end it; the first chunk
// that belongs further out does.
bool endsInterrupted(Level level, const std::string& id) {
    // The level is that of the chunks being read, not of their parent. Inside a section only FFFF
    // ends it; inside a program so do CPRT, DATA, ENVP and PROG. An unknown id ends nothing and is
    // reported as out of place instead.
    if (level == Level::section) return belongsIn(Level::top, id);
    if (level == Level::program) return belongsIn(Level::top, id) || belongsIn(Level::section, id);
    return false;
}

const char* placeRule(Level level) {
    switch (level) {
        case Level::top: return " at the top level: a bank file holds only FFFF sections";
        case Level::section: return " in a bank section: a section holds only CPRT, DATA, ENVP and PROG chunks";
        case Level::program: return " in a PROG: a program holds only PTCH, LAYR and WAVE chunks";
    }
    return "";
}

// The content ends before the chunk did: what it lacks is reported once, as its length.
bool cutShort(const BankChunk& c) { return c.interrupted || c.overruns; }

// The chunk, or one inside it, was cut short: what it lacks at its end was lost to the cut.
bool lostToCut(const BankChunk& c) {
    // Looks one level down only. A chunk clamped to its parent's end suggests that the parent lost
    // its tail too, even if the parent's own length looks right.
    return cutShort(c) || std::any_of(c.children.begin(), c.children.end(), [](const BankChunk& child) { return cutShort(child); });
}

bool sameId(const RecordId& a, std::uint16_t code, std::uint16_t instrument) {
    return a.recordCode == code && a.instrumentCode == instrument;
}

// Reads one bank. It keeps references to the file system, the bytes and the options, so these must
// outlive it, and read() moves the problem list out, so a Reader serves for a single call.
class Reader {
public:
    Reader(FileSystem& files, const Bytes& bytes, const BankReadOptions& options)
        : files_(files), bytes_(bytes), options_(options) {}

    BankContents read() {
        BankContents contents;
        contents.fileSize = bytes_.size();
        // The whole tree is built before check() runs, since a program may refer to an ENVP or
        // DATA chunk that comes later in its section.
        readChunks(nullptr, 0, bytes_.size(), Level::top, contents.chunks);
        // An empty file is no bank at all: nothing in it would play, and no
        // reader would take it. (Bytes other than an FFFF section at the top
        // are found as such.)
        if (problems_.empty() &&
            std::none_of(contents.chunks.begin(), contents.chunks.end(), [](const BankChunk& c) { return c.id == "FFFF"; }))
            problem(0, bytes_.empty() ? "the file is empty: a bank holds at least one FFFF section"
                                      : "the file holds no FFFF section: it is not a bank",
                    Kind::notABank);
        check(contents);
        contents.problems = std::move(problems_);
        // The walk and the checks find problems in different orders; sorting merges them. Being
        // stable, it keeps problems at the same offset in the order they were found.
        std::stable_sort(contents.problems.begin(), contents.problems.end(),
                         [](const BankProblem& a, const BankProblem& b) { return a.offset < b.offset; });
        return contents;
    }

private:
    void problem(std::size_t offset, std::string message, Kind kind = Kind::structure) {
        problems_.push_back({offset, std::move(message), Severity::damage, kind, {}});
    }
    void warning(std::size_t offset, std::string message, Kind kind) {
        problems_.push_back({offset, std::move(message), Severity::warning, kind, {}});
    }

    // Reads the chunks from begin to end into out; returns where the walk
    // stopped: end, or for an interrupted parent the first chunk that ends it.
    std::size_t readChunks(const BankChunk* parent, std::size_t begin, std::size_t end, Level level,
                           std::vector<BankChunk>& out) {
        // At the top level there is no parent, so nothing can end that walk early.
        const bool parentInterrupted = parent && parent->interrupted;
        std::size_t at = begin;
        while (at < end) {
            if (end - at < headerBytes) {
                // A header cut short in a chunk cut short is part of that chunk's fault.
                if (!(parent && cutShort(*parent))) problem(at, std::to_string(end - at) + " bytes left over, too few for a chunk header");
                return end;
            }
            std::string id(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(at + 4));
            // Tested before the chunk is taken, so that the caller can end its own chunk here and
            // the level further out reads this one. With a real length the parent's end is known,
            // and the same id is reported as out of place instead.
            if (parentInterrupted && endsInterrupted(level, id)) return at;
            BankChunk c;
            c.id = std::move(id);
            c.offset = at;
            c.length = loadLittleEndian<std::uint32_t>(bytes_.data() + at + 4);
            c.outOfPlace = !belongsIn(level, c.id);
            // Cannot go below zero, as a full header was found to fit above.
            const std::size_t room = end - at - headerBytes;
            // A length of 0 marks a known chunk that was never closed. Its end is first taken to
            // be that of its parent; decode() pulls it in for FFFF and PROG, whose children show
            // where they stop. Other kinds keep the parent's end, so nothing is read after them. A
            // misplaced chunk of length 0 is merely an empty one.
            if (c.length == 0 && !c.outOfPlace) {
                c.interrupted = true;
                c.contentEnd = end;
            } else {
                if (c.length > room) {
                    c.overruns = true;
                    // With 60 bytes of room, a length of 100 is reported as overrunning by 40.
                    problem(at, printable(c.id) + " length " + std::to_string(c.length) + " overruns its parent by " +
                                    std::to_string(c.length - room) + " bytes");
                }
                // The end is clamped to the parent's, which keeps later reads by contentEnd inside
                // the file's bytes.
                c.contentEnd = at + headerBytes + std::min<std::size_t>(c.length, room);
            }
            if (c.outOfPlace) {
                // A misplaced chunk is kept in the tree but not decoded, so it has no record and
                // no children, and the later checks pass it by.
                problem(at, printable(c.id) + placeRule(level), Kind::outOfPlace);
            } else {
                decode(c);
            }
            // Must come after decode(), which may still move contentEnd.
            if (c.interrupted) reportInterrupted(c, end);
            // For an interrupted chunk this is the header that ended it, so the walk goes on with
            // that chunk.
            at = c.contentEnd;
            out.push_back(std::move(c));
        }
        return end;
    }

    // The walk stops before limit only at a chunk whose full header is present, so the four id
    // bytes at contentEnd can be read.
    void reportInterrupted(const BankChunk& c, std::size_t limit) {
        std::string where;
        if (c.contentEnd < limit) {
            where = "the next " + printable(std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(c.contentEnd),
                                                        bytes_.begin() + static_cast<std::ptrdiff_t>(c.contentEnd + 4)));
        } else {
            where = c.contentEnd == bytes_.size() ? "the end of the file" : "the end of its parent";
        }
        problem(c.offset,
                c.id + " length 0: interrupted, a conversion stopped while it was open; read up to " + where + " @" +
                    std::to_string(c.contentEnd),
                Kind::interrupted);
    }

    // Decodes a record that lies wholly before contentEnd, or returns nothing. A record missing
    // from a chunk cut short is not reported again, since the cut already has its own problem.
    template <class Record>
    std::optional<Record> recordAt(const BankChunk& c, std::size_t at) {
        if (at + Record::byteSize > c.contentEnd) {
            if (!cutShort(c)) problem(c.offset, c.id + " is too short for its record");
            return std::nullopt;
        }
        return decodeRecord<Record>(bytes_.data() + at);
    }

    // A text ends at its zero byte, which must lie inside the chunk.
    std::string textAt(const BankChunk& c, std::size_t at, const char* what) {
        std::string text;
        while (at < c.contentEnd && bytes_[at] != 0) text += static_cast<char>(bytes_[at++]);
        // Reaching the end means that no zero byte was found; this includes a chunk with no byte
        // left for the text.
        if (at == c.contentEnd && !cutShort(c)) problem(c.offset, c.id + " " + what + " is not ended by a zero byte");
        return text;
    }

    // Fills the one field that fits the chunk's id, and recurses through readChunks for FFFF and
    // PROG. Fields left empty tell the later checks that there is nothing to examine.
    void decode(BankChunk& c) {
        const std::size_t content = c.contentOffset();
        if (c.id == "FFFF") {
            // For an interrupted section contentEnd is still only the furthest possible end; the
            // walk returns the real one.
            const std::size_t stop = readChunks(&c, content, c.contentEnd, Level::section, c.children);
            if (c.interrupted) c.contentEnd = stop;
        } else if (c.id == "CPRT") {
            c.text = textAt(c, content, "text");
        } else if (c.id == "DATA") {
            c.dataId = recordAt<RecordId>(c, content);
            if (c.dataId) {
                c.text = textAt(c, content + RecordId::byteSize, "name");
                // A name cut short might happen to be that of another file, so it is not looked
                // up.
                if (options_.openDatFiles && !cutShort(c)) {
                    // A file that cannot be examined is a finding, and the check goes on.
                    try {
                        if (auto path = datFilePath(files_, c, options_.datDirectory))
                            c.datFileSize = regularFileSize(files_, *path, c.text);
                    } catch (const Stop& failure) {
                        // Kept on the chunk for now; checkSection turns it into a problem.
                        c.datFileFailure = failure.message();
                    }
                }
            }
        } else if (c.id == "PROG") {
            c.program = recordAt<ProgramHeader>(c, content);
            if (c.program) {
                // Children begin after the program's own header record. Without a complete header
                // they are not read at all.
                const std::size_t stop = readChunks(&c, content + ProgramHeader::byteSize, c.contentEnd, Level::program,
                                                    c.children);
                if (c.interrupted) c.contentEnd = stop;
            }
        } else if (c.id == "PTCH") {
            c.patch = recordAt<PatchRecord>(c, content);
        } else if (c.id == "LAYR") {
            c.layer = recordAt<LayerRecord>(c, content);
        } else if (c.id == "WAVE") {
            c.wave = recordAt<WaveRecord>(c, content);
        } else if (c.id == "ENVP") {
            decodeEnvelopes(c);
        }
    }

    // One head, then records while the chunk has bytes for them; the head's
    // count says how many there should be.
    void decodeEnvelopes(BankChunk& c) {
        c.envelopeHead = recordAt<EnvelopeHead>(c, c.contentOffset());
        if (!c.envelopeHead) return;
        std::size_t at = c.contentOffset() + EnvelopeHead::byteSize;
        while (at + EnvelopeBody::byteSize <= c.contentEnd) {
            EnvelopeRecord e;
            // The chunk has one head for all its records, so each record gets a copy.
            e.head = *c.envelopeHead;
            e.body = decodeRecord<EnvelopeBody>(bytes_.data() + at);
            at += EnvelopeBody::byteSize;
            // Attack and release points are stored as one run, attack first. The sum is made in
            // size_t so that two large counts cannot wrap.
            std::size_t points = std::size_t{e.body.attackPointCount} + e.body.releasePointCount;
            // Whole points that still fit: 10 points claimed with room for 6 gives a record of 6.
            const std::size_t room = (c.contentEnd - at) / EnvelopePoint::byteSize;
            const bool cut = points > room;
            if (cut) {
                if (!cutShort(c))
                    problem(c.offset, "ENVP record holds " + std::to_string(points) +
                                          " points, more than the chunk has room for");
                points = room;
            }
            for (std::size_t i = 0; i < points; ++i, at += EnvelopePoint::byteSize)
                e.points.push_back(decodeRecord<EnvelopePoint>(bytes_.data() + at));
            c.envelopes.push_back(std::move(e));
            if (cut) {
                // After a point list that does not fit, the place of the next record is unknown.
                // Moving to the end stops the loop and keeps the remaining bytes from being
                // reported a second time.
                at = c.contentEnd;
                break;
            }
        }
        // Comes before the return below, so the points that were read are examined even in a chunk
        // cut short; the counts are not.
        checkJumps(c);
        if (cutShort(c)) return;
        if (at < c.contentEnd)
            problem(c.offset, "ENVP has " + plural(c.contentEnd - at, "byte") + " after its records, too few for another");
        const std::size_t count = c.envelopeHead->envelopeCount;
        const std::size_t held = c.envelopes.size();
        if (count == held) return;
        const std::string what = "ENVP envelopeCount " + std::to_string(count) + " but the chunk holds " + plural(held, "record");
        // One record with a count of 4 is the old form and only a warning. One record with a count
        // of 0, or two records with a count of 3, is damage.
        if (held == 1 && count > 1) {
            warning(c.offset,
                    what + " (older banks wrote the key range count there): strict readers refuse such banks; "
                           "fenwaro-dump --fix-envelope-count " + options_.bankName + " sets it to 1",
                    Kind::oldEnvelopeCount);
        } else {
            problem(c.offset, what, Kind::envelopeCount);
        }
    }

    // Rate 0 makes a point's level arrive at once; between two levels that is
    // a jump, which is how banks made before wrote fades slower than the slowest rate.
    void checkJumps(const BankChunk& c) {
        for (std::size_t r = 0; r < c.envelopes.size(); ++r) {
            const EnvelopeRecord& e = c.envelopes[r];
            // Starts at 0 for each record and carries over from the last attack point to the first
            // release point. A first point with level 100 and rate 0 is thus a jump, while a rate
            // of 0 that repeats the level before it is not.
            std::uint16_t level = 0;  // where every envelope starts
            for (std::size_t p = 0; p < e.points.size(); ++p) {
                const EnvelopePoint& point = e.points[p];
                if (point.rate == 0 && point.level != level) {
                    const std::string record = c.envelopes.size() > 1 ? "record " + std::to_string(r + 1) + " " : "";
                    // Records are numbered from 1 and points from 0, and the record is named only
                    // when there are several.
                    warning(c.offset,
                            "ENVP " + record + "point " + std::to_string(p) +
                                (p < e.body.attackPointCount ? " (attack)" : " (release)") + " jumps from level " +
                                std::to_string(level) + " to " + std::to_string(point.level) +
                                " at rate 0: older banks wrote fades slower than rate " + std::to_string(slowestRate) +
                                " this way",
                            Kind::slowFadeAsJump);
                }
                level = point.level;
            }
        }
    }

    void check(const BankContents& contents) {
        // Shared by all sections, so a program repeated in another section is found too. The
        // pointers lead into contents, which does not change during the check.
        std::map<std::uint16_t, const BankChunk*> programs;  // instrumentCode -> its first PROG
        for (const BankChunk& section : contents.chunks) {
            if (section.outOfPlace) continue;
            checkSection(section, programs);
        }
    }

    // Checks the opening chunks, then the DATA names, then the programs. The steps are
    // independent, so a fault in one does not keep the others from running.
    void checkSection(const BankChunk& section, std::map<std::uint16_t, const BankChunk*>& programs) {
        const std::vector<BankChunk>& children = section.children;
        // A section cut short may have lost its DATA chunk to the cut.
        if (!(lostToCut(section) && children.size() < 2))
            checkLeadingChunks(section, "FFFF section", "CPRT", "DATA");

        for (const BankChunk& data : children) {
            if (!data.dataId || cutShort(data)) continue;  // a name cut short names no file
            // The order of these tests matters: a name that is not plain was never looked up, so
            // it must not be reported as missing, and a failed look-up is not the same as a file
            // that is absent.
            if (!isPlainFileName(data.text)) {
                problem(data.offset, "DATA name \"" + printable(data.text) + "\" is not a plain file name; no file is opened for it",
                        Kind::datName);
            } else if (!data.datFileFailure.empty()) {
                std::string reason = data.datFileFailure;
                // The prefix is dropped where the text is put inside a longer sentence; the
                // failure field below keeps the message whole.
                if (reason.starts_with("ERROR: ")) reason.erase(0, 7);
                problem(data.offset, "DATA names \"" + printable(data.text) + "\", which cannot be examined: " + reason,
                        Kind::unreadable);
                // Relies on problem() having just appended the entry, so nothing may be reported
                // in between.
                problems_.back().failure = data.datFileFailure;
            } else if (options_.openDatFiles && !data.datFileSize) {
                // Without openDatFiles an empty size means only that nobody looked, so it is no
                // finding.
                problem(data.offset, "DATA names \"" + printable(data.text) + "\", which is not beside the bank", Kind::datFile);
            }
        }
        for (const BankChunk& c : children) {
            if (!c.program) continue;
            // emplace leaves an existing entry alone, so a third program with the same code is
            // still compared with the first. Repeats are checked like the rest.
            auto [first, isNew] = programs.emplace(c.program->instrumentCode, &c);
            if (!isNew) {
                const std::uint16_t code = c.program->instrumentCode;
                const std::string earlier = "PROG @" + std::to_string(first->second->offset);
                warning(c.offset,
                        "PROG instrumentCode 0x" + hex4(code) + " (MIDI bank " + std::to_string(midiBankOf(code)) +
                            ", " + programText(code) + ") repeats that of " + earlier +
                            ": a reader takes the first in the file, " + earlier,
                        Kind::duplicateProgram);
            }
            checkProgram(section, c);
        }
    }

    // Wants the two given ids first and in that order; what follows them is not looked at. A
    // failure gives one problem at the parent's offset.
    void checkLeadingChunks(const BankChunk& parent, const std::string& what, const char* first, const char* second) {
        const std::vector<BankChunk>& children = parent.children;
        if (children.size() >= 2 && children[0].id == first && children[1].id == second) return;
        const std::string wanted = std::string(first) + " and " + second;
        std::string message;
        if (children.empty()) {
            message = what + " is empty, without " + wanted;
        } else if (children.size() == 1) {
            message = what + " holds only " + printable(children[0].id) + ", not " + wanted;
        } else {
            message = what + " starts with " + printable(children[0].id) + " and " + printable(children[1].id) +
                      ", not " + wanted;
        }
        problem(parent.offset, message, Kind::sectionStart);
    }

    void checkProgram(const BankChunk& section, const BankChunk& program) {
        if (!(lostToCut(program) && program.children.size() < 2)) checkLeadingChunks(program, "PROG", "PTCH", "LAYR");
        const BankChunk* layer = nullptr;
        // Counts the waves since the latest LAYR, while the list below gathers those of the whole
        // program for the key check.
        std::size_t wavesAfterLayer = 0;
        std::vector<const BankChunk*> waves;
        for (const BankChunk& c : program.children) {
            if (c.layer) {
                layer = &c;
                // A second LAYR starts the count afresh, and only the last one's wave count is
                // compared.
                wavesAfterLayer = 0;
                if (!envelopeOf(section, *c.layer))
                    problem(c.offset,
                            "LAYR envelopeRef " + idText(c.layer->envelopeRefCode, c.layer->envelopeRefInstrument) +
                                " names no ENVP record of its section",
                            Kind::reference);
            }
            if (!c.wave) continue;
            ++wavesAfterLayer;
            waves.push_back(&c);
            checkWaveData(section, c);
        }
        // What a program cut short lacks at its end is reported as its length.
        if (lostToCut(program)) return;
        // A layer that says 5 with 4 WAVE chunks after it is reported. Waves placed before the
        // layer do not count towards it.
        if (layer && layer->layer->waveCount != wavesAfterLayer)
            problem(layer->offset,
                    "LAYR wave count " + std::to_string(layer->layer->waveCount) + " but " +
                        std::to_string(wavesAfterLayer) + " WAVE chunks follow it",
                    Kind::waveCount);
        checkKeyRanges(waves);
    }

    // The wave's DATA chunk is in its section, and its block within the ".dat" file.
    void checkWaveData(const BankChunk& section, const BankChunk& c) {
        const WaveRecord& w = *c.wave;
        const BankChunk* data = dataOf(section, w);
        if (!data) {
            problem(c.offset, "WAVE dataRef " + idText(w.dataRefCode, w.dataRefInstrument) + " names no DATA chunk of its section",
                    Kind::reference);
        } else if (data->datFileSize) {
            const std::int64_t bytes = blockBytesOf(w);
            // Added in 64 bits, so a start near the 32-bit limit does not wrap. The end is
            // exclusive: a block at 1000 of 500 bytes just fits a file of 1500.
            const std::int64_t end = std::int64_t{w.dataStart} + bytes;
            if (w.dataStart < 0 || bytes < 0 || end > *data->datFileSize)
                problem(c.offset,
                        "WAVE block " + std::to_string(w.dataStart) + " to " + std::to_string(end) + " reaches past the end of " +
                            printable(data->text) + " (" + std::to_string(*data->datFileSize) + " bytes)",
                        Kind::datFile);
        }
    }

    // A program's waves cover keys 0 to 255 in order, each key once.
    void checkKeyRanges(const std::vector<const BankChunk*>& waves) {
        if (waves.empty()) return;
        // The first key not yet covered. Waves 0 to 59 and 62 to 255 leave keys 60 to 61 without
        // one; 0 to 59 and 50 to 255 share keys 50 to 59.
        int nextKey = 0;
        for (const BankChunk* c : waves) {
            const WaveRecord& w = *c->wave;
            if (w.lowKey > nextKey)
                problem(c->offset, "keys " + std::to_string(nextKey) + " to " + std::to_string(w.lowKey - 1) + " have no wave",
                        Kind::keyRanges);
            if (w.lowKey < nextKey)
                problem(c->offset,
                        "keys " + std::to_string(w.lowKey) + " to " + std::to_string(nextKey - 1) + " belong to two waves",
                        Kind::keyRanges);
            if (w.highKey < w.lowKey)
                problem(c->offset, "WAVE key range " + std::to_string(w.lowKey) + " to " + std::to_string(w.highKey) + " is empty",
                        Kind::keyRanges);
            // The maximum keeps a wave that lies inside an earlier one from moving the mark back,
            // which would report keys as missing that are covered. As an int it can reach 256,
            // meaning that the last key is covered.
            nextKey = std::max(nextKey, w.highKey + 1);
        }
        if (nextKey <= 255) problem(waves.back()->offset, "keys " + std::to_string(nextKey) + " to 255 have no wave", Kind::keyRanges);
    }

public:
    // The first ENVP of the section whose head matches both parts of the reference, or null.
    // Static, so that programsOf can resolve references without a Reader.
    static const BankChunk* envelopeOf(const BankChunk& section, const LayerRecord& layer) {
        for (const BankChunk& c : section.children) {
            if (c.envelopeHead && c.envelopeHead->recordCode == layer.envelopeRefCode &&
                c.envelopeHead->instrumentCode == layer.envelopeRefInstrument)
                return &c;
        }
        return nullptr;
    }
    // Finds the section's first DATA chunk with both ids of the wave's reference; a DATA chunk
    // without a complete id is passed over.
    static const BankChunk* dataOf(const BankChunk& section, const WaveRecord& wave) {
        for (const BankChunk& c : section.children) {
            if (c.dataId && sameId(*c.dataId, wave.dataRefCode, wave.dataRefInstrument)) return &c;
        }
        return nullptr;
    }

private:
    FileSystem& files_;
    const Bytes& bytes_;
    const BankReadOptions& options_;
    std::vector<BankProblem> problems_;
};

std::size_t countOf(const BankContents& contents, Severity severity) {
    return static_cast<std::size_t>(std::count_if(contents.problems.begin(), contents.problems.end(),
                                                  [&](const BankProblem& p) { return p.severity == severity; }));
}

}  // namespace

std::size_t BankContents::damageCount() const { return countOf(*this, Severity::damage); }
std::size_t BankContents::warningCount() const { return countOf(*this, Severity::warning); }

// The first by file offset, as the problems were sorted when read. The pointer leads into this
// object's list and is null if there is none.
const BankProblem* BankContents::firstUnreadable() const {
    for (const BankProblem& p : problems)
        if (p.kind == Kind::unreadable) return &p;
    return nullptr;
}

std::size_t BankContents::unreadableCount() const {
    return static_cast<std::size_t>(
        std::count_if(problems.begin(), problems.end(), [](const BankProblem& p) { return p.kind == Kind::unreadable; }));
}

BankContents readBank(FileSystem& files, const std::vector<std::uint8_t>& bytes, const BankReadOptions& options) {
    return Reader(files, bytes, options).read();
}

// Reads with the default options apart from the directory.
BankContents readBank(FileSystem& files, const std::vector<std::uint8_t>& bytes, const std::string& datDirectory) {
    BankReadOptions options;
    options.datDirectory = datDirectory;
    return readBank(files, bytes, options);
}

bool isPlainFileName(const std::string& name) {
    // A name of dots alone would mean a directory, and an empty one no file at all; "..dat" has
    // other characters and passes.
    if (name.find_first_not_of('.') == std::string::npos) return false;  // empty, ".", ".." and the like
    // Separators and the drive colon are refused so that the name cannot lead out of the bank's
    // directory: "x/a.dat" fails. Bytes from 0x80 up pass, as names may hold letters outside
    // ASCII.
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F;
    });
}

std::optional<std::string> datFilePath(FileSystem& files, const BankChunk& data, const std::string& datDirectory) {
    if (!data.dataId || !isPlainFileName(data.text)) return std::nullopt;
    // The directory is joined without a separator, so it must be empty or end in one.
    return findInputPath(files, datDirectory + data.text, data.text);
}

// Keeps names and ids from the file from upsetting the output: byte 0x0A is shown as \x0A and 0xE9
// as \xE9. A backslash stays as it is, so the text cannot be turned back without doubt.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            static constexpr char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    return out;
}

// Lists the programs in file order, repeats included. The results hold pointers into contents,
// which must outlive them and stay unchanged.
std::vector<BankProgram> programsOf(const BankContents& contents) {
    std::vector<BankProgram> out;
    std::map<std::uint16_t, bool> seen;
    for (const BankChunk& section : contents.chunks) {
        if (section.outOfPlace) continue;
        for (const BankChunk& c : section.children) {
            if (!c.program) continue;
            BankProgram p;
            p.section = &section;
            p.program = &c;
            // emplace tells whether the code is new, so the first program with it is not shadowed
            // and later ones are.
            p.shadowed = !seen.emplace(c.program->instrumentCode, true).second;
            for (const BankChunk& inner : c.children) {
                // The first PTCH and the first LAYR are taken, and the envelope belongs to that
                // layer. A reference that names nothing leaves a null pointer.
                if (inner.patch && !p.patch) p.patch = &inner;
                if (inner.layer && !p.layer) {
                    p.layer = &inner;
                    p.envelope = Reader::envelopeOf(section, *inner.layer);
                }
                if (inner.wave) p.waves.push_back({&inner, Reader::dataOf(section, *inner.wave)});
            }
            out.push_back(std::move(p));
        }
    }
    return out;
}

// Adds up the sizes of the ".dat" files the bank names, 0 if it names none. There is no total if
// one of them has no known size, as the sum would be too low.
std::optional<std::int64_t> sampleMemoryOf(const BankContents& contents) {
    std::set<std::string> named;
    std::int64_t total = 0;
    bool missing = false;
    // A lambda cannot call itself by name, so it is handed itself as an argument to walk the tree.
    auto visit = [&](const auto& self, const std::vector<BankChunk>& chunks) -> void {
        for (const BankChunk& c : chunks) {
            // Sections that share a file count it once. Names are compared byte for byte.
            if (c.dataId && named.insert(c.text).second) {
                if (c.datFileSize)
                    total += *c.datFileSize;
                else
                    missing = true;
            }
            self(self, c.children);
        }
    };
    visit(visit, contents.chunks);
    if (missing) return std::nullopt;
    return total;
}

std::string cardSizeText(std::int64_t bytes) {
    // Both divisions round down: 524288 gives "512 KB" and 2097152 gives "2 MB".
    return bytes < (1 << 20) ? std::to_string(bytes / 1024) + " KB" : std::to_string(bytes >> 20) + " MB";
}

std::string cardFitText(std::int64_t memory) {
    const std::string bytes = withThousands(memory) + " bytes, ";
    // Finds the smallest size that suffices, which relies on the sizes being in ascending order. A
    // memory exactly equal to a size fits it.
    const auto fits = std::find_if(cardMemorySizes.begin(), cardMemorySizes.end(), [memory](std::int64_t size) { return memory <= size; });
    if (fits == cardMemorySizes.end())
        return bytes + "more than any card holds (" + cardSizeText(cardMemorySizes.back()) + " at most)";
    if (fits == cardMemorySizes.begin()) return bytes + "fits every card (" + cardSizeText(*fits) + " or more)";
    // With sizes of 512 KB, 2 MB and 8 MB, a memory of 3 MB would fit 8 MB, with "512 KB to 2 MB
    // are too small". If just one size is smaller, it is named alone with "is".
    const std::string smaller = fits - cardMemorySizes.begin() == 1
                                    ? cardSizeText(cardMemorySizes.front()) + " is"
                                    : cardSizeText(cardMemorySizes.front()) + " to " + cardSizeText(*(fits - 1)) + " are";
    // The largest size has none above it, so "or more" is left out there.
    return bytes + "fits a card of " + cardSizeText(*fits) + (fits + 1 == cardMemorySizes.end() ? "" : " or more") + " (" +
           smaller + " too small)";
}

}  // namespace fenwaro
