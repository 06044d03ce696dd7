#include "playback/bank_loader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "host/byte_file.h"
#include "host/paths.h"
#include "host/stop.h"

namespace fenwaro {

namespace {

struct DatFile {
    std::string name;
    std::size_t offset = 0;  // of its DATA chunk
    std::string hostPath;
    std::int64_t size = 0;
};

// Waves that name the same block share its samples.
struct BlockKey {
    std::string hostPath;
    std::int64_t start = 0;
    std::int64_t bytes = 0;
    bool eightBit = false;
    auto operator<=>(const BlockKey&) const = default;
};

// One FFFF section: its DATA chunks by record code, its envelope records.
struct Section {
    std::map<std::uint16_t, DatFile> dats;
    std::vector<const BankChunk*> envelopeChunks;
    std::vector<const BankChunk*> programs;
};

std::string at(std::size_t offset) { return "at offset " + std::to_string(offset); }

[[noreturn]] void fail(const std::string& message) { throw PlaybackError(message); }

template <class Visit>
void forEachChunk(const std::vector<BankChunk>& chunks, Visit&& visit) {
    for (const BankChunk& c : chunks) {
        visit(c);
        forEachChunk(c.children, visit);
    }
}

std::int64_t blockBytes(const WaveRecord& w) {
    return std::int64_t{w.waveSize} * ((w.waveFormat & waveFormat8Bit) != 0 ? 1 : 2);
}

// The bytes of the data part: the block less the 8-byte tail allowance.
std::int64_t dataBytes(const WaveRecord& w) {
    const std::int64_t bytesPerSample = (w.waveFormat & waveFormat8Bit) != 0 ? 1 : 2;
    const std::int64_t bytes = std::max<std::int64_t>(0, blockBytes(w) - 8);
    return bytes / bytesPerSample * bytesPerSample;
}

class Loader {
public:
    Loader(const BankContents& contents, std::string datDirectory) : contents_(contents), datDirectory_(std::move(datDirectory)) {
        if (!datDirectory_.empty() && datDirectory_.back() != '/') datDirectory_ += '/';
    }

    LoadedBank load() {
        collectSections();
        checkFiles();
        checkEnvelopeCounts();
        if (!contents_.problems.empty()) {
            const BankProblem& p = contents_.problems.front();
            std::string line = "the bank is damaged " + at(p.offset) + ": " + p.message;
            if (contents_.problems.size() > 1)
                line += " (and " + std::to_string(contents_.problems.size() - 1) + " more findings; fenwaro-dump lists them)";
            fail(line);
        }
        for (const Section& s : sections_)
            for (const BankChunk* program : s.programs) loadProgram(s, *program);
        return std::move(result_);
    }

private:
    void collectSections() {
        for (const BankChunk& top : contents_.chunks) {
            if (top.id != "FFFF") continue;
            Section s;
            forEachChunk(top.children, [&](const BankChunk& c) {
                if (c.dataId) {
                    if (!isPlainFileName(c.text))
                        fail("the DATA chunk " + at(c.offset) + " names \"" + c.text + "\", which is not a plain file name");
                    s.dats.emplace(c.dataId->recordCode, DatFile{c.text, c.offset, {}, 0});
                }
                if (!c.envelopes.empty()) s.envelopeChunks.push_back(&c);
                if (c.program) s.programs.push_back(&c);
            });
            sections_.push_back(std::move(s));
        }
    }

    void checkFiles() {
        for (Section& s : sections_) {
            for (auto& [code, dat] : s.dats) {
                dat.hostPath = findInputPath(datDirectory_ + dat.name);
                const auto size = regularFileSize(dat.hostPath);
                if (!size) fail("the sample file " + dat.name + " is missing (named by the DATA chunk " + at(dat.offset) + ")");
                dat.size = *size;
            }
            for (const BankChunk* program : s.programs)
                for (const BankChunk& c : program->children) {
                    if (!c.wave) continue;
                    const auto dat = s.dats.find(c.wave->dataRefCode);
                    if (dat == s.dats.end()) continue;  // the reader reports it
                    const std::int64_t end = std::int64_t{c.wave->dataStart} + blockBytes(*c.wave);
                    if (c.wave->dataStart >= 0 && blockBytes(*c.wave) >= 0 && end > dat->second.size)
                        fail("the sample file " + dat->second.name + " is too short: the WAVE " + at(c.offset) +
                             " needs bytes " + std::to_string(c.wave->dataStart) + " to " + std::to_string(end) +
                             ", the file has " + std::to_string(dat->second.size));
                }
        }
    }

    // Banks from before the count was mended say, in each ENVP record, how
    // many key ranges the instrument has, while the chunk holds one record.
    void checkEnvelopeCounts() {
        bool oldCount = false;
        for (const Section& s : sections_)
            for (const BankChunk* c : s.envelopeChunks) {
                const std::size_t said = c->envelopes.front().head.envelopeCount;
                const std::size_t held = c->envelopes.size();
                if (said == held) continue;
                if (held == 1 && said > 1) {
                    oldCount = true;
                    continue;
                }
                fail("the bank is damaged " + at(c->offset) + ": ENVP says it holds " + std::to_string(said) +
                     " envelope records and holds " + std::to_string(held));
            }
        if (oldCount)
            result_.warnings.push_back(
                "the bank's envelope records give a record count of an older fenwaro (more records than there are); "
                "it plays, but strict readers refuse such banks");
    }

    std::vector<PlaybackEnvelope> envelopesFor(const Section& s, const LayerRecord& layer, bool& byVelocity) {
        std::vector<PlaybackEnvelope> out;
        for (const BankChunk* c : s.envelopeChunks)
            for (const EnvelopeRecord& r : c->envelopes) {
                if (r.head.recordCode != layer.envelopeRefCode || r.head.instrumentCode != layer.envelopeRefInstrument)
                    continue;
                byVelocity = r.head.constant7 == 1;
                out.push_back(playbackEnvelopeOf(r));
            }
        return out;
    }

    ByteFile& openDat(const DatFile& dat) {
        auto it = open_.find(dat.hostPath);
        if (it == open_.end()) it = open_.emplace(dat.hostPath, ByteFile::openForReading(dat.hostPath, dat.name)).first;
        return it->second;
    }

    std::optional<PlaybackWave> loadWave(const Section& s, const BankChunk& c, int number) {
        const WaveRecord& w = *c.wave;
        const std::string keys = "keys " + std::to_string(w.lowKey) + " to " + std::to_string(w.highKey);
        if ((w.waveFormat & 0xA0) != 0) {
            result_.warnings.push_back("program " + std::to_string(number) + ": the WAVE " + at(c.offset) + " holds " +
                                       ((w.waveFormat & 0x80) != 0 ? "its data in the card's ROM" : "mu-law data") +
                                       ", which is not played: " + keys + " are silent");
            return std::nullopt;
        }
        PlaybackWave wave;
        wave.eightBit = (w.waveFormat & waveFormat8Bit) != 0;
        if ((w.waveFormat & waveFormatLooping) != 0)
            wave.loop = (w.waveFormat & waveFormatBidirectional) != 0 ? LoopKind::bidirectional : LoopKind::forward;
        wave.loopStart = w.loopStartPos;
        wave.loopEnd = w.loopEndPos;
        wave.pitchRatio = w.pitchRatio;
        wave.fadeoutLevel = w.fadeoutLevel;
        wave.lowKey = w.lowKey;
        wave.highKey = w.highKey;

        const std::int64_t bytes = dataBytes(w);
        const auto dat = s.dats.find(w.dataRefCode);
        if (bytes == 0 || dat == s.dats.end()) return wave;
        const BlockKey key{dat->second.hostPath, w.dataStart, bytes, wave.eightBit};
        if (const auto known = blocks_.find(key); known != blocks_.end()) {
            wave.samples = known->second;
            return wave;
        }
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
        try {
            ByteFile& file = openDat(dat->second);
            file.seek(w.dataStart);
            file.readAll(raw.data(), raw.size());
        } catch (const Stop& failure) {
            fail(failure.message());
        }
        auto samples = std::make_shared<std::vector<std::int16_t>>();
        if (wave.eightBit) {
            samples->reserve(raw.size());
            for (std::uint8_t b : raw) samples->push_back(static_cast<std::int16_t>(static_cast<std::int8_t>(b) * 256));
        } else {
            samples->reserve(raw.size() / 2);
            for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
                samples->push_back(static_cast<std::int16_t>(raw[i] | raw[i + 1] << 8));
        }
        wave.samples = samples;
        blocks_.emplace(key, std::move(samples));
        return wave;
    }

    void loadProgram(const Section& s, const BankChunk& chunk) {
        PlaybackProgram program;
        program.offset = chunk.offset;
        program.number = (chunk.program->instrumentCode & 0xFF) + 1;
        for (const BankChunk& c : chunk.children)
            if (c.patch) program.number = c.patch->programNumber + 1;
        if (const auto earlier = result_.bank.indexOf(program.number)) {
            result_.warnings.push_back("the programs " + at(result_.bank.programs[*earlier].offset) + " and " +
                                       at(program.offset) + " both have the number " + std::to_string(program.number) +
                                       ": the first plays");
            return;
        }
        const LayerRecord* layer = nullptr;
        for (const BankChunk& c : chunk.children) {
            if (c.layer) {
                if (layer) break;  // further layers are not played
                layer = &*c.layer;
                program.pan = layer->constant8;
                program.freqScale = layer->constant28;
                program.freqCenter = layer->constant30;
                program.envelopes = envelopesFor(s, *layer, program.envelopeByVelocity);
            }
            if (c.wave && layer)
                if (auto wave = loadWave(s, c, program.number)) program.waves.push_back(std::move(*wave));
        }
        result_.bank.programs.push_back(std::move(program));
    }

    const BankContents& contents_;
    std::string datDirectory_;
    std::vector<Section> sections_;
    std::map<std::string, ByteFile> open_;
    std::map<BlockKey, std::shared_ptr<const std::vector<std::int16_t>>> blocks_;
    LoadedBank result_;
};

}  // namespace

PlaybackEnvelope playbackEnvelopeOf(const EnvelopeRecord& r) {
    PlaybackEnvelope e;
    e.mode = r.head.sustainMode;
    e.highRange = r.body.constant18;
    e.flatLevel = r.body.flatLevel;
    e.flatRate = r.body.flatRate;
    e.releaseRate = r.body.releaseRate;
    const std::size_t attack = std::min<std::size_t>(r.body.attackPointCount, r.points.size());
    for (std::size_t i = 0; i < r.points.size(); ++i)
        (i < attack ? e.attack : e.release).push_back({r.points[i].level, r.points[i].rate});
    return e;
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

LoadedBank loadPlaybackBank(const BankContents& contents, const std::string& datDirectory) {
    return Loader(contents, datDirectory).load();
}

}  // namespace fenwaro
