#include "playback/bank_loader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "host/byte_file.h"
#include "host/little_endian.h"
#include "host/stop.h"

namespace fenwaro {

namespace {

// Waves that name the same block share its samples.
struct BlockKey {
    std::string hostPath;
    std::int64_t start = 0;
    std::int64_t bytes = 0;
    bool eightBit = false;
    // Spelt out: the C++ library of emscripten 3.1.6 has no <=> for strings.
    bool operator<(const BlockKey& other) const {
        return std::tie(hostPath, start, bytes, eightBit) < std::tie(other.hostPath, other.start, other.bytes, other.eightBit);
    }
};

std::string at(std::size_t offset) { return "at offset " + std::to_string(offset); }

[[noreturn]] void fail(const std::string& message) { throw Stop(exitBankDamaged, message); }

// The reader has checked the bank: its damage stops a bank that is to be
// played, its warnings are passed on. Programs, envelopes and the DATA chunk
// of each wave come from the reader's list, looked up in their own section.
class Loader {
public:
    Loader(FileSystem& files, const BankContents& contents, std::string datDirectory, LoadMode mode)
        : files_(files), contents_(contents), datDirectory_(std::move(datDirectory)), mode_(mode) {
        if (!datDirectory_.empty() && datDirectory_.back() != '/') datDirectory_ += '/';
    }

    LoadedBank load() {
        if (mode_ == LoadMode::playable && contents_.damaged()) {
            const auto first = std::find_if(contents_.problems.begin(), contents_.problems.end(), [](const BankProblem& p) {
                return p.severity == BankProblem::Severity::damage;
            });
            std::string line = "the bank is damaged " + at(first->offset) + ": " + printable(first->message);
            if (contents_.damageCount() > 1)
                line += " (and " + std::to_string(contents_.damageCount() - 1) + " more; fenwaro-dump lists them)";
            fail(line);
        }
        // The count of older banks stands in every multi-range instrument's
        // record: one line says it for all of them.
        std::size_t oldCounts = 0;
        for (const BankProblem& p : contents_.problems) {
            if (p.severity != BankProblem::Severity::warning) continue;
            if (p.kind == BankProblem::Kind::oldEnvelopeCount)
                ++oldCounts;
            else
                result_.warnings.push_back(at(p.offset) + ": " + printable(p.message));
        }
        if (oldCounts > 0)
            result_.warnings.insert(result_.warnings.begin(),
                                    std::to_string(oldCounts) + (oldCounts == 1 ? " envelope record carries" : " envelope records carry") +
                                        " the record count of older banks: it plays, but strict readers refuse such banks "
                                        "(fenwaro-dump --fix-envelope-count mends it)");
        for (const BankProgram& p : programsOf(contents_))
            if (!p.shadowed && p.program && p.layer) loadProgram(p);
        for (auto& [path, file] : open_) file.close();
        return std::move(result_);
    }

private:
    ByteFile* openDat(const std::string& hostPath, const std::string& name) {
        auto it = open_.find(hostPath);
        if (it == open_.end()) it = open_.emplace(hostPath, ByteFile::openForReading(files_, hostPath, name)).first;
        return &it->second;
    }

    std::optional<PlaybackWave> loadWave(const BankProgram::Wave& entry, int number) {
        const WaveRecord& w = *entry.wave->wave;
        const std::string keys = "keys " + std::to_string(w.lowKey) + " to " + std::to_string(w.highKey);
        if ((w.waveFormat & (waveFormatMuLaw | waveFormatRom)) != 0) {
            result_.warnings.push_back(programName(number) + ": the WAVE " + at(entry.wave->offset) +
                                       " holds " + ((w.waveFormat & waveFormatRom) != 0 ? "its data in the card's ROM" : "mu-law data") +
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

        const std::int64_t bytes = dataBytesOf(w);
        // Only a plain name is ever opened; the reader has said what is wrong with the others.
        const auto hostPath = entry.data ? datFilePath(files_, *entry.data, datDirectory_) : std::nullopt;
        if (bytes == 0 || !hostPath || w.dataStart < 0) return wave;
        // For a report, a block the reader found missing is left silent; any
        // other failure to read it is a failure of the report.
        if (mode_ == LoadMode::whatCanBeRead && (!entry.data->datFileSize || w.dataStart + bytes > *entry.data->datFileSize))
            return wave;
        const BlockKey key{*hostPath, w.dataStart, bytes, wave.eightBit};
        if (const auto known = blocks_.find(key); known != blocks_.end()) {
            wave.samples = known->second;
            return wave;
        }
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
        {
            // A failed file operation goes on as itself (Stop).
            ByteFile* file = openDat(*hostPath, entry.data->text);
            file->seek(w.dataStart);
            file->readAll(raw.data(), raw.size());
        }
        auto samples = std::make_shared<std::vector<std::int16_t>>();
        if (wave.eightBit) {
            samples->reserve(raw.size());
            for (std::uint8_t b : raw) samples->push_back(static_cast<std::int16_t>(static_cast<std::int8_t>(b) * 256));
        } else {
            samples->reserve(raw.size() / 2);
            for (std::size_t i = 0; i + 1 < raw.size(); i += 2) samples->push_back(loadLittleEndian<std::int16_t>(&raw[i]));
        }
        wave.samples = samples;
        blocks_.emplace(key, std::move(samples));
        return wave;
    }

    void loadProgram(const BankProgram& p) {
        PlaybackProgram program;
        program.offset = p.program->offset;
        // The number the reader goes by, so that its "first of two" is the one that plays.
        program.number = midiProgramOf(p.program->program->instrumentCode);
        const LayerRecord& layer = *p.layer->layer;
        program.pan = layer.pan;
        program.freqScale = layer.freqScale;
        program.freqCenter = layer.freqCenter;
        if (p.envelope) {
            for (const EnvelopeRecord& r : p.envelope->envelopes) {
                program.envelopeByVelocity = r.head.indexType == 1;
                program.envelopes.push_back(playbackEnvelopeOf(r));
            }
        }
        for (const BankProgram::Wave& w : p.waves)
            if (w.wave && w.wave->wave)
                if (auto wave = loadWave(w, program.number)) program.waves.push_back(std::move(*wave));
        result_.bank.programs.push_back(std::move(program));
    }

    FileSystem& files_;
    const BankContents& contents_;
    std::string datDirectory_;
    LoadMode mode_;
    std::map<std::string, ByteFile> open_;
    std::map<BlockKey, std::shared_ptr<const std::vector<std::int16_t>>> blocks_;
    LoadedBank result_;
};

}  // namespace

PlaybackEnvelope playbackEnvelopeOf(const EnvelopeRecord& r) {
    PlaybackEnvelope e;
    e.mode = r.head.sustainMode;
    e.highRange = r.body.highRange;
    e.flatLevel = r.body.flatLevel;
    e.flatRate = r.body.flatRate;
    e.releaseRate = r.body.releaseRate;
    const std::size_t attack = std::min<std::size_t>(r.body.attackPointCount, r.points.size());
    for (std::size_t i = 0; i < r.points.size(); ++i)
        (i < attack ? e.attack : e.release).push_back({r.points[i].level, r.points[i].rate});
    return e;
}

LoadedBank loadPlaybackBank(FileSystem& files, const BankContents& contents, const std::string& datDirectory,
                            LoadMode mode) {
    return Loader(files, contents, datDirectory, mode).load();
}

}  // namespace fenwaro
