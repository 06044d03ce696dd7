// fenwaro-dump: shows what is inside an InterWave bank and checks it.
//   fenwaro-dump [--json] <bank.fff>
// Exit code 0: the bank is consistent; 1: a check failed; 2: it cannot be read.

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bankread/bank_reader.h"
#include "host/paths.h"
#include "host/posix_file_system.h"
#include "host/stop.h"
#include "host/text.h"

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
        out_ << indent << c.id << " @" << c.offset << " length " << c.length << '\n';
        const std::string inner = indent + "    ";
        if (c.id == "CPRT") out_ << inner << "text \"" << c.text << "\"\n";
        if (c.dataId) {
            out_ << inner << "recordId " << hex4(c.dataId->recordCode) << "/" << hex4(c.dataId->instrumentCode) << ", name \""
                 << c.text << "\", " << (c.datFileSize ? std::to_string(*c.datFileSize) + " bytes" : "file missing") << '\n';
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
        if (c.id == "CPRT") out_ << ", \"text\": " << jsonString(c.text);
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

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool json = false;
    if (!args.empty() && args[0] == "--json") {
        json = true;
        args.erase(args.begin());
    }
    if (args.size() != 1 || args[0] == "-h" || args[0] == "--help") {
        std::cerr << "usage: fenwaro-dump [--json] <bank.fff>\n";
        return 2;
    }
    const std::string path = fenwaro::hostPathOf(args[0]);
    fenwaro::PosixFileSystem files;
    BankContents bank;
    try {
        const std::vector<std::uint8_t> bytes = readBankBytes(files, findInputPath(files, path, args[0]), args[0]);
        bank = readBank(files, bytes, directoryOf(path));
    } catch (const Stop& failure) {
        std::cerr << "fenwaro-dump: " << failure.message() << '\n';
        return 2;
    }

    if (json) {
        JsonPrinter printer(std::cout);
        std::cout << "{\"file\": " << jsonString(args[0]) << ", \"size\": " << bank.fileSize << ", \"chunks\": [";
        for (std::size_t i = 0; i < bank.chunks.size(); ++i) {
            if (i) std::cout << ", ";
            printer.chunk(bank.chunks[i]);
        }
        std::cout << "], \"problems\": [";
        for (std::size_t i = 0; i < bank.problems.size(); ++i) {
            std::cout << (i ? ", " : "") << "{\"offset\": " << bank.problems[i].offset
                      << ", \"message\": " << jsonString(bank.problems[i].message) << "}";
        }
        std::cout << "], \"consistent\": " << (bank.problems.empty() ? "true" : "false") << "}\n";
    } else {
        TextPrinter printer(std::cout);
        std::cout << args[0] << ": " << bank.fileSize << " bytes\n";
        for (const BankChunk& c : bank.chunks) printer.chunk(c, 0);
        if (bank.problems.empty()) {
            std::cout << "checks: the bank is consistent\n";
        } else {
            for (const BankProblem& p : bank.problems) std::cout << "PROBLEM @" << p.offset << ": " << p.message << '\n';
        }
    }
    return bank.problems.empty() ? 0 : 1;
}
