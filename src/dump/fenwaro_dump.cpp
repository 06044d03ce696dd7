// fenwaro-dump: shows what is inside an InterWave bank and checks it, and
// mends the one fault of older banks that strict readers refuse.
// Exit code 0: no damage (warnings allowed); 1: damage, or a fix refused;
// 2: a usage error, or a file that cannot be read or written.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bankread/bank_reader.h"
#include "host/byte_file.h"
#include "host/command_line.h"
#include "host/native_file_system.h"
#include "host/paths.h"
#include "host/stop.h"
#include "host/text.h"
#include "report/html_report.h"

namespace {

using namespace fenwaro;

using Fields = std::vector<std::pair<std::string, long long>>;

template <class Record>
Fields fieldsOf(const Record& record) {
    Fields out;
    Record::fields(record, [&](const char* name, const auto& value) { out.emplace_back(name, static_cast<long long>(value)); });
    return out;
}

std::string formatBits(std::uint8_t format) {
    std::string out = (format & waveFormat8Bit) != 0 ? "8-bit" : "16-bit";
    if ((format & waveFormatLooping) != 0) out += (format & waveFormatBidirectional) != 0 ? ", bidirectional loop" : ", forward loop";
    if ((format & waveFormatAlways) != 0) out += ", bit 1";
    if ((format & waveFormatLoopCopy) != 0) out += ", loop copy";
    if ((format & 0xE0) != 0) out += ", unknown bits";
    return out;
}

std::string sixteenths(std::int32_t position) {
    char text[48];
    std::snprintf(text, sizeof text, "%.4g samples (%d/16)", position / 16.0, position);
    return text;
}

std::string rateText(std::uint16_t rate) {
    if (rate == 0) return "0 (no step)";
    return std::to_string(rate) + " (scale " + std::to_string(rate >> 6) + ", step " + std::to_string(rate & 0x3F) + ")";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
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
        if (c.program) fields(inner + "program header: ", fieldsOf(*c.program));
        if (c.patch) fields(inner, fieldsOf(*c.patch));
        if (c.layer) fields(inner, fieldsOf(*c.layer));
        for (std::size_t i = 0; i < c.envelopes.size(); ++i) {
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
                out_ << inner << "  point " << p << (p < e.body.attackPointCount ? " (attack)" : " (release)") << ": level "
                     << e.points[p].level << ", rate " << rateText(e.points[p].rate) << '\n';
            }
        }
        if (c.wave) {
            const WaveRecord& w = *c.wave;
            out_ << inner << "keys " << int{w.lowKey} << " to " << int{w.highKey} << ", sample " << (w.recordCode & 0xFF)
                 << ", " << formatBits(w.waveFormat) << " (0x" << hex4(w.waveFormat).substr(2) << ")\n";
            out_ << inner << "waveSize " << w.waveSize << " samples, dataStart " << w.dataStart << ", data "
                 << hex4(w.dataRefCode) << "/" << hex4(w.dataRefInstrument) << '\n';
            out_ << inner << "loop from " << sixteenths(w.loopStartPos) << " to " << sixteenths(w.loopEndPos) << '\n';
            out_ << inner << "pitchRatio " << w.pitchRatio << ", fadeoutLevel " << int{w.fadeoutLevel} << '\n';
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

    void chunk(const BankChunk& c) {
        out_ << "{\"id\": " << jsonString(c.id) << ", \"offset\": " << c.offset << ", \"length\": " << c.length;
        if (c.interrupted) out_ << ", \"interrupted\": true, \"readTo\": " << c.contentEnd;
        if (c.outOfPlace) out_ << ", \"outOfPlace\": true";
        if (c.id == "CPRT" && !c.outOfPlace) out_ << ", \"text\": " << jsonString(c.text);
        if (c.dataId) {
            out_ << ", \"record\": ";
            object(fieldsOf(*c.dataId));
            out_ << ", \"name\": " << jsonString(c.text) << ", \"datFileSize\": ";
            if (c.datFileSize) out_ << *c.datFileSize; else out_ << "null";
        }
        if (c.program) record(fieldsOf(*c.program));
        if (c.patch) record(fieldsOf(*c.patch));
        if (c.layer) record(fieldsOf(*c.layer));
        if (c.wave) {
            record(fieldsOf(*c.wave));
            out_ << ", \"format\": " << jsonString(formatBits(c.wave->waveFormat));
        }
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
                    out_ << (p ? ", " : "") << "{\"level\": " << e.points[p].level << ", \"rate\": " << e.points[p].rate
                         << ", \"rateScale\": " << (e.points[p].rate >> 6) << ", \"rateStep\": " << (e.points[p].rate & 0x3F) << "}";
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
    void record(const Fields& list) {
        out_ << ", \"record\": ";
        object(list);
    }
    void object(const Fields& list) {
        out_ << "{";
        for (std::size_t i = 0; i < list.size(); ++i) out_ << (i ? ", " : "") << jsonString(list[i].first) << ": " << list[i].second;
        out_ << "}";
    }
    std::ostream& out_;
};

const char* const usageLines =
    "usage: fenwaro-dump [--json | --html [--no-audio]] <bank.fff>\n"
    "       fenwaro-dump --fix-envelope-count <bank.fff>\n"
    "       fenwaro-dump --help | --version\n";

const char* const helpText =
    "\n"
    "Shows the chunk tree of an InterWave bank (.fff) with every record, and checks it\n"
    "together with the .dat files beside it.\n"
    "\n"
    "  --json                the same content as JSON, for scripts\n"
    "  --html                a report for people, as one self-contained HTML page on\n"
    "                        standard output: keyboard maps, envelopes, waveforms and a\n"
    "                        preview of every wave\n"
    "  --no-audio            with --html: without the previews, for big banks\n"
    "  --fix-envelope-count  sets the envelope record count (ENVP byte 4) that older banks\n"
    "                        carry to 1, in place, through a temporary file and a rename;\n"
    "                        a damaged bank is left as it is; needs the .fff file only\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "Exit code 0: no damage (warnings allowed); 1: damage found, or a fix refused;\n"
    "2: a usage error, or a file that cannot be read or written.\n";

const char* severityName(BankProblem::Severity severity) {
    return severity == BankProblem::Severity::damage ? "damage" : "warning";
}

std::string problemLine(const BankProblem& p) {
    return std::string(p.severity == BankProblem::Severity::damage ? "DAMAGE" : "WARNING") + " @" + std::to_string(p.offset) +
           ": " + p.message;
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string summary(const BankContents& bank) {
    const std::size_t damage = bank.damageCount();
    const std::size_t warnings = bank.warningCount();
    std::string line = damage == 0 ? "checks: the bank is consistent"
                                   : "checks: the bank is damaged, with " + counted(damage, "fault", "faults");
    if (warnings != 0) line += (damage == 0 ? ", with " : " and ") + counted(warnings, "warning", "warnings");
    return line;
}

int usageError(const std::string& reason) {
    std::cerr << "fenwaro-dump: " << reason << '\n' << usageLines;
    return 2;
}

struct Loaded {
    std::string hostPath;
    std::vector<std::uint8_t> bytes;
};

// The bank's bytes, or nothing after the failed file operation was reported.
std::optional<Loaded> load(FileSystem& files, const std::string& shownPath) {
    Loaded loaded;
    loaded.hostPath = findInputPath(files, hostPathOf(shownPath), shownPath);
    try {
        loaded.bytes = readBankBytes(files, loaded.hostPath, shownPath);
    } catch (const Stop& failure) {
        std::cerr << "fenwaro-dump: " << failure.message() << '\n';
        return std::nullopt;
    }
    return loaded;
}

enum class Output { text, json, html };

int dump(FileSystem& files, const std::string& shownPath, Output output, const ReportOptions& report) {
    const std::optional<Loaded> loaded = load(files, shownPath);
    if (!loaded) return 2;
    BankReadOptions options;
    options.datDirectory = directoryOf(loaded->hostPath);
    options.bankName = shownPath;
    const BankContents bank = readBank(files, loaded->bytes, options);

    if (output == Output::html) {
        writeHtmlReport(std::cout, files, shownPath, bank, options.datDirectory, report);
    } else if (output == Output::json) {
        JsonPrinter printer(std::cout);
        std::cout << "{\"file\": " << jsonString(shownPath) << ", \"size\": " << bank.fileSize << ", \"chunks\": [";
        for (std::size_t i = 0; i < bank.chunks.size(); ++i) {
            if (i) std::cout << ", ";
            printer.chunk(bank.chunks[i]);
        }
        std::cout << "], \"problems\": [";
        for (std::size_t i = 0; i < bank.problems.size(); ++i) {
            const BankProblem& p = bank.problems[i];
            std::cout << (i ? ", " : "") << "{\"offset\": " << p.offset << ", \"severity\": \"" << severityName(p.severity)
                      << "\", \"message\": " << jsonString(p.message) << "}";
        }
        std::cout << "], \"damage\": " << bank.damageCount() << ", \"warnings\": " << bank.warningCount()
                  << ", \"consistent\": " << (bank.damaged() ? "false" : "true") << "}\n";
    } else {
        TextPrinter printer(std::cout);
        std::cout << shownPath << ": " << bank.fileSize << " bytes\n";
        for (const BankChunk& c : bank.chunks) printer.chunk(c, 0);
        for (const BankProblem& p : bank.problems) std::cout << problemLine(p) << '\n';
        std::cout << summary(bank) << '\n';
    }
    return bank.damaged() ? 1 : 0;
}

// Writes the mended bytes beside the bank and renames them over it, so that
// the bank is either the old file or the new one, whole, whatever happens.
void replaceWhole(FileSystem& files, const std::string& hostPath, const std::string& shownPath,
                  const std::vector<std::uint8_t>& bytes) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path target = hostPath;
    if (fs::is_symlink(target, error)) target = fs::canonical(target, error);  // the link stays a link
    if (error) failFileOperation("resolve", shownPath, error.message());
    const std::string temporary = target.string() + ".fix-tmp";
    const std::string shownTemporary = shownPath + ".fix-tmp";
    ByteFile file = ByteFile::create(files, temporary, shownTemporary);
    // From here on the temporary file is ours, and goes when anything fails.
    try {
        file.writeAll(bytes.data(), bytes.size());
        file.close();
        if (readBankBytes(files, temporary, shownTemporary) != bytes)
            failFileOperation("write", shownTemporary, "the file reads back other bytes");
        const fs::perms mode = fs::status(target, error).permissions();
        if (!error) fs::permissions(temporary, mode, error);
        if (error) failFileOperation("chmod", shownTemporary, error.message());
        fs::rename(temporary, target, error);
        if (error) failFileOperation("rename", shownTemporary, error.message());
    } catch (...) {
        fs::remove(temporary, error);
        throw;
    }
}

int fixEnvelopeCount(FileSystem& files, const std::string& shownPath) {
    std::optional<Loaded> loaded = load(files, shownPath);
    if (!loaded) return 2;
    // The count is the bank file's own affair: the .dat files need not be there.
    BankReadOptions options;
    options.openDatFiles = false;
    options.bankName = shownPath;
    const BankContents bank = readBank(files, loaded->bytes, options);
    if (bank.damaged()) {
        std::cout << shownPath << ": not changed: the bank is damaged, and a fix would hide that\n";
        for (const BankProblem& p : bank.problems) {
            if (p.severity == BankProblem::Severity::damage) std::cout << problemLine(p) << '\n';
        }
        return 1;
    }
    std::vector<std::uint8_t> bytes = loaded->bytes;
    std::vector<std::string> changes;
    for (const BankProblem& p : bank.problems) {
        if (p.kind != BankProblem::Kind::oldEnvelopeCount) continue;
        std::uint8_t& count = bytes.at(p.offset + 8 + 4);  // after the chunk header and the record id
        changes.push_back("ENVP @" + std::to_string(p.offset) + ": envelopeCount " + std::to_string(count) + " set to 1");
        count = 1;
    }
    if (changes.empty()) {
        std::cout << shownPath << ": nothing to fix, every envelope count matches its records\n";
        return 0;
    }
    try {
        replaceWhole(files, loaded->hostPath, shownPath, bytes);
    } catch (const Stop& failure) {
        std::cerr << "fenwaro-dump: " << failure.message() << "; " << shownPath << " is unchanged\n";
        return 2;
    }
    for (const std::string& change : changes) std::cout << change << '\n';
    std::cout << shownPath << ": " << counted(changes.size(), "envelope count", "envelope counts") << " set to 1\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine(argc, argv);
    const std::vector<std::string>& args = commandLine.arguments();
    bool json = false;
    bool html = false;
    bool fix = false;
    ReportOptions report;
    bool noAudio = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << usageLines << helpText;
            return 0;
        } else if (arg == "--version") {
            std::cout << "fenwaro-dump 1.0\n";
            return 0;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--html") {
            html = true;
        } else if (arg == "--no-audio") {
            noAudio = true;
        } else if (arg == "--fix-envelope-count") {
            fix = true;
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (json && html) return usageError("--json and --html do not go together");
    if (json && fix) return usageError("--json and --fix-envelope-count do not go together");
    if (html && fix) return usageError("--html and --fix-envelope-count do not go together");
    if (noAudio && !html) return usageError("--no-audio goes with --html");
    if (files.size() != 1) return usageError(files.empty() ? "no bank file given" : "one bank file at a time");
    NativeFileSystem system;
    if (fix) return fixEnvelopeCount(system, files[0]);
    report.audio = !noAudio;
    return dump(system, files[0], html ? Output::html : json ? Output::json : Output::text, report);
}
