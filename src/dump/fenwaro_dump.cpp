// fenwaro-dump: shows what is inside an InterWave bank and checks it, and
// mends the one fault of older banks that strict readers refuse.

#include "dump/fenwaro_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bankread/bank_reader.h"
#include "host/byte_file.h"
#include "host/descriptor_output.h"
#include "host/paths.h"
#include "host/stop.h"
#include "host/text.h"
#include "host/version_text.h"
#include "midi/general_midi.h"
#include "report/html_report.h"

namespace {

using namespace fenwaro;

using Fields = std::vector<std::pair<std::string, long long>>;

// A record's fields by name, in file order; those of a record inside it as
// "tremolo.depth".
template <class Record>
void addFields(Fields& out, const std::string& prefix, const Record& record) {
    // Record::fields hands each field to this lambda. An integer is widened to long long, so a
    // byte-sized field later prints as a number and not as a character. A field of another type is
    // taken for a nested record and walked with its name added to the prefix, so it must offer a
    // fields function of its own.
    Record::fields(record, [&](const char* name, const auto& value) {
        if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(value)>>)
            out.emplace_back(prefix + name, static_cast<long long>(value));
        else
            addFields(out, prefix + name + ".", value);
    });
}

template <class Record>
Fields fieldsOf(const Record& record) {
    Fields out;
    addFields(out, "", record);
    return out;
}

// The waveFormat bits by the format's names: each bit set, and for the
// size, the sign and the direction the name of the other state when it is clear.
std::string formatBits(std::uint8_t format) {
    // Size, sign and direction are named in either state, so a format of 0 reads "16-bit,
    // unsigned, backward". The remaining bits add a word only when they are set.
    std::string out = (format & waveFormat8Bit) != 0 ? "8-bit" : "16-bit";
    out += (format & waveFormatSigned) != 0 ? ", signed" : ", unsigned";
    out += (format & waveFormatForward) != 0 ? ", forward" : ", backward";
    if ((format & waveFormatLooping) != 0) out += ", loop";
    if ((format & waveFormatBidirectional) != 0) out += ", bidirectional";
    if ((format & waveFormatMuLaw) != 0) out += ", mu-law";
    if ((format & 0x40) != 0) out += ", unknown bit 6";
    if ((format & waveFormatRom) != 0) out += ", ROM";
    return out;
}

// Loop positions count sixteenths of a sample: 40 prints as "2.5 samples (40/16)". The raw count
// stands beside the quotient because %.4g keeps only four significant digits.
std::string sixteenths(std::int32_t position) {
    char text[48];
    std::snprintf(text, sizeof text, "%.4g samples (%d/16)", position / 16.0, position);
    return text;
}

// Zero has a text of its own, without scale and step. A rate of 0x0105 ends in ", high byte 1",
// which shows a value that the low byte alone would hide.
std::string rateText(std::uint16_t rate) {
    if (rate == 0) return "0 (no step)";
    std::string text = std::to_string(rate) + " (scale " + std::to_string(rateScaleOf(rate)) + ", step " +
                       std::to_string(rateStepOf(rate));
    // The format keeps the high byte 0; a player reads the low byte alone.
    if (rate > 0xFF) text += ", high byte " + std::to_string(rate >> 8);
    return text + ")";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Six characters and the closing zero need seven bytes.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Text: one line per chunk, its records indented below it.
class TextPrinter {
public:
    explicit TextPrinter(std::ostream& out) : out_(out) {}

    // Prints the chunk, then calls itself for the children one level deeper. The reader fills only
    // the optional parts that fit a chunk, so this tests each part for presence and needs no list
    // of chunk kinds. A chunk at depth 2 is indented by four spaces and its records by eight.
    void chunk(const BankChunk& c, int depth) {
        const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
        out_ << indent << printable(c.id) << " @" << c.offset << " length " << c.length;
        if (c.interrupted) out_ << " (interrupted, read to @" << c.contentEnd << ")";
        out_ << '\n';
        const std::string inner = indent + "    ";
        if (c.id == "CPRT" && !c.outOfPlace) out_ << inner << "text \"" << printable(c.text) << "\"\n";
        if (c.dataId) {
            out_ << inner << "recordId " << hex4(c.dataId->recordCode) << "/" << hex4(c.dataId->instrumentCode) << ", name \""
                 << printable(c.text) << "\", " << (c.datFileSize ? std::to_string(*c.datFileSize) + " bytes" : "file missing") << '\n';
        }
        if (c.program) {
            fields(inner + "program header: ", fieldsOf(*c.program));
            // The low byte of the code is the program, counted from 0, with drum keys from 128 up;
            // midiBankOf gets the bank from the whole code.
            const std::uint16_t code = c.program->instrumentCode;
            out_ << inner << "MIDI bank " << midiBankOf(code) << ", " << generalMidiProgramText(code & 0xFF) << '\n';
        }
        if (c.patch) fields(inner, fieldsOf(*c.patch));
        if (c.layer) fields(inner, fieldsOf(*c.layer));
        for (std::size_t i = 0; i < c.envelopes.size(); ++i) {
            // An envelope record has three parts: the fixed head, the body, and the points that
            // follow it. The body is printed here and not through fields(), because two of its
            // values are rates and get the longer text of rateText.
            const EnvelopeRecord& e = c.envelopes[i];
            fields(inner + "record " + std::to_string(i + 1) + ": ", fieldsOf(e.head));
            const Fields body = fieldsOf(e.body);
            out_ << inner << "  ";
            for (std::size_t f = 0; f < body.size(); ++f) {
                const auto& [name, value] = body[f];
                const bool rate = name == "releaseRate" || name == "flatRate";
                out_ << (f ? ", " : "") << name << ' ' << (rate ? rateText(static_cast<std::uint16_t>(value)) : std::to_string(value));
            }
            out_ << '\n';
            for (std::size_t p = 0; p < e.points.size(); ++p) {
                // The attack points come first in the list and the release points after them. With
                // attackPointCount 2 and five points, 0 and 1 are attack, 2 to 4 release.
                out_ << inner << "  point " << p << (p < e.body.attackPointCount ? " (attack)" : " (release)") << ": level "
                     << e.points[p].level << ", rate " << rateText(e.points[p].rate) << '\n';
            }
        }
        if (c.wave) {
            const WaveRecord& w = *c.wave;
            // The int{} conversions make the keys print as numbers; a byte-sized type would go to
            // the stream as a character.
            out_ << inner << "keys " << int{w.lowKey} << " to " << int{w.highKey} << ", sample " << (w.recordCode & 0xFF)
                 << ", " << formatBits(w.waveFormat) << " (0x" << hex4(w.waveFormat).substr(2) << ")\n";
            out_ << inner << "waveSize " << w.waveSize << " samples, dataStart " << w.dataStart << ", data "
                 << hex4(w.dataRefCode) << "/" << hex4(w.dataRefInstrument) << '\n';
            out_ << inner << "loop from " << sixteenths(w.loopStartPos) << " to " << sixteenths(w.loopEndPos) << '\n';
            out_ << inner << "pitchRatio " << w.pitchRatio << ", fadeoutLevel " << int{w.fadeoutLevel} << '\n';
            // The lines above are the readable form of chosen values. This one adds the complete
            // record with its raw numbers, so some values appear twice.
            fields(inner, fieldsOf(w));
        }
        for (const BankChunk& child : c.children) chunk(child, depth + 1);
    }

private:
    // Record codes read best in hexadecimal: kind in the high byte, number in the low byte.
    void fields(const std::string& prefix, const Fields& list) {
        out_ << prefix;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string& name = list[i].first;
            // A field counts as a code when its name ends in "Code", so renaming a record field
            // can change how it is printed. The length test comes first because size() - 4 would
            // wrap around for a shorter name.
            const bool code = name.size() >= 4 && name.compare(name.size() - 4, 4, "Code") == 0;
            out_ << (i ? ", " : "") << name << ' ' << (code ? "0x" + hex4(static_cast<std::uint16_t>(list[i].second)) : std::to_string(list[i].second));
        }
        out_ << '\n';
    }
    std::ostream& out_;
};

// JSON: the same content for scripts.
class JsonPrinter {
public:
    explicit JsonPrinter(std::ostream& out) : out_(out) {}

    // Writes one complete object and calls itself for the children. The three opening members are
    // always there, so every later member can begin with its own comma. The records of the
    // different chunk kinds share the key "record", and a script tells them apart by "id".
    void chunk(const BankChunk& c) {
        out_ << "{\"id\": " << jsonString(c.id) << ", \"offset\": " << c.offset << ", \"length\": " << c.length;
        // readTo is where reading of the content ended, and it appears only for an interrupted
        // chunk; without it a script can rely on offset and length alone.
        if (c.interrupted) out_ << ", \"interrupted\": true, \"readTo\": " << c.contentEnd;
        if (c.outOfPlace) out_ << ", \"outOfPlace\": true";
        if (c.id == "CPRT" && !c.outOfPlace) out_ << ", \"text\": " << jsonString(c.text);
        if (c.dataId) {
            out_ << ", \"record\": ";
            object(fieldsOf(*c.dataId));
            out_ << ", \"name\": " << jsonString(c.text) << ", \"datFileSize\": ";
            // A missing file gives null, so a script can tell it from an empty one.
            if (c.datFileSize) out_ << *c.datFileSize; else out_ << "null";
        }
        if (c.program) {
            record(fieldsOf(*c.program));
            programNames(c.program->instrumentCode);
        }
        if (c.patch) record(fieldsOf(*c.patch));
        if (c.layer) record(fieldsOf(*c.layer));
        if (c.wave) {
            record(fieldsOf(*c.wave));
            out_ << ", \"format\": " << jsonString(formatBits(c.wave->waveFormat));
        }
        // Left out when there are none, like "children" below: a script has to treat an absent key
        // as an empty list.
        if (!c.envelopes.empty()) {
            out_ << ", \"envelopes\": [";
            for (std::size_t i = 0; i < c.envelopes.size(); ++i) {
                const EnvelopeRecord& e = c.envelopes[i];
                out_ << (i ? ", " : "") << "{\"head\": ";
                object(fieldsOf(e.head));
                out_ << ", \"body\": ";
                object(fieldsOf(e.body));
                out_ << ", \"points\": [";
                for (std::size_t p = 0; p < e.points.size(); ++p) {
                    // The raw rate is written together with the scale and step derived from it, so
                    // a script need not split it again.
                    out_ << (p ? ", " : "") << "{\"level\": " << e.points[p].level << ", \"rate\": " << e.points[p].rate
                         << ", \"rateScale\": " << rateScaleOf(e.points[p].rate) << ", \"rateStep\": " << rateStepOf(e.points[p].rate) << "}";
                }
                out_ << "]}";
            }
            out_ << "]";
        }
        if (!c.children.empty()) {
            out_ << ", \"children\": [";
            for (std::size_t i = 0; i < c.children.size(); ++i) {
                if (i) out_ << ", ";
                chunk(c.children[i]);
            }
            out_ << "]";
        }
        out_ << "}";
    }

private:
    // The program as the configuration file numbers it, or its drum key, with its General MIDI name.
    void programNames(std::uint16_t instrumentCode) {
        // The low byte from 128 up stands for a drum key and below that for a melodic program. 163
        // gives "drumKey": 35, while 0 gives "program": 1, because programs are numbered from 1
        // for people. The name lookups take the number counted from 0.
        const int program = instrumentCode & 0xFF;
        out_ << ", \"midiBank\": " << midiBankOf(instrumentCode);
        if (program >= 128)
            out_ << ", \"drumKey\": " << program - 128;
        else
            out_ << ", \"program\": " << program + 1;
        const std::string_view name = program >= 128 ? generalMidiDrumName(program - 128) : generalMidiProgramName(program);
        if (!name.empty()) out_ << ", \"generalMidiName\": " << jsonString(std::string(name));
    }
    void record(const Fields& list) {
        out_ << ", \"record\": ";
        object(list);
    }
    void object(const Fields& list) {
        out_ << "{";
        // Values go out unquoted, which is valid JSON because Fields holds nothing but integers.
        for (std::size_t i = 0; i < list.size(); ++i) out_ << (i ? ", " : "") << jsonString(list[i].first) << ": " << list[i].second;
        out_ << "}";
    }
    std::ostream& out_;
};

// Also closes the message of every usageError, so an option added to parseOptions needs a place
// here as well as in helpText.
const char* const usageLines =
    "usage: fenwaro-dump [--json | --html [--no-audio]] [-o FILE] <bank.fff>\n"
    "       fenwaro-dump --fix-envelope-count <bank.fff>\n"
    "       fenwaro-dump --help | --version\n";

// Follows usageLines when --help prints them, hence the empty line at its start. The exit codes
// listed here have to agree with what dump, fixEnvelopeCount and run return or throw.
const char* const helpText =
    "\n"
    "Shows the chunk tree of an InterWave bank (.fff) with every record, and checks it\n"
    "together with the .dat files beside it.\n"
    "\n"
    "  --json                the same content as JSON, for scripts\n"
    "  --html                a report for people, as one self-contained HTML page:\n"
    "                        keyboard maps, envelopes, waveforms and a preview of every\n"
    "                        wave; written to a file or a pipe, not to a terminal\n"
    "  --no-audio            with --html: without the previews, for big banks\n"
    "  -o, --output FILE     writes the report into FILE instead of standard output\n"
    "  --fix-envelope-count  sets the envelope record count (ENVP byte 4) that older banks\n"
    "                        carry to 1, in place, through a temporary file and a rename;\n"
    "                        a damaged bank is left as it is; needs the .fff file only\n"
    "  -h, --help            this text\n"
    "  -V, --version         the version\n"
    "\n"
    "Exit codes, as every fenwaro program gives them:\n"
    "  0  no damage (warnings allowed), the fix made or not needed, or --help, --version\n"
    "  1  a file operation failed: a file that cannot be read or written (a .dat file\n"
    "     beside the bank that cannot be examined, the fix's temporary file, standard output)\n"
    "  3  stopped without a result: a wrong command line, --html to a terminal\n"
    "  5  the bank is damaged (a fix is then refused)\n";

// A file beside the bank that could not be examined is an error of the
// run, not damage of the bank: what it holds was not checked.
bool isUnreadable(const BankProblem& p) { return p.kind == BankProblem::Kind::unreadable; }

// The kind is tested before the severity, here and in problemLine, since a problem of the
// unreadable kind is also among those that damageCount counts.
const char* severityName(const BankProblem& p) {
    if (isUnreadable(p)) return "error";
    return p.severity == BankProblem::Severity::damage ? "damage" : "warning";
}

std::string problemLine(const BankProblem& p) {
    const char* tag = isUnreadable(p) ? "ERROR" : p.severity == BankProblem::Severity::damage ? "DAMAGE" : "WARNING";
    return std::string(tag) + " @" + std::to_string(p.offset) + ": " + p.message;
}

// Only a count of exactly 1 takes the singular: "0 faults", "1 fault", "2 faults".
std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string summary(const BankContents& bank) {
    const std::size_t unreadable = bank.unreadableCount();
    // damageCount includes the files that could not be examined. They are taken out here so that
    // they are not reported as faults of the bank.
    const std::size_t damage = bank.damageCount() - unreadable;
    const std::size_t warnings = bank.warningCount();
    std::string line;
    if (unreadable != 0) {
        // Nothing is called consistent that was not all checked.
        line = "checks: not complete, " + counted(unreadable, "file", "files") + " beside the bank could not be examined";
        if (damage != 0) line += "; the bank is damaged, with " + counted(damage, "fault", "faults");
    } else {
        line = damage == 0 ? "checks: the bank is consistent" : "checks: the bank is damaged, with " + counted(damage, "fault", "faults");
    }
    // The joining word depends on what stands before it. One fault and two warnings give "checks:
    // the bank is damaged, with 1 fault and 2 warnings"; without the fault it is "checks: the bank
    // is consistent, with 2 warnings".
    if (warnings != 0) line += (damage == 0 ? ", with " : " and ") + counted(warnings, "warning", "warnings");
    return line;
}

// The bank's sample memory beside the common card sizes, in text and in JSON.
std::string cardLine(const BankContents& bank) {
    // Without every .dat file there is no total, and a partial sum would make a bank look smaller
    // than it is. cardJson writes null in the same case.
    const std::optional<std::int64_t> memory = sampleMemoryOf(bank);
    if (!memory) return "sample memory: unknown, a .dat file is missing";
    return "sample memory: " + cardFitText(*memory);
}

std::string cardJson(const BankContents& bank) {
    const std::optional<std::int64_t> memory = sampleMemoryOf(bank);
    if (!memory) return "null";
    // A bank of exactly a card's size still fits it. The sizes come from cardMemorySizes, so a
    // size added there appears in the output without a change here.
    std::string json = "{\"bytes\": " + std::to_string(*memory) + ", \"cards\": [";
    for (std::size_t i = 0; i < cardMemorySizes.size(); ++i)
        json += std::string(i ? ", " : "") + "{\"size\": " + std::to_string(cardMemorySizes[i]) +
                ", \"fits\": " + (*memory <= cardMemorySizes[i] ? "true" : "false") + "}";
    return json + "]}";
}

// Standard output is what the dump makes: a write to it that failed is a
// failed file operation.
void checkOutput(std::ostream& out) {
    // Buffered output may fail only when it is flushed, so the state of the stream means little
    // before this.
    out.flush();
    if (out) return;
    // A stream only remembers that it failed; the reason is kept by the DescriptorOutput behind
    // it. With any other buffer, or with no error recorded, EIO stands in so that the message
    // still has a reason.
    const auto* sink = dynamic_cast<const DescriptorOutput*>(out.rdbuf());
    const int error = sink && sink->error() != 0 ? sink->error() : EIO;
    failFileOperation("write", "standard output", std::strerror(error));
}

// Reads a bank and either reports on it or mends it. Both jobs load the whole file into memory and
// let readBank find the problems, then write their result to out_, which may be standard output or
// a string in memory. The file system and the stream are held by reference and must outlive the
// object.
class Dump {
public:
    Dump(FileSystem& files, std::ostream& out) : files_(files), out_(out) {}

    enum class Output { text, json, html };

    int dump(const std::string& shownPath, Output output, const ReportOptions& report) {
        const Loaded loaded = load(shownPath);
        BankReadOptions options;
        // The .dat files are looked for beside the bank as the host finds it, not in the current
        // directory.
        options.datDirectory = directoryOf(loaded.hostPath);
        options.bankName = shownPath;
        const BankContents bank = readBank(files_, loaded.bytes, options);

        if (output == Output::html) {
            // The report reads the .dat files before it writes a byte: a
            // failure there leaves standard output empty.
            writeHtmlReport(out_, files_, shownPath, bank, options.datDirectory, report);
        } else if (output == Output::json) {
            JsonPrinter printer(out_);
            out_ << "{\"file\": " << jsonString(shownPath) << ", \"size\": " << bank.fileSize << ", \"chunks\": [";
            for (std::size_t i = 0; i < bank.chunks.size(); ++i) {
                if (i) out_ << ", ";
                printer.chunk(bank.chunks[i]);
            }
            out_ << "], \"sampleMemory\": " << cardJson(bank) << ", \"problems\": [";
            for (std::size_t i = 0; i < bank.problems.size(); ++i) {
                const BankProblem& p = bank.problems[i];
                // An unreadable file is listed here with the severity "error", but the "damage"
                // number below leaves it out. Counting the entries marked "damage" therefore gives
                // that number.
                out_ << (i ? ", " : "") << "{\"offset\": " << p.offset << ", \"severity\": \"" << severityName(p)
                     << "\", \"message\": " << jsonString(p.message) << "}";
            }
            out_ << "], \"damage\": " << bank.damageCount() - bank.unreadableCount() << ", \"warnings\": " << bank.warningCount()
                 << ", \"consistent\": " << (bank.damaged() ? "false" : "true") << "}\n";
        } else {
            TextPrinter printer(out_);
            out_ << shownPath << ": " << bank.fileSize << " bytes\n";
            for (const BankChunk& c : bank.chunks) printer.chunk(c, 0);
            out_ << cardLine(bank) << '\n';
            for (const BankProblem& p : bank.problems) out_ << problemLine(p) << '\n';
            out_ << summary(bank) << '\n';
        }
        // Has to come before the exit code is chosen: output that was lost must end as a failed
        // file operation even for a consistent bank.
        checkOutput(out_);
        // The report says what could not be examined; so does the exit code.
        if (const BankProblem* unreadable = bank.firstUnreadable()) throw Stop(exitFileOperationFailed, unreadable->failure);
        return bank.damaged() ? exitBankDamaged : exitFinished;
    }

    int fixEnvelopeCount(const std::string& shownPath) {
        const Loaded loaded = load(shownPath);
        // The count is the bank file's own affair: the .dat files need not be there.
        BankReadOptions options;
        // Without this a missing .dat file could count against the bank and block a fix that
        // touches only the .fff file.
        options.openDatFiles = false;
        options.bankName = shownPath;
        const BankContents bank = readBank(files_, loaded.bytes, options);
        // Decided before any byte is changed. The old envelope count itself must not be rated as
        // damage by the reader, or no bank could get past this test.
        if (bank.damaged()) {
            out_ << shownPath << ": not changed: the bank is damaged, and a fix would hide that\n";
            for (const BankProblem& p : bank.problems) {
                if (p.severity == BankProblem::Severity::damage) out_ << problemLine(p) << '\n';
            }
            checkOutput(out_);
            return exitBankDamaged;
        }
        // The change is made in a copy and reaches the disk only through replaceWhole, so a bank
        // with nothing to fix is never written.
        std::vector<std::uint8_t> bytes = loaded.bytes;
        std::vector<std::string> changes;
        for (const BankProblem& p : bank.problems) {
            // Other warnings are left alone; the reader has already recognised the one case that
            // setting the count to 1 mends.
            if (p.kind != BankProblem::Kind::oldEnvelopeCount) continue;
            // The problem's offset is that of the chunk: an ENVP chunk at @100 has its count at
            // byte 112. at() throws if that lies past the end, where [] would write outside the
            // buffer.
            std::uint8_t& count = bytes.at(p.offset + 8 + 4);  // after the chunk header and the record id
            // count refers into bytes, so the text with the old value has to be built before the
            // assignment below.
            changes.push_back("ENVP @" + std::to_string(p.offset) + ": envelopeCount " + std::to_string(count) + " set to 1");
            count = 1;
        }
        if (changes.empty()) {
            out_ << shownPath << ": nothing to fix, every envelope count matches its records\n";
            checkOutput(out_);
            return exitFinished;
        }
        try {
            replaceWhole(loaded.hostPath, shownPath, bytes);
        } catch (const Stop& failure) {
            // The exit code is kept and the message extended, so the user learns both what failed
            // and that the bank is still the old one.
            throw Stop(failure.exitCode(), failure.message() + "; " + shownPath + " is unchanged");
        }
        // Printed only after the replacement, so that no change is announced that did not reach
        // the bank.
        for (const std::string& change : changes) out_ << change << '\n';
        out_ << shownPath << ": " << counted(changes.size(), "envelope count", "envelope counts") << " set to 1\n";
        checkOutput(out_);
        return exitFinished;
    }

private:
    // The path is kept with the bytes because both jobs need it later: dump to find the .dat
    // files, the fix to replace the bank.
    struct Loaded {
        std::string hostPath;
        std::vector<std::uint8_t> bytes;
    };

    Loaded load(const std::string& shownPath) {
        Loaded loaded;
        loaded.hostPath = findInputPath(files_, hostPathOf(shownPath), shownPath);
        loaded.bytes = readWholeFile(files_, loaded.hostPath, shownPath);
        return loaded;
    }

    // Writes the mended bytes beside the bank, hands them to the disk and
    // only then renames them over it, so that the bank is the old file or the
    // new one, whole, whatever happens and even after a power cut.
    void replaceWhole(const std::string& hostPath, const std::string& shownPath, const std::vector<std::uint8_t>& bytes) {
        // A link to the bank stays a link: the file it leads to is replaced.
        const PathText resolved = files_.resolveLinks(hostPath);
        if (resolved.error != 0) failFileOperation("resolve", shownPath, std::strerror(resolved.error));
        const std::string& target = resolved.path;
        // In the same directory as the target, because a rename replaces a file in one step only
        // within one file system.
        const std::string temporary = target + ".fix-tmp";
        const std::string shownTemporary = shownPath + ".fix-tmp";
        // Stands outside the try block: if the file cannot be created, there is nothing to remove.
        ByteFile file = ByteFile::create(files_, temporary, shownTemporary);
        // From here on the temporary file is ours, and goes when anything fails.
        try {
            file.writeAll(bytes.data(), bytes.size());
            file.sync();
            file.close();
            // The whole file is read back and compared while the old bank is still in place; after
            // the rename a difference would be found too late.
            if (readWholeFile(files_, temporary, shownTemporary) != bytes)
                failFileOperation("write", shownTemporary, "the file reads back other bytes");
            // Done before the rename, so that the bank's name never leads to a file with the
            // temporary file's permissions.
            if (const int error = files_.copyPermissions(target, temporary); error != 0)
                failFileOperation("chmod", shownTemporary, std::strerror(error));
            // The last step that can fail. Once it succeeds the temporary name is gone and there
            // is nothing left to clean up.
            if (const int error = files_.rename(temporary, target); error != 0)
                failFileOperation("rename", shownTemporary, std::strerror(error));
        } catch (const Stop&) {
            file = ByteFile();  // closed, whatever it still held
            (void)files_.remove(temporary);
            throw;
        }
    }

    FileSystem& files_;
    std::ostream& out_;
};

// A wrong command line: the reason, then the usage.
[[noreturn]] void usageError(const std::string& reason) {
    // usageLines ends in a line break of its own. Being [[noreturn]], this function lets
    // parseOptions go straight on after each check.
    throw Stop(exitStoppedWithoutResult, reason + "\n" + usageLines);
}

// What the command line asked for. parseOptions returns it only with combinations that go together
// and exactly one bank, except after --help or --version, where the other members may be half
// filled and must not be used.
struct Options {
    bool json = false;
    bool html = false;
    bool fix = false;
    bool noAudio = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> outputFile;
    std::vector<std::string> banks;
};

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" every argument is a bank name, which is how a file whose name starts with a
        // dash can be given. A lone "-" is not a name: it falls through to the unknown options.
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            o.banks.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
            // Returns at once, so help is shown even where the rest of the line is wrong. A wrong
            // option that stands before it still stops the program.
            return o;
        } else if (arg == "--version" || arg == "-V") {
            o.version = true;
            return o;
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 >= args.size()) usageError(arg + " needs a file name");
            // The next argument is taken as it is, even if it begins with a dash, and the loop
            // skips it. When -o is given twice, the last name counts.
            o.outputFile = args[++i];
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--html") {
            o.html = true;
        } else if (arg == "--no-audio") {
            o.noAudio = true;
        } else if (arg == "--fix-envelope-count") {
            o.fix = true;
        } else {
            usageError("unknown option " + arg);
        }
    }
    // Checked after the loop, so the order of the options on the command line makes no difference.
    if (o.json && o.html) usageError("--json and --html do not go together");
    if (o.json && o.fix) usageError("--json and --fix-envelope-count do not go together");
    if (o.html && o.fix) usageError("--html and --fix-envelope-count do not go together");
    if (o.noAudio && !o.html) usageError("--no-audio goes with --html");
    if (o.outputFile && o.fix) usageError("-o and --fix-envelope-count do not go together");
    if (o.banks.size() != 1) usageError(o.banks.empty() ? "no bank file given" : "one bank file at a time");
    return o;
}

// The report written into its file once it is complete, so that a failure
// while it is made leaves no file; a file that cannot be written whole is
// removed again.
void writeReportFile(FileSystem& files, const std::string& shownPath, const std::string& report) {
    const std::string hostPath = outputPathOf(files, hostPathOf(shownPath), shownPath);
    ByteFile file = ByteFile::create(files, hostPath, shownPath);
    try {
        file.writeAll(report.data(), report.size());
        file.close();
    } catch (const Stop&) {
        // Assigning an empty ByteFile lets go of the open file before it is removed by name. The
        // result of the removal is ignored, because the first failure is the one to report.
        file = ByteFile();
        (void)removeWrittenFile(files, hostPath);
        throw;
    }
}

// Help and version come first because parseOptions may return them without a bank name; from the
// fix onwards banks[0] is sure to exist. A fix never meets an output file here, since parseOptions
// refuses that pair.
int run(FileSystem& files, const std::vector<std::string>& args, std::ostream& out, bool outIsTerminal) {
    const Options o = parseOptions(args);
    if (o.help) {
        out << usageLines << helpText;
        return exitFinished;
    }
    if (o.version) {
        out << versionText("fenwaro-dump 1.0") << '\n';
        return exitFinished;
    }
    if (o.fix) return Dump(files, out).fixEnvelopeCount(o.banks[0]);
    // Hundreds of kilobytes of HTML help nobody on a terminal.
    if (o.html && !o.outputFile && outIsTerminal)
        throw Stop(exitStoppedWithoutResult, "--html makes a web page, not text for a terminal: write it with -o report.html, "
                                             "or with > report.html");
    ReportOptions report;
    report.audio = !o.noAudio;
    // At most one of the two is set, so the order of the tests does not matter; with neither the
    // dump is text.
    const Dump::Output output = o.html ? Dump::Output::html : o.json ? Dump::Output::json : Dump::Output::text;
    if (!o.outputFile) return Dump(files, out).dump(o.banks[0], output, report);

    // With -o the report is made in memory first, and the output file is not touched until it is
    // complete. A big HTML report is therefore held whole in memory.
    std::ostringstream made;
    int exitCode = exitFinished;
    std::optional<Stop> failure;
    try {
        exitCode = Dump(files, made).dump(o.banks[0], output, report);
    } catch (const Stop& stop) {
        // A report with what could not be examined is still written, as on standard output.
        if (made.str().empty()) throw;
        failure = stop;
    }
    writeReportFile(files, *o.outputFile, made.str());
    // Thrown after the file is written, so the exit code still tells that something was not
    // examined. If writing the file fails, that failure is reported instead.
    if (failure) throw *failure;
    return exitCode;
}

}  // namespace

namespace fenwaro {

int runFenwaroDump(FileSystem& files, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool outIsTerminal) {
    // endingOf turns a Stop into its exit code and message, and a normal return into the code with
    // an empty message. The message goes to err, so it never mixes with a report or JSON on out.
    const auto [exitCode, message] = endingOf([&] { return run(files, args, out, outIsTerminal); });
    if (!message.empty()) err << programMessage("fenwaro-dump", message);
    return exitCode;
}

}  // namespace fenwaro
