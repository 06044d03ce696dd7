#include "bankread/bank_reader.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/byte_file.h"
#include "host/little_endian.h"
#include "host/paths.h"
#include "host/text.h"

namespace fenwaro {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string idText(std::uint16_t code, std::uint16_t instrument) { return hex4(code) + "/" + hex4(instrument); }

class Reader {
public:
    Reader(FileSystem& files, const Bytes& bytes, std::string datDirectory)
        : files_(files), bytes_(bytes), datDirectory_(std::move(datDirectory)) {}

    BankContents read() {
        BankContents contents;
        contents.fileSize = bytes_.size();
        contents.chunks = readChunks(0, bytes_.size());
        check(contents);
        contents.problems = std::move(problems_);
        std::stable_sort(contents.problems.begin(), contents.problems.end(),
                         [](const BankProblem& a, const BankProblem& b) { return a.offset < b.offset; });
        return contents;
    }

private:
    void problem(std::size_t offset, std::string message) { problems_.push_back({offset, std::move(message)}); }

    std::vector<BankChunk> readChunks(std::size_t begin, std::size_t end) {
        std::vector<BankChunk> chunks;
        std::size_t at = begin;
        while (at < end) {
            if (end - at < 8) {
                problem(at, std::to_string(end - at) + " bytes left over, too few for a chunk header");
                break;
            }
            BankChunk c;
            c.id.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at), bytes_.begin() + static_cast<std::ptrdiff_t>(at + 4));
            c.offset = at;
            c.length = loadLittleEndian<std::uint32_t>(bytes_.data() + at + 4);
            const std::size_t room = end - at - 8;
            if (c.length > room) {
                problem(at, c.id + " length " + std::to_string(c.length) + " overruns its parent by " +
                                std::to_string(c.length - room) + " bytes");
            }
            c.contentEnd = at + 8 + std::min<std::size_t>(c.length, room);
            decode(c);
            at = c.contentEnd;
            chunks.push_back(std::move(c));
        }
        return chunks;
    }

    template <class Record>
    std::optional<Record> recordAt(const BankChunk& c, std::size_t at) {
        if (at + Record::byteSize > c.contentEnd) {
            problem(c.offset, c.id + " is too short for its record");
            return std::nullopt;
        }
        return decodeRecord<Record>(bytes_.data() + at);
    }

    std::string textAt(std::size_t at, std::size_t end) {
        std::string text;
        while (at < end && bytes_[at] != 0) text += static_cast<char>(bytes_[at++]);
        return text;
    }

    void decode(BankChunk& c) {
        const std::size_t content = c.contentOffset();
        if (c.id == "FFFF") {
            c.children = readChunks(content, c.contentEnd);
        } else if (c.id == "CPRT") {
            c.text = textAt(content, c.contentEnd);
        } else if (c.id == "DATA") {
            c.dataId = recordAt<RecordId>(c, content);
            if (c.dataId) {
                c.text = textAt(content + RecordId::byteSize, c.contentEnd);
                const std::string datPath = datDirectory_ + hostPathOf(c.text);
                c.datFileSize = regularFileSize(files_, findInputPath(files_, datPath, c.text), c.text);
            }
        } else if (c.id == "PROG") {
            c.program = recordAt<ProgramHeader>(c, content);
            if (c.program) c.children = readChunks(content + ProgramHeader::byteSize, c.contentEnd);
        } else if (c.id == "PTCH") {
            c.patch = recordAt<PatchRecord>(c, content);
        } else if (c.id == "LAYR") {
            c.layer = recordAt<LayerRecord>(c, content);
        } else if (c.id == "WAVE") {
            c.wave = recordAt<WaveRecord>(c, content);
        } else if (c.id == "ENVP") {
            // Records follow one another while the chunk has bytes for them.
            std::size_t at = content;
            while (at + EnvelopeHead::byteSize + EnvelopeBody::byteSize <= c.contentEnd) {
                EnvelopeRecord e;
                e.head = decodeRecord<EnvelopeHead>(bytes_.data() + at);
                e.body = decodeRecord<EnvelopeBody>(bytes_.data() + at + EnvelopeHead::byteSize);
                std::size_t points = std::size_t{e.body.attackPointCount} + e.body.releasePointCount;
                at += EnvelopeHead::byteSize + EnvelopeBody::byteSize;
                if (at + points * EnvelopePoint::byteSize > c.contentEnd) {
                    problem(c.offset, "ENVP record holds " + std::to_string(points) + " points, more than the chunk has room for");
                    points = (c.contentEnd - at) / EnvelopePoint::byteSize;
                }
                for (std::size_t i = 0; i < points; ++i, at += EnvelopePoint::byteSize)
                    e.points.push_back(decodeRecord<EnvelopePoint>(bytes_.data() + at));
                c.envelopes.push_back(std::move(e));
            }
            if (c.envelopes.empty()) problem(c.offset, "ENVP is too short for an envelope record");
        }
    }

    void check(const BankContents& contents) {
        std::set<std::pair<std::uint16_t, std::uint16_t>> envelopes;
        std::map<std::uint16_t, const BankChunk*> dataChunks;
        auto collect = [&](const auto& self, const std::vector<BankChunk>& chunks) -> void {
            for (const BankChunk& c : chunks) {
                for (const EnvelopeRecord& e : c.envelopes) envelopes.insert({e.head.recordCode, e.head.instrumentCode});
                if (c.dataId) dataChunks[c.dataId->recordCode] = &c;
                self(self, c.children);
            }
        };
        collect(collect, contents.chunks);

        for (const auto& [code, data] : dataChunks) {
            if (!data->datFileSize) problem(data->offset, "DATA names \"" + data->text + "\", which is not beside the bank");
        }
        auto walk = [&](const auto& self, const std::vector<BankChunk>& chunks) -> void {
            for (const BankChunk& c : chunks) {
                if (c.program) checkProgram(c, envelopes, dataChunks);
                self(self, c.children);
            }
        };
        walk(walk, contents.chunks);
    }

    void checkProgram(const BankChunk& program, const std::set<std::pair<std::uint16_t, std::uint16_t>>& envelopes,
                      const std::map<std::uint16_t, const BankChunk*>& dataChunks) {
        const BankChunk* layer = nullptr;
        std::size_t wavesAfterLayer = 0;
        std::vector<const BankChunk*> waves;
        for (const BankChunk& c : program.children) {
            if (c.layer) {
                layer = &c;
                wavesAfterLayer = 0;
                if (!envelopes.count({c.layer->envelopeRefCode, c.layer->envelopeRefInstrument}))
                    problem(c.offset, "LAYR envelopeRef " + idText(c.layer->envelopeRefCode, c.layer->envelopeRefInstrument) +
                                          " names no ENVP record");
            }
            if (!c.wave) continue;
            ++wavesAfterLayer;
            waves.push_back(&c);
            const WaveRecord& w = *c.wave;
            auto data = dataChunks.find(w.dataRefCode);
            if (data == dataChunks.end() || w.dataRefInstrument != 0) {
                problem(c.offset, "WAVE dataRef " + idText(w.dataRefCode, w.dataRefInstrument) + " names no DATA chunk");
            } else if (data->second->datFileSize) {
                const std::int64_t bytes = std::int64_t{w.waveSize} * ((w.waveFormat & waveFormat8Bit) != 0 ? 1 : 2);
                const std::int64_t end = std::int64_t{w.dataStart} + bytes;
                if (w.dataStart < 0 || bytes < 0 || end > *data->second->datFileSize)
                    problem(c.offset, "WAVE block " + std::to_string(w.dataStart) + " to " + std::to_string(end) +
                                          " reaches past the end of " + data->second->text + " (" +
                                          std::to_string(*data->second->datFileSize) + " bytes)");
            }
        }
        if (layer && layer->layer->waveCount != wavesAfterLayer)
            problem(layer->offset, "LAYR wave count " + std::to_string(layer->layer->waveCount) + " but " +
                                       std::to_string(wavesAfterLayer) + " WAVE chunks follow it");
        if (waves.empty()) return;
        int nextKey = 0;
        for (const BankChunk* c : waves) {
            const WaveRecord& w = *c->wave;
            if (w.lowKey > nextKey)
                problem(c->offset, "keys " + std::to_string(nextKey) + " to " + std::to_string(w.lowKey - 1) + " have no wave");
            if (w.lowKey < nextKey)
                problem(c->offset, "keys " + std::to_string(w.lowKey) + " to " + std::to_string(nextKey - 1) +
                                       " belong to two waves");
            if (w.highKey < w.lowKey) problem(c->offset, "WAVE key range " + std::to_string(w.lowKey) + " to " +
                                                              std::to_string(w.highKey) + " is empty");
            nextKey = std::max(nextKey, w.highKey + 1);
        }
        if (nextKey <= 255)
            problem(waves.back()->offset, "keys " + std::to_string(nextKey) + " to 255 have no wave");
    }

    FileSystem& files_;
    const Bytes& bytes_;
    std::string datDirectory_;
    std::vector<BankProblem> problems_;
};

}  // namespace

BankContents readBank(FileSystem& files, const std::vector<std::uint8_t>& bytes, const std::string& datDirectory) {
    return Reader(files, bytes, datDirectory).read();
}

std::vector<std::uint8_t> readBankBytes(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
    ByteFile file = ByteFile::openForReading(files, hostPath, shownPath);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    file.readAll(bytes.data(), bytes.size());
    file.close();
    return bytes;
}

}  // namespace fenwaro
