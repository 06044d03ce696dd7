/*
 * Turns a tracker module held in memory into XI instruments, with text lines for what an XI or the
 * bank does not carry. An XM is read from its own bytes; other formats go through libxmp, whose
 * decoded structures are mapped field by field. On that path an instrument's samples are converted
 * first, because the note map must know which subinstrument became which XI sample; envelopes,
 * fadeout and vibrato then go into the same header. An empty result means the bytes were not taken
 * as a module, while a damaged module or one without sample data ends in a stop call.
 */
#include "import/module_import.h"

#include <xmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "host/little_endian.h"
#include "host/stop.h"
#include "import/xm_instruments.h"

namespace fenwaro {

// Expects ascending keys without duplicates, since a run grows only while the next key is exactly
// one higher. An empty list would give a bare "keys ", so the callers test for that first.
std::string keyList(const std::vector<int>& keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size();) {
        // j walks to the end of the run that starts at i. For 3, 5, 6, 7 the first run is 3 alone,
        // and the second stops at 7 and gives "5 to 7".
        std::size_t j = i;
        while (j + 1 < keys.size() && keys[j + 1] == keys[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(keys[i]);
        if (j > i) out += " to " + std::to_string(keys[j]);
        i = j + 1;
    }
    return (keys.size() == 1 ? "key " : "keys ") + out;
}

std::string cleanText(const std::string& raw) {
    std::string out;
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged; the text's character set is not converted.
        out.push_back(u < 0x20 || u == 0x7F ? ' ' : c);
    }
    const auto first = out.find_first_not_of(' ');
    // Text of nothing but spaces must leave here, because substr from npos would throw.
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// Counts the data actually held, not the length the sample headers state, so an instrument whose
// frames are left out comes out smaller here by those bytes.
std::int64_t xiFileSize(const XiInstrumentFile& xi) {
    std::int64_t size = xiFirstSampleHeader + xiSampleHeaderSize * static_cast<std::int64_t>(xi.samples.size());
    for (const XiSample& s : xi.samples) size += static_cast<std::int64_t>(s.data.size());
    return size;
}

namespace {

// ---- XM: the module's own bytes ----

ImportedFile importXm(const std::vector<std::uint8_t>& bytes, const std::string& shownName) {
    XmModuleContents module = readXmInstruments(bytes, shownName);
    ImportedFile out;
    out.title = cleanText(fieldText(module.title));
    out.format = "XM (" + cleanText(fieldText(module.trackerName)) + ")";
    if (module.cut) {
        // With 10 instruments declared and the cut in number 4, six more follow: "instrument 4 and
        // the 6 after it are lost".
        const int after = module.declaredInstruments - module.cut->instrument;
        const std::string lost = "instrument " + std::to_string(module.cut->instrument) +
                                 (after == 0 ? " is lost" : " and the " + std::to_string(after) + " after it are lost");
        out.losses.push_back("the file ends inside " + module.cut->where + ": " + lost);
    }
    for (XmInstrument& in : module.instruments) {
        bool hasData = false;
        // One sample with a length is enough to keep the instrument; its empty samples stay in
        // place, so the note map's sample numbers still fit.
        for (const XiSample& s : in.xi.samples) hasData = hasData || s.header.length > 0;
        if (!hasData) {
            ++out.emptySlots;
            continue;
        }
        ImportedInstrument result;
        result.number = in.number;
        result.name = cleanText(fieldText(in.name));
        // From here on the samples and header must be read through `result`, as `in.xi` has been
        // moved from. The other fields of `in` are still intact.
        result.xi = std::move(in.xi);
        XiFileHeader& file = result.xi.file;
        // The header is built with an empty name and then given the module's raw name field, so
        // the XI keeps those bytes exactly while `result.name` holds the cleaned form.
        file = xiFileHeader("", xiTrackerName);
        file.name = in.name;
        if (!in.packedSamples.empty()) {
            std::vector<std::string> numbers;
            for (int n : in.packedSamples) numbers.push_back(std::to_string(n));
            std::string list = numbers.size() == 1 ? "sample " : "samples ";
            for (std::size_t k = 0; k < numbers.size(); ++k) list += (k == 0 ? "" : ", ") + numbers[k];
            result.notes.push_back(list + " packed (ADPCM) in the module: decoded into 8-bit data");
        }
        const InstrumentHeader& h = result.xi.header;
        const std::size_t count = result.xi.samples.size();
        std::vector<int> missing;
        // Notes count from 1 and keys from firstXiKey, hence the shift. Sample numbers count from
        // 0, so an entry equal to `count` already points past the last sample.
        for (int note = 1; note <= xiNoteCount; ++note)
            if (h.sampleOfNote(note) >= count) missing.push_back(note - 1 + firstXiKey);
        if (!missing.empty())
            result.notes.push_back(keyList(missing) + " name samples the instrument lacks: they stay silent");
        // Bit 0x04 is the loop and 0x01 the envelope's switch. A loop in an envelope that is
        // switched off changes nothing, so it gets no line.
        if ((h.volumeType & 0x04) != 0 && (h.volumeType & 0x01) != 0)
            result.notes.push_back("volume envelope loop: kept in the XI, the bank does not play it");
        if ((h.panningType & 0x01) != 0) result.notes.push_back("panning envelope: kept in the XI, the bank does not play it");
        if (h.vibratoDepth != 0) result.notes.push_back("auto-vibrato: kept in the XI, the bank does not play it");
        out.instruments.push_back(std::move(result));
    }
    return out;
}

// ---- everything else: libxmp's decoded form ----

struct ContextDeleter {
    // A loaded module has to be released before its context is freed. The state is asked first
    // because the context may go away after a load that failed, with no module in it.
    void operator()(void* context) const {
        auto c = static_cast<xmp_context>(context);
        if (xmp_get_player(c, XMP_PLAYER_STATE) != XMP_STATE_UNLOADED) xmp_release_module(c);
        xmp_free_context(c);
    }
};

// An envelope between libxmp's form and the XI's: points as tick and value, with sustain and loop
// as indexes into `points` before any reduction.
struct Envelope {
    std::vector<std::pair<int, int>> points;
    std::optional<std::size_t> sustain;
    std::optional<std::pair<std::size_t, std::size_t>> loop;
};

Envelope envelopeOf(const xmp_envelope& e, int valueOffset) {
    Envelope out;
    // The point count comes from the file's data, so it is held to the size of libxmp's array
    // before that is read. The array alternates tick and value.
    const int count = std::clamp(e.npt, 0, XMP_MAX_ENV_POINTS);
    for (int i = 0; i < count; ++i)
        out.points.emplace_back(e.data[2 * i], std::clamp(e.data[2 * i + 1] + valueOffset, 0, 64));
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // Without points, each index becomes 0.
    auto index = [count](int i) { return static_cast<std::size_t>(std::clamp(i, 0, std::max(count - 1, 0))); };
    if ((e.flg & XMP_ENVELOPE_SUS) != 0) out.sustain = index(e.sus);
    if ((e.flg & XMP_ENVELOPE_LOOP) != 0) out.loop = std::pair{index(e.lps), index(e.lpe)};
    return out;
}

// Fits the envelope into the XI's 12 points and writes it to the fields.
void putEnvelope(const Envelope& e, const char* what, std::array<XiEnvelopePoint, 12>& points, std::uint8_t& count,
                 std::uint8_t& sustain, std::uint8_t& loopStart, std::uint8_t& loopEnd, std::uint8_t& type,
                 std::vector<std::string>& notes) {
    // Sustain and loop points must survive the reduction, as the XI refers to them by index. They
    // are three at most, and with the two end points they leave room under the limit.
    std::vector<std::size_t> keep;
    if (e.sustain) keep.push_back(*e.sustain);
    if (e.loop) {
        keep.push_back(e.loop->first);
        keep.push_back(e.loop->second);
    }
    const std::vector<std::size_t> kept = reduceEnvelope(e.points, xiMaxEnvelopePoints, keep);
    if (kept.size() < e.points.size())
        notes.push_back(std::string(what) + " envelope of " + std::to_string(e.points.size()) + " points reduced to " +
                        std::to_string(kept.size()) + " (dropping first the points whose loss changes the curve least)");
    // Gives a point's new index after the reduction. `kept` is ascending and holds the pinned
    // points, so the search finds an exact match: if points 3 and 7 were dropped, the old point 9
    // is now at index 7.
    auto at = [&kept](std::size_t original) {
        return static_cast<std::uint8_t>(std::lower_bound(kept.begin(), kept.end(), original) - kept.begin());
    };
    int lastTick = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto& [tick, value] = e.points[kept[i]];
        // Ticks may not run backwards: a tick below the one before is raised to it, so 10, 8, 20
        // become 10, 10, 20.
        lastTick = std::clamp(tick, lastTick, 0xFFFF);
        points[i] = {static_cast<std::uint16_t>(lastTick), static_cast<std::uint16_t>(value)};
    }
    count = static_cast<std::uint8_t>(kept.size());
    // Assigns the whole byte, so the sustain and loop bits have to be added after this line.
    type = kept.empty() ? 0 : 0x01;
    if (e.sustain) {
        sustain = at(*e.sustain);
        type |= 0x02;
    }
    if (e.loop) {
        loopStart = at(e.loop->first);
        loopEnd = at(e.loop->second);
        type |= 0x04;
    }
}

// The field may fill its array without a closing zero, so strnlen bounds the read.
std::string sampleName(const char* name) { return cleanText(std::string(name, strnlen(name, 32))); }

// One subinstrument's sample as an XI sample: its loop, tuning and delta-coded data.
XiSample xiSampleOf(const xmp_subinstrument& sub, const xmp_sample& smp, bool itLike, std::vector<std::string>& notes) {
    XiSample x;
    const bool wide = (smp.flg & XMP_SAMPLE_16BIT) != 0;
    const int bytesPer = wide ? 2 : 1;
    // libxmp counts length and loop points in frames, the XI header in bytes. The arithmetic stays
    // in frames and is multiplied by bytesPer when stored.
    const int length = std::max(smp.len, 0);
    x.header.length = length * bytesPer;
    // Clamping the end to no less than the start keeps the loop length from going negative. With
    // 100 frames and a loop from 120 to 90, both become 100, and the empty loop is dropped below.
    int loopStart = std::clamp(smp.lps, 0, length);
    int loopEnd = std::clamp(smp.lpe, loopStart, length);
    std::uint8_t loop = 0;
    // The ordinary loop wins when a sample has both kinds. In the loop bits 0x01 runs forwards and
    // 0x02 goes back and forth.
    if ((smp.flg & XMP_SAMPLE_LOOP) != 0) {
        loop = (smp.flg & XMP_SAMPLE_LOOP_BIDIR) != 0 ? 0x02 : 0x01;
        if ((smp.flg & XMP_SAMPLE_LOOP_REVERSE) != 0)
            notes.push_back("sample " + std::to_string(sub.sid + 1) + ": backwards loop played forwards");
        if ((smp.flg & XMP_SAMPLE_SLOOP) != 0)
            notes.push_back("sample " + std::to_string(sub.sid + 1) + ": sustain loop left out (XI samples have one loop)");
    } else if ((smp.flg & XMP_SAMPLE_SLOOP) != 0) {
        notes.push_back("sample " + std::to_string(sub.sid + 1) +
                        ": sustain loop kept as its loop, which goes on after key-up");
        loop = (smp.flg & XMP_SAMPLE_SLOOP_BIDIR) != 0 ? 0x02 : 0x01;
    }
    // Type and points are cleared together, so the header has neither a loop type without frames
    // nor leftover points without a type.
    if (loop == 0 || loopEnd <= loopStart) {
        loop = 0;
        loopStart = loopEnd = 0;
    }
    // A 16-bit loop from frame 100 to 300 is stored as start 200 and length 400.
    x.header.loopStart = loopStart * bytesPer;
    x.header.loopLength = (loopEnd - loopStart) * bytesPer;
    x.header.volume = static_cast<std::uint8_t>(std::clamp(sub.vol, 0, 64));
    x.header.finetune = static_cast<std::int8_t>(std::clamp(sub.fin, -128, 127));
    x.header.relativeNote = static_cast<std::int8_t>(std::clamp(sub.xpo, -96, 95));
    // A negative pan means that the subinstrument sets none, so the sample goes to the middle,
    // 128.
    x.header.panning = static_cast<std::uint8_t>(sub.pan < 0 ? 128 : std::clamp(sub.pan, 0, 255));
    x.header.sampleType = static_cast<std::uint8_t>(loop | (wide ? 0x10 : 0));
    x.trailer.name = paddedField<22>(sampleName(smp.name).substr(0, 22), ' ');
    if (smp.data != nullptr && length > 0) {
        if (wide) {
            // The frames arrive as a byte pointer. Copying them into 16-bit values avoids reading
            // through a pointer that may not be aligned for them.
            std::vector<std::uint16_t> values(static_cast<std::size_t>(length));
            std::memcpy(values.data(), smp.data, values.size() * 2);
            x.data = deltaCode16(values);
        } else {
            x.data = deltaCode8(std::vector<std::uint8_t>(smp.data, smp.data + length));
        }
    } else {
        // With no data written, the header must not promise bytes: a reader would take what
        // follows as this sample's frames.
        x.header.length = 0;
        x.header.loopStart = x.header.loopLength = 0;
        x.header.sampleType = 0;
    }
    if (itLike) {
        if (sub.gvl != 64) notes.push_back("sample " + std::to_string(sub.sid + 1) + ": global volume " +
                                           std::to_string(sub.gvl) + " of 64 not held");
        // The top bit marks a cutoff or resonance as in use; a value without it has no effect and
        // needs no line.
        if ((sub.ifc & 0x80) != 0 || (sub.ifr & 0x80) != 0) notes.push_back("filter cutoff and resonance not held");
        if (sub.rvv != 0) notes.push_back("random volume and panning variation not held");
    }
    return x;
}

// Keys outside the 96 notes that the bank plays with the edge note's sample, not their own.
std::string edgeLine(const std::vector<int>& keys, const char* side, int edgeKey) {
    const bool one = keys.size() == 1;
    return keyList(keys) + (one ? " lies " : " lie ") + side + " the XI's 96 notes (keys 12 to 107): " +
           (one ? "it plays" : "they play") + " what key " + std::to_string(edgeKey) + " plays, not " +
           (one ? "its" : "their") + " own sample";
}

// The note map: XI note n is key n + 11. A key that plays no sample the XI
// holds gets an empty slot, which the bank leaves silent: an entry of 16 or
// more would be clamped by some trackers (MilkyTracker) to sample 16. With
// all 16 slots in use there is none, so such a key plays its nearest key's
// sample.
void putNoteMap(const xmp_instrument& in, const std::vector<int>& xiSampleIndex, std::size_t sampleCount,
                InstrumentHeader& h, std::vector<std::string>& notes) {
    // The XI sample the module plays at `key`, or -1; `unheld` when it plays one the XI lacks.
    auto played = [&](int key, bool* unheld) {
        // 0xFF marks a key without a subinstrument. The comparison with nsm also guards the index
        // into xiSampleIndex, whose entry is -1 for a subinstrument that got no XI sample.
        const auto sub = in.map[key].ins;
        const bool used = sub != 0xFF && sub < in.nsm;
        const int xiSample = used ? xiSampleIndex[sub] : -1;
        if (unheld != nullptr) *unheld = used && xiSample < 0;
        return xiSample;
    };
    std::array<int, xiNoteCount> given{};
    // The two reasons for playing nothing are kept apart: `unheld` keys lose a sound they had,
    // while `unmapped` keys were silent in the module too.
    std::vector<int> transposed, unheld, unmapped;
    for (int n = 0; n < xiNoteCount; ++n) {
        const int key = n + firstXiKey;
        bool lacking = false;
        given[static_cast<std::size_t>(n)] = played(key, &lacking);
        if (given[static_cast<std::size_t>(n)] >= 0) {
            if (in.map[key].xpo != 0) transposed.push_back(key);
        } else {
            (lacking ? unheld : unmapped).push_back(key);
        }
    }
    const bool slotFree = sampleCount < xiMaxSamples;
    for (int n = 0; n < xiNoteCount; ++n) {
        int entry = given[static_cast<std::size_t>(n)];
        // The first unused slot has the index sampleCount: with 5 samples in slots 0 to 4, silent
        // keys point to slot 5.
        if (entry < 0 && slotFree) entry = static_cast<int>(sampleCount);
        // The nearest note that plays a sample, the lower one of two as near.
        for (int d = 1; entry < 0 && d < xiNoteCount; ++d) {
            // Searches `given`, the module's own map, and not the entries filled in so far, so
            // that a substitute does not spread from key to key. For n = 40 with samples at notes
            // 37 and 43, d reaches 3 and note 37 wins.
            for (const int m : {n - d, n + d})
                if (entry < 0 && m >= 0 && m < xiNoteCount && given[static_cast<std::size_t>(m)] >= 0)
                    entry = given[static_cast<std::size_t>(m)];
        }
        // An entry is still -1 here when no slot is free and none of the 96 notes plays a held
        // sample; the map then gets 0.
        h.sampleMap[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(std::max(entry, 0));
    }
    // The bank plays keys below and above the 96 notes with the edge notes' samples; only
    // keys whose own sample differs lose it. libxmp's key 120 is no note of the trackers' ten octaves.
    auto inBank = [&](std::size_t n) { return h.sampleMap[n] < sampleCount ? int{h.sampleMap[n]} : -1; };
    std::vector<int> below, above;
    // Looks at keys 0 to 11 and 108 to 119. If key 5 and key 12 both play sample 2, nothing is
    // lost and there is no line; a key without a held sample is passed over as well.
    for (int key = 0; key < 120 && key < XMP_MAX_KEYS; ++key) {
        if (key >= firstXiKey && key < firstXiKey + xiNoteCount) continue;
        const int own = played(key, nullptr);
        const int edge = inBank(key < firstXiKey ? 0 : xiNoteCount - 1);
        if (own >= 0 && own != edge) (key < firstXiKey ? below : above).push_back(key);
    }
    if (!below.empty()) notes.push_back(edgeLine(below, "below", firstXiKey));
    if (!above.empty()) notes.push_back(edgeLine(above, "above", firstXiKey + xiNoteCount - 1));
    if (!transposed.empty())
        notes.push_back(keyList(transposed) + " have their own transpose, which an XI cannot hold: they play untransposed");
    if (!unheld.empty())
        notes.push_back(keyList(unheld) + " play samples the XI does not hold: " +
                        (slotFree ? "they are silent" : "they play the nearest key's sample"));
    // With a free slot these keys stay silent, just as in the module, so there is nothing to
    // report.
    if (!unmapped.empty() && !slotFree)
        notes.push_back(keyList(unmapped) + (unmapped.size() == 1 ? " plays" : " play") +
                        " no sample in the module: with all 16 sample slots of the XI in use, " +
                        (unmapped.size() == 1 ? "it plays" : "they play") +
                        " the nearest key's sample, where the module leaves " + (unmapped.size() == 1 ? "it" : "them") +
                        " silent");
}

// The volume and panning envelopes, and a line for every envelope an XI cannot hold.
void putEnvelopes(const xmp_instrument& in, bool itLike, InstrumentHeader& h, std::vector<std::string>& notes) {
    // The volume envelope is written even when it is switched off, so its points stay in the XI.
    // putEnvelope sets the on bit whenever there are points, so the bit has to be cleared
    // afterwards.
    const Envelope volume = envelopeOf(in.aei, 0);
    putEnvelope(volume, "volume", h.volumeEnvelope, h.volumePointCount, h.volumeSustainPoint, h.volumeLoopStart,
                h.volumeLoopEnd, h.volumeType, notes);
    if ((in.aei.flg & XMP_ENVELOPE_ON) == 0) h.volumeType = static_cast<std::uint8_t>(h.volumeType & ~0x01);
    // libxmp gives sustain as a range of points, and the XI has room for one. The range's start is
    // used, and a line is due only if its end differs. Points are counted from 1 in the text.
    if ((in.aei.flg & XMP_ENVELOPE_SUS) != 0 && in.aei.sue != in.aei.sus)
        notes.push_back("volume sustain loop over points " + std::to_string(in.aei.sus + 1) + " to " +
                        std::to_string(in.aei.sue + 1) + ": kept as a sustain at point " + std::to_string(in.aei.sus + 1));
    if ((in.aei.flg & XMP_ENVELOPE_LOOP) != 0 && (in.aei.flg & XMP_ENVELOPE_ON) != 0)
        notes.push_back("volume envelope loop: kept in the XI, the bank does not play it");
    if ((in.aei.flg & XMP_ENVELOPE_CARRY) != 0) notes.push_back("volume envelope carry not held");
    if ((in.pei.flg & XMP_ENVELOPE_ON) != 0) {
        // libxmp gives IT panning envelopes around 0 (-32 to 32), XM ones from 0 to 64.
        const Envelope panning = envelopeOf(in.pei, itLike ? 32 : 0);
        putEnvelope(panning, "panning", h.panningEnvelope, h.panningPointCount, h.panningSustainPoint,
                    h.panningLoopStart, h.panningLoopEnd, h.panningType, notes);
        notes.push_back("panning envelope: kept in the XI, the bank does not play it");
    }
    if ((in.fei.flg & XMP_ENVELOPE_ON) != 0)
        notes.push_back((in.fei.flg & XMP_ENVELOPE_FLT) != 0 ? "filter envelope not held" : "pitch envelope not held");
}

// The first subinstrument's vibrato, and its new-note actions an XI cannot hold.
void putVibrato(const xmp_instrument& in, bool itLike, InstrumentHeader& h, std::vector<std::string>& notes) {
    // Without subinstruments there is no sub[0] to read, and the vibrato fields keep what the
    // header started with.
    if (in.nsm <= 0) return;
    const xmp_subinstrument& first = in.sub[0];
    h.vibratoType = static_cast<std::uint8_t>(std::clamp(first.vwf, 0, 255));
    h.vibratoSweep = static_cast<std::uint8_t>(std::clamp(first.vsw, 0, 255));
    h.vibratoDepth = static_cast<std::uint8_t>(std::clamp(first.vde, 0, 255));
    h.vibratoRate = static_cast<std::uint8_t>(std::clamp(first.vra, 0, 255));
    if (first.vde != 0) notes.push_back("auto-vibrato: kept in the XI, the bank does not play it");
    if (itLike) {
        static const char* const actions[] = {"cut", "continue", "note off", "fade"};
        // The mask holds the index within the four names of the table.
        if (first.nna != XMP_INST_NNA_CUT)
            notes.push_back(std::string("new-note action \"") + actions[first.nna & 3] + "\" not held");
        if (first.dct != XMP_INST_DCT_OFF) notes.push_back("duplicate check not held");
    }
}

// Builds one instrument from libxmp's structures, copying what it needs, so the result does not
// depend on the context that owns `mod`.
ImportedInstrument fromLibxmp(const xmp_module& mod, int index, bool itLike) {
    const xmp_instrument& in = mod.xxi[index];
    ImportedInstrument out;
    out.number = index + 1;
    out.name = sampleName(in.name);
    auto& notes = out.notes;
    out.xi.file = xiFileHeader(out.name.substr(0, 22), xiTrackerName);

    // One XI sample per subinstrument that has a playable sample, in order, at most 16.
    std::vector<int> xiSampleIndex(static_cast<std::size_t>(std::max(in.nsm, 0)), -1);
    std::vector<int> dropped;
    for (int s = 0; s < in.nsm; ++s) {
        const xmp_subinstrument& sub = in.sub[s];
        if (sub.sid < 0 || sub.sid >= mod.smp) continue;
        const xmp_sample& smp = mod.xxs[sub.sid];
        if ((smp.flg & XMP_SAMPLE_SYNTH) != 0) {
            notes.push_back("sample " + std::to_string(sub.sid + 1) + " is a synthesised patch, which an XI cannot hold: left out");
            continue;
        }
        // Checked after the skips above, so subinstruments without a usable sample take none of
        // the 16 places. If 20 are usable, the last four are dropped.
        if (out.xi.samples.size() >= xiMaxSamples) {
            dropped.push_back(s + 1);
            continue;
        }
        xiSampleIndex[static_cast<std::size_t>(s)] = static_cast<int>(out.xi.samples.size());
        out.xi.samples.push_back(xiSampleOf(sub, smp, itLike, notes));
    }
    if (!dropped.empty())
        notes.push_back(std::to_string(in.nsm) + " samples, more than the 16 an XI holds: the last " +
                        std::to_string(dropped.size()) + " are left out");

    InstrumentHeader& h = out.xi.header;
    // Needs the finished index table and sample count: the count decides whether a slot is free
    // for silent keys.
    putNoteMap(in, xiSampleIndex, out.xi.samples.size(), h, notes);
    putEnvelopes(in, itLike, h, notes);
    // libxmp holds the fadeout at twice the XM's scale.
    h.volumeFadeout = static_cast<std::uint16_t>(std::clamp(in.rls / 2, 0, 0xFFF));
    putVibrato(in, itLike, h, notes);
    return out;
}

bool hasSampleData(const xmp_module& mod, int index) {
    const xmp_instrument& in = mod.xxi[index];
    for (int s = 0; s < in.nsm; ++s) {
        // The sample number is checked against the module's count before it is used as an index,
        // as a subinstrument may name a sample that does not exist.
        const int sid = in.sub[s].sid;
        if (sid >= 0 && sid < mod.smp && mod.xxs[sid].len > 0 && mod.xxs[sid].data != nullptr) return true;
    }
    return false;
}

// Where the sample data of a 15-instrument Soundtracker file should lie. The data follow one
// another without gaps, so the start and the lengths place each sample.
struct SoundtrackerLayout {
    std::uint64_t dataAt = 0;                  // where the first sample's data begins
    std::array<std::uint64_t, 15> lengths{};  // each sample's bytes, in the order of their data
};

// The sample lengths and where their data begins, when the header is sound:
// printable names, volumes up to 64, a song of 1 to 128 of 64 patterns at most.
std::optional<SoundtrackerLayout> soundtrackerLayout(const std::vector<std::uint8_t>& b) {
    // Title, 15 sample headers, song length with the byte after it, and order table: 20 + 450 + 2
    // + 128 = 600 bytes. The size test here covers the fixed offsets read below.
    constexpr std::size_t header = 20 + 15 * 30 + 2 + 128;
    if (b.size() < header) return std::nullopt;
    auto printable = [&b](std::size_t at, std::size_t n) {
        for (std::size_t i = at; i < at + n; ++i)
            if (b[i] != 0 && (b[i] < 0x20 || b[i] > 0x7E)) return false;
        return true;
    };
    if (!printable(0, 20)) return std::nullopt;
    SoundtrackerLayout layout;
    for (std::size_t s = 0; s < 15; ++s) {
        const std::size_t at = 20 + 30 * s;
        if (!printable(at, 22)) return std::nullopt;
        // Byte 24 of a sample header is the finetune, 0 to 15, and byte 25 the volume.
        if (b[at + 24] > 15 || b[at + 25] > 64) return std::nullopt;
        // The length is stored high byte first and counts 16-bit words, so the bytes 0x10 0x00
        // mean 4096 words, or 8192 bytes.
        layout.lengths[s] = 2u * ((unsigned{b[at + 22]} << 8) | b[at + 23]);
    }
    const unsigned songLength = b[470];
    if (songLength == 0 || songLength > 128) return std::nullopt;
    unsigned patterns = 0;
    // The number of patterns is one more than the highest in the order table, and the whole table
    // is searched, including entries beyond the song's length.
    for (std::size_t i = 0; i < 128; ++i) {
        if (b[472 + i] > 63) return std::nullopt;
        patterns = std::max(patterns, unsigned{b[472 + i]} + 1);
    }
    // A pattern takes 1024 bytes: 64 rows of 4 channels with 4 bytes each. If the highest pattern
    // is 9, there are ten and the data begin at 600 + 10240 = 10840.
    layout.dataAt = header + 1024u * patterns;
    return layout;
}

// A line for each sample whose data the file lacks, in part or whole.
std::vector<std::string> missingSoundtrackerData(const std::vector<std::uint8_t>& b, const SoundtrackerLayout& layout) {
    std::vector<std::string> lines;
    std::uint64_t at = layout.dataAt;
    for (std::size_t s = 0; s < layout.lengths.size(); ++s) {
        const std::uint64_t length = layout.lengths[s];
        // The position is compared first because the unsigned subtraction would wrap past the end.
        // In a file of 15000 bytes with data at 10840 and lengths of 4000 and 1000, the second
        // sample begins at 14840 and has 160 bytes present.
        const std::uint64_t present = at >= b.size() ? 0 : std::min<std::uint64_t>(length, b.size() - at);
        const std::string sample = "sample " + std::to_string(s + 1);
        if (present == 0 && length > 0)
            lines.push_back("the file ends before the data of " + sample + ": its " + std::to_string(length) +
                            " bytes are lost");
        else if (present < length)
            lines.push_back("the file ends inside the data of " + sample + ": " + std::to_string(present) + " of its " +
                            std::to_string(length) + " bytes are there, the rest is lost");
        // Moves on by the stated length even when the data are cut, so the samples after the cut
        // are reported as lost too. A sample of length 0 gets no line.
        at += length;
    }
    return lines;
}

std::optional<ImportedFile> importWithLibxmp(const std::vector<std::uint8_t>& bytes, const std::string& shownName) {
    // libxmp takes the size as a long, so a larger buffer cannot be handed over.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) return std::nullopt;
    std::unique_ptr<void, ContextDeleter> context(xmp_create_context());
    if (!context) failFileOperation("libxmp context", shownName, "out of memory");
    auto c = static_cast<xmp_context>(context.get());
    const int loaded = xmp_load_module_from_memory(c, bytes.data(), static_cast<long>(bytes.size()));
    // An unknown format is left to the caller as an empty result. Other errors mean that libxmp
    // knew the format but could not load it, and stop the run. The code below relies on the stop
    // calls not returning.
    if (loaded == -XMP_ERROR_FORMAT) return std::nullopt;
    if (loaded != 0) failUnsupportedInput(shownName + ": libxmp cannot load the module (damaged or cut short)");
    xmp_module_info info{};
    xmp_get_module_info(c, &info);
    const xmp_module& mod = *info.mod;
    const std::string type = mod.type;
    // Leaving out the first letter matches both "Soundtracker" and "SoundTracker".
    const bool soundtracker = mod.ins == 15 && type.find("oundtracker") != std::string::npos;
    // These old modules carry no signature, so libxmp can only judge by plausibility. The stricter
    // test rejects files that merely resemble one.
    if (soundtracker && !isSoundSoundtrackerModule(bytes)) return std::nullopt;
    ImportedFile out;
    // Dereferencing is allowed because the test above succeeds only when soundtrackerLayout gives
    // a result for the same bytes.
    if (soundtracker) out.losses = missingSoundtrackerData(bytes, *soundtrackerLayout(bytes));
    out.title = cleanText(std::string(mod.name, strnlen(mod.name, XMP_NAME_SIZE)));
    out.format = cleanText(type);
    // Selects the handling of fields tied to IT: new-note actions, filter, global volume and
    // panning envelopes centred on 0.
    const bool itLike = type.find("IT") != std::string::npos || type.find("Impulse") != std::string::npos;
    for (int i = 0; i < mod.ins; ++i) {
        if (!hasSampleData(mod, i)) {
            ++out.emptySlots;
            continue;
        }
        out.instruments.push_back(fromLibxmp(mod, i, itLike));
    }
    return out;
}

}  // namespace

// Drops one point a round, the one nearest to the straight line between its current neighbours,
// and returns the indexes that remain, in ascending order. Costs are worked out anew each round
// because a removal changes the neighbours.
std::vector<std::size_t> reduceEnvelope(const std::vector<std::pair<int, int>>& points, std::size_t limit,
                                        const std::vector<std::size_t>& keep) {
    std::vector<std::size_t> kept(points.size());
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = i;
    while (kept.size() > limit && kept.size() > 2) {
        std::size_t best = 0;
        double bestCost = std::numeric_limits<double>::infinity();
        // The first and last points are not candidates, so the envelope keeps its start and its
        // full duration.
        for (std::size_t i = 1; i + 1 < kept.size(); ++i) {
            if (std::find(keep.begin(), keep.end(), kept[i]) != keep.end()) continue;
            const auto& [t0, v0] = points[kept[i - 1]];
            const auto& [t1, v1] = points[kept[i]];
            const auto& [t2, v2] = points[kept[i + 1]];
            const double span = t2 - t0;
            // For the points (0, 0), (10, 30) and (20, 40) the line passes through 20 at tick 10,
            // so dropping the middle point costs 10. Neighbours on the same tick have no slope,
            // and the earlier value stands in.
            const double line = span <= 0 ? v0 : v0 + (v2 - v0) * static_cast<double>(t1 - t0) / span;
            const double cost = std::fabs(line - v1);
            if (cost < bestCost) {
                bestCost = cost;
                best = i;
            }
        }
        // Index 0 is not a candidate, so it can stand for none found. The result may then be
        // longer than `limit`.
        if (best == 0) break;  // only points that must stay are left
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return kept;
}

bool isSoundSoundtrackerModule(const std::vector<std::uint8_t>& b) {
    const std::optional<SoundtrackerLayout> layout = soundtrackerLayout(b);
    // The size test must precede the subtraction below, which is unsigned.
    if (!layout || b.size() < layout->dataAt) return false;
    // The samples' data lie in order: the first sample of any length must be whole.
    for (const std::uint64_t length : layout->lengths)
        if (length > 0) return b.size() - layout->dataAt >= length;
    // Reached when all 15 lengths are 0: a file without sample data gives no evidence that it is a
    // module.
    return false;
}

// XM files are told by their own check and do not fall back to libxmp; everything else is offered
// to libxmp.
std::optional<ImportedFile> importModule(const std::vector<std::uint8_t>& bytes, const std::string& shownName) {
    std::optional<ImportedFile> file;
    if (isXmModule(bytes))
        file = importXm(bytes, shownName);
    else
        file = importWithLibxmp(bytes, shownName);
    // Tells a module with nothing to import from a file that was not recognised: the first stops
    // the run, the second returns empty.
    if (file && file->instruments.empty())
        failUnsupportedInput(shownName + ": the module has no instrument with sample data");
    return file;
}

}  // namespace fenwaro
