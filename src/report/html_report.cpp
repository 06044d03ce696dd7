/*
 * Writes a bank as one self-contained HTML page, with inline styles, SVG drawings and previews
 * embedded as data. Report::write first flattens the chunk tree into section and program views,
 * then tries to load the sample data and ties each program to its loaded counterpart. After that
 * the page is printed from top to bottom into one stream, and parts that need sample data print a
 * note or nothing where it is lacking. The views hold pointers into the bank contents, which must
 * stay in place until the page is written. Envelope curves and previews come from the player's own
 * classes, so they follow what playback does.
 */
#include "report/html_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "host/stop.h"
#include "midi/general_midi.h"
#include "playback/bank_loader.h"
#include "playback/envelope_runner.h"
#include "playback/pitch.h"
#include "playback/song.h"
#include "playback/synth.h"
#include "report/preview_audio.h"

namespace fenwaro {

namespace {

// A program record as the report shows it.
struct ProgramView {
    BankProgram found;
    int number = 1;  // as in the configuration file; 129 + k for drum key k
    int bank = 1;
    // Numbers 1 to 128 are programs, and drum key k is 129 + k: 165 is drum key 36.
    [[nodiscard]] bool drum() const { return number > 128; }
    [[nodiscard]] int drumKey() const { return number - 129; }
    // "program 1 (Acoustic Grand Piano)", "drum key 36 (Bass Drum 1)".
    [[nodiscard]] std::string name() const { return generalMidiProgramText(number - 1); }
    // "program 1", "drum key 36": what figures are labelled with.
    [[nodiscard]] std::string shortName() const {
        return drum() ? "drum key " + std::to_string(drumKey()) : "program " + std::to_string(number);
    }
    // The first envelope of the program's envelope record, or null when there is none; envelope()
    // then prints a note instead of a drawing.
    const EnvelopeRecord* envelope = nullptr;
    // Only chunks whose wave record was read, so the wave pointer in each may be followed without
    // a check.
    std::vector<const BankChunk*> waves;
    std::optional<std::size_t> playbackIndex;  // in the loaded bank, when it plays
    // May be called on views made by gather, which leaves out programs without a record.
    const BankChunk& chunk() const { return *found.program; }
};

// One top-level section of the bank: its first non-empty text and the chunks that name its sample
// files.
struct SectionView {
    const BankChunk* chunk = nullptr;
    std::string text;
    std::vector<const BankChunk*> dats;
};

// The pattern must take exactly one double. Text beyond 63 characters is cut off.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

const char* const noteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Octaves are counted so that key 60 is C4: 60 / 12 - 1 = 4. Key 0 is therefore C-1.
std::string noteName(int key) { return noteNames[key % 12] + std::to_string(key / 12 - 1); }

bool isBlackKey(int key) {
    const int n = key % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

std::int64_t dataSamples(const WaveRecord& w) { return dataBytesOf(w) / bytesPerSampleOf(w); }

// The looping bit decides first: a record with the bidirectional bit alone is still a one-shot.
std::string loopKind(const WaveRecord& w) {
    if ((w.waveFormat & waveFormatLooping) == 0) return "one-shot";
    return (w.waveFormat & waveFormatBidirectional) != 0 ? "bidirectional loop" : "forward loop";
}

// A high key above 127 is shown as 127 with the record's own value after it, so 60 to 255 reads as
// 60–127 (to 255).
std::string keyRangeText(const WaveRecord& w) {
    std::string text = std::to_string(w.lowKey) + "\u2013" + std::to_string(std::min<int>(w.highKey, 127));
    if (w.highKey > 127) text += " (to " + std::to_string(w.highKey) + ")";
    return text;
}

// Eight hues that read on light and dark backgrounds.
const char* const spanColours[8] = {"#3b82f6", "#f59e0b", "#10b981", "#ef4444",
                                    "#8b5cf6", "#14b8a6", "#ec4899", "#84cc16"};

// The volume envelope of a note held for a second, as the player runs it:
// the gain where it changes (a vertex at least every 4 ms), and where each
// point is reached.
struct EnvelopeTrace {
    struct Vertex {
        double ms;
        double gain;
    };
    struct Marker {
        double ms;
        double gain;
        // Counted through the attack points and on through the release points, as one list.
        std::size_t point;
        bool jump;  // reached at rate 0 from another level
    };
    std::vector<Vertex> curve;
    std::vector<Marker> markers;
    bool ended = false;  // silent before the drawing's end
};

// Steps an EnvelopeRunner from change to change with the key held for one second, then for up to
// four more seconds or until it is silent. The curve is thus what the runner gives, not a second
// calculation from the records.
EnvelopeTrace traceEnvelope(const PlaybackEnvelope& env, std::uint8_t fadeout) {
    constexpr std::int64_t keyUp = outputFrameRate;
    constexpr std::int64_t longest = keyUp + 4 * outputFrameRate;
    EnvelopeTrace trace;
    EnvelopeRunner run;
    run.start(env, fadeout);
    const std::size_t pointCount = env.attack.size() + env.release.size();
    auto gain = [&] { return static_cast<double>(run.gain()); };
    auto ms = [](std::int64_t frame) { return static_cast<double>(frame) * 1000.0 / outputFrameRate; };
    // Index i runs over both lists: with 3 attack points, 4 is the second release point. Levels
    // are capped at 255.
    auto levelOf = [&](std::size_t i) {
        const PlaybackEnvelopePoint& p = i < env.attack.size() ? env.attack[i] : env.release[i - env.attack.size()];
        return std::min<int>(p.level, 255);
    };
    auto rateOf = [&](std::size_t i) {
        return i < env.attack.size() ? env.attack[i].rate : env.release[i - env.attack.size()].rate;
    };
    std::int64_t frame = 0;
    std::size_t passed = 0;
    // Points may be passed several at once: at a rate of 0 the level jumps.
    auto mark = [&](std::size_t upTo) {
        if (env.isOff()) return;
        // passed remembers how many points already have a marker, so a call with the same index
        // adds nothing and a call that skips ahead adds the ones between.
        for (; passed < upTo && passed < pointCount; ++passed) {
            // The first point starts from level 0. A rate step of 0 counts as a jump only if the
            // level really differs from the one before.
            const int before = passed == 0 ? 0 : levelOf(passed - 1);
            trace.markers.push_back({ms(frame), gain(), passed, rateStepOf(rateOf(passed)) == 0 && levelOf(passed) != before});
        }
    };
    // Points passed by start itself get their markers at time 0, before the runner advances.
    mark(run.pointIndex());
    trace.curve.push_back({0, gain()});
    while (frame < longest && !run.ended()) {
        // Never past the end of the drawing, and never across the key-up frame, so that the key
        // goes up at exactly one second.
        std::int64_t step = std::min<std::int64_t>(run.framesUntilChange(), longest - frame);
        if (frame < keyUp) step = std::min(step, keyUp - frame);
        run.advance(static_cast<int>(step));
        frame += step;
        if (frame == keyUp && run.keyIsDown()) {
            // The first fade step falls on the key-up frame: the curve drops there.
            trace.curve.push_back({ms(frame), gain()});
            // A second vertex at the same time is added below, which draws any drop at key-up as a
            // vertical line.
            run.keyUp();
        }
        const std::size_t before = trace.markers.size();
        mark(run.pointIndex());
        // Changes less than 4 ms after the last vertex are left out to keep the curve short,
        // except where a point was reached or the key went up.
        if (ms(frame) - trace.curve.back().ms >= 4.0 || trace.markers.size() != before || frame == keyUp)
            trace.curve.push_back({ms(frame), gain()});
    }
    // Closes the curve at the last frame, in case the thinning above left that one out.
    if (trace.curve.back().ms != ms(frame)) trace.curve.push_back({ms(frame), gain()});
    trace.ended = run.ended();
    return trace;
}

// Where the envelope drawing puts a time (ms) and a gain.
struct EnvelopePlot {
    static constexpr double w = 640, h = 150, left = 34, top = 10, bottom = 24;
    double total;  // ms across the drawing
    // Time 0 falls on 34 and the total on 34 + 598 = 632, which leaves 8 units free at the right.
    // The total must be above zero.
    [[nodiscard]] double x(double t) const { return left + t / total * (w - left - 8); }
    // SVG counts downwards, so full gain is at 10 and silence at 10 + 116 = 126. Gains above 1 are
    // drawn at the top line.
    [[nodiscard]] double y(double g) const { return top + (1.0 - std::min(g, 1.0)) * (h - top - bottom); }
};

// Keeps references to the arguments of its constructor, so it must not outlive the call that made
// it.
class Report {
public:
    Report(std::ostream& out, FileSystem& files, const std::string& shownPath, const BankContents& bank,
           const std::string& datDirectory, const ReportOptions& options)
        : out_(out), files_(files), shownPath_(shownPath), bank_(bank), datDirectory_(datDirectory), options_(options) {}

    void write() {
        // Must come before load, which fills in the playback index of the programs gathered here.
        gather();
        load();
        // The policy lets a browser use inline styles and data: audio and images and nothing else.
        // A part that brought in a script or an outside file would be blocked until the policy
        // allowed it.
        out_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
                "media-src data:; img-src data:\">\n"
             << "<title>" << escapeHtml(bankText()) << " \u2014 fenwaro bank report</title>\n<style>" << css()
             << "</style>\n</head>\n<body>\n";
        header();
        findings();
        contents();
        for (const ProgramView& p : programs_) program(p);
        out_ << "<footer>Made by fenwaro-dump from " << escapeHtml(shownPath_) << ".</footer>\n</body>\n</html>\n";
    }

private:
    void gather() {
        for (const BankChunk& top : bank_.chunks) {
            // Other top-level chunks are not sections and do not show up in the table or the
            // count.
            if (top.id != "FFFF") continue;
            SectionView section{&top, {}, {}};
            for (const BankChunk& c : top.children) {
                if (c.id == "CPRT" && section.text.empty()) section.text = c.text;
                // A chunk that carries a data id is taken as naming a sample file, whatever its
                // chunk id.
                if (c.dataId) section.dats.push_back(&c);
            }
            sections_.push_back(section);
        }
        for (const BankProgram& found : programsOf(bank_)) {
            // The later methods follow these pointers without a test, so incomplete entries stop
            // here.
            if (!found.program || !found.program->program) continue;
            ProgramView p;
            p.found = found;
            p.number = midiProgramOf(found.program->program->instrumentCode);
            p.bank = midiBankOf(found.program->program->instrumentCode);
            if (found.envelope && !found.envelope->envelopes.empty()) p.envelope = &found.envelope->envelopes.front();
            // Waves without a readable record are dropped, and the wave numbers in the report
            // count those that remain.
            for (const BankProgram::Wave& w : found.waves)
                if (w.wave && w.wave->wave) p.waves.push_back(w.wave);
            programs_.push_back(p);
        }
    }

    // What can be read plays in the previews, even of a damaged bank.
    void load() {
        try {
            loaded_ = loadPlaybackBank(files_, bank_, datDirectory_, LoadMode::whatCanBeRead);
        } catch (const Stop& stop) {
            // Damage is shown in the report; a failed file operation ends it.
            if (stop.exitCode() != exitBankDamaged) throw;
            // loaded_ stays empty, which the later parts test; findings prints this message as the
            // reason.
            loadFailure_ = stop.message();
            return;
        }
        // Matched by the byte offset of the record, so two records with the same program number
        // are still told apart. A program that was not loaded keeps an empty index.
        for (ProgramView& p : programs_)
            for (std::size_t i = 0; i < loaded_->bank.programs.size(); ++i)
                if (loaded_->bank.programs[i].offset == p.chunk().offset) p.playbackIndex = i;
    }

    // The title comes from the first section that has a text.
    std::string bankText() const {
        for (const SectionView& s : sections_)
            if (!s.text.empty()) return s.text;
        return "Untitled bank";
    }

    void header() {
        std::size_t waves = 0;
        // A sum over the programs, so it counts the waves shown below.
        for (const ProgramView& p : programs_) waves += p.waves.size();
        out_ << "<header>\n<p class=\"kicker\">InterWave bank</p>\n<h1>" << escapeHtml(bankText()) << "</h1>\n"
             << "<p class=\"file\">" << escapeHtml(shownPath_) << " \u00B7 " << bank_.fileSize << " bytes</p>\n"
             << "<dl class=\"facts\"><div><dt>Programs</dt><dd id=\"program-count\">" << programs_.size()
             << "</dd></div><div><dt>Waves</dt><dd id=\"wave-count\">" << waves << "</dd></div><div><dt>Sections</dt><dd>"
             << sections_.size() << "</dd></div></dl>\n";
        if (!sections_.empty()) {
            out_ << "<table class=\"sections\"><thead><tr><th>Section</th><th>Sample file</th><th>Size</th></tr></thead>"
                    "<tbody>\n";
            for (std::size_t i = 0; i < sections_.size(); ++i) {
                // One row per sample file, under the number of its section: a section with none
                // has no row, but its number is not given to the next.
                for (const BankChunk* d : sections_[i].dats) {
                    out_ << "<tr><td>" << i + 1 << "</td><td><code>" << escapeHtml(d->text) << "</code></td><td>";
                    // No size means that the file was not there to be measured.
                    if (d->datFileSize)
                        out_ << *d->datFileSize << " bytes";
                    else
                        out_ << "<span class=\"bad\">missing</span>";
                    out_ << "</td></tr>\n";
                }
            }
            out_ << "</tbody></table>\n";
        }
        // Without a figure for the sample memory the line is left out. It turns red only above the
        // last entry of cardMemorySizes.
        if (const std::optional<std::int64_t> memory = sampleMemoryOf(bank_)) {
            const bool fits = *memory <= cardMemorySizes.back();
            out_ << "<p class=\"cards" << (fits ? "" : " bad") << "\" id=\"card-fit\">Sample memory: "
                 << escapeHtml(cardFitText(*memory)) << "</p>\n";
        }
        out_ << "</header>\n";
    }

    void findings() {
        std::vector<const BankProblem*> damage;
        std::vector<const BankProblem*> warnings;
        // One pass sorts the problems into two lists, each in the order of the bank's own.
        for (const BankProblem& p : bank_.problems) (isWarning(p) ? warnings : damage).push_back(&p);
        out_ << "<section class=\"findings\" id=\"findings\">\n<h2>Findings</h2>\n";
        if (damage.empty() && warnings.empty()) out_ << "<p class=\"good\">No damage found: every check passed.</p>\n";
        if (!damage.empty()) {
            out_ << "<p class=\"bad\">The bank is damaged: " << damage.size()
                 << (damage.size() == 1 ? " finding" : " findings") << ". What could be read is shown below.</p>\n"
                 << "<ul class=\"damage\">\n";
            for (const BankProblem* p : damage)
                out_ << "<li><span class=\"tag\">Damage</span> at byte " << p->offset << ": " << escapeHtml(p->message)
                     << "</li>\n";
            out_ << "</ul>\n";
        }
        if (!warnings.empty()) {
            out_ << "<ul class=\"warnings\">\n";
            for (const BankProblem* p : warnings)
                out_ << "<li><span class=\"tag\">Warning</span> at byte " << p->offset << ": " << escapeHtml(p->message)
                     << "</li>\n";
            out_ << "</ul>\n";
        }
        // Only the first reason that applies is printed: the option, then the build, then a failed
        // load.
        if (!options_.audio)
            out_ << "<p class=\"note\">Previews were left out (--no-audio).</p>\n";
        else if (!previewsAvailable())
            out_ << "<p class=\"note\">Previews are not available: this fenwaro-dump was built without libsndfile.</p>\n";
        else if (!loaded_)
            out_ << "<p class=\"note\">Waveforms and previews are not shown: " << escapeHtml(loadFailure_) << ".</p>\n";
        out_ << "</section>\n";
    }

    static bool isWarning(const BankProblem& p) { return p.severity == BankProblem::Severity::warning; }

    void contents() {
        // A list of links is pointless for a single program.
        if (programs_.size() < 2) return;
        out_ << "<nav aria-label=\"Programs\"><h2>Programs</h2><ol class=\"toc\">\n";
        for (const ProgramView& p : programs_)
            out_ << "<li><a href=\"#" << anchor(p) << "\" title=\"" << escapeHtml(p.name()) << "\">"
                 << (p.drum() ? "K" + std::to_string(p.drumKey()) : std::to_string(p.number)) << "</a></li>";
        out_ << "</ol></nav>\n";
    }

    // Used for both the link and its target. The record's offset keeps the ids distinct where
    // program numbers repeat.
    static std::string anchor(const ProgramView& p) { return "program-at-" + std::to_string(p.chunk().offset); }

    void program(const ProgramView& p) {
        std::string heading = p.name();
        // Works because the name begins with a lower-case ASCII letter, the p of program or the d
        // of drum: 'p' - 'a' + 'A' is 'P'.
        heading[0] = static_cast<char>(heading[0] - 'a' + 'A');
        out_ << "<section class=\"program\" id=\"" << anchor(p) << "\" data-program=\"" << p.number << "\"";
        if (p.drum()) out_ << " data-drum-key=\"" << p.drumKey() << "\"";
        // The name alone, for the studio's player to name its programs and drum keys by.
        const std::string_view generalMidi =
            p.drum() ? generalMidiDrumName(p.drumKey()) : generalMidiProgramName(p.number - 1);
        // Keys without a General MIDI name get no attribute, rather than an empty one.
        if (!generalMidi.empty()) out_ << " data-general-midi-name=\"" << escapeHtml(std::string(generalMidi)) << "\"";
        out_ << ">\n"
             << "<h2>" << escapeHtml(heading) << " <small>bank " << p.bank << " \u00B7 " << p.waves.size()
             << (p.waves.size() == 1 ? " wave" : " waves") << " \u00B7 record at byte " << p.chunk().offset
             << "</small></h2>\n";
        keyboard(p);
        envelope(p);
        out_ << "<div class=\"waves\">\n";
        // The index gives a wave its number and colour here and in the keyboard, so both must go
        // through the same list in the same order.
        for (std::size_t i = 0; i < p.waves.size(); ++i) wave(p, i);
        out_ << "</div>\n</section>\n";
    }

    // The 128 MIDI keys as a piano keyboard, with one coloured span per wave.
    void keyboard(const ProgramView& p) {
        constexpr double white = 8.0;
        constexpr double keysTop = 26.0;
        constexpr double keysHeight = 56.0;
        std::array<double, 128> left{};
        std::array<double, 128> right{};
        int whites = 0;
        // White keys stand side by side, and a black key sits across the border between two of
        // them. Key 1 comes after one white key, so it spans 8 - 2.4 = 5.6 to 8 + 2.4 = 10.4. The
        // 128 keys hold 75 white ones, which makes the keyboard 600 units wide.
        for (int k = 0; k < 128; ++k) {
            if (isBlackKey(k)) {
                left[static_cast<std::size_t>(k)] = whites * white - white * 0.3;
                right[static_cast<std::size_t>(k)] = whites * white + white * 0.3;
            } else {
                left[static_cast<std::size_t>(k)] = whites * white;
                right[static_cast<std::size_t>(k)] = (whites + 1) * white;
                ++whites;
            }
        }
        const double width = whites * white;
        // Starts at -1 and is 2 units wider than the keys, so that the strokes at both edges are
        // not cut.
        out_ << "<figure class=\"keyboard\"><svg viewBox=\"-1 0 " << width + 2 << ' ' << keysTop + keysHeight + 14
             << "\" role=\"img\" aria-label=\"Keyboard map of " << p.shortName() << "\">\n";
        for (std::size_t i = 0; i < p.waves.size(); ++i) {
            const WaveRecord& w = *p.waves[i]->wave;
            // The tables hold 128 keys, so a range that starts above 127 has no place in them, and
            // a reversed range has no width.
            if (w.lowKey > 127 || w.highKey < w.lowKey) continue;
            const int high = std::min<int>(w.highKey, 127);
            const double x0 = left[w.lowKey];
            const double x1 = right[static_cast<std::size_t>(high)];
            out_ << "<rect class=\"span\" data-wave=\"" << i + 1 << "\" data-low=\"" << int{w.lowKey} << "\" data-high=\""
                 << high << "\" x=\"" << x0 << "\" y=\"4\" width=\"" << x1 - x0 << "\" height=\"18\" rx=\"3\" fill=\""
                 << spanColours[i % 8] << "\"><title>" << escapeHtml(waveSummary(p, i, w)) << "</title></rect>\n";
            // A number does not fit on a narrower span: one white key is 8 units wide and two are
            // 16. The title still names the wave.
            if (x1 - x0 > 14)
                out_ << "<text class=\"span-label\" x=\"" << (x0 + x1) / 2 << "\" y=\"17\">" << i + 1 << "</text>\n";
        }
        // White keys first, then black ones: SVG paints later shapes over earlier ones, and the
        // black keys overlap their neighbours.
        for (int pass = 0; pass < 2; ++pass) {
            for (int k = 0; k < 128; ++k) {
                if (isBlackKey(k) != (pass == 1)) continue;
                const auto key = static_cast<std::size_t>(k);
                out_ << "<rect class=\"" << (pass == 1 ? "black" : "white") << "\" data-key=\"" << k << "\" x=\""
                     << left[key] << "\" y=\"" << keysTop << "\" width=\"" << right[key] - left[key] << "\" height=\""
                     << (pass == 1 ? keysHeight * 0.62 : keysHeight) << "\"><title>key " << k << " ("
                     << noteName(k) << ")</title></rect>\n";
            }
        }
        // The middle of key 60; the small dot and its label are centred on it.
        const double c4 = (left[60] + right[60]) / 2;
        out_ << "<circle class=\"middle-c\" cx=\"" << c4 << "\" cy=\"" << keysTop + keysHeight - 7 << "\" r=\"2\"/>"
             << "<text class=\"axis\" x=\"" << c4 << "\" y=\"" << keysTop + keysHeight + 11 << "\">C4 (60)</text>"
             << "<text class=\"axis\" x=\"" << left[0] + 6 << "\" y=\"" << keysTop + keysHeight + 11 << "\">0</text>"
             << "<text class=\"axis\" x=\"" << right[127] - 8 << "\" y=\"" << keysTop + keysHeight + 11
             << "\">127</text>\n</svg><figcaption>Keyboard map: which wave each key plays; hover a span for its "
                "details.</figcaption></figure>\n";
    }

    // The pitch rule takes its centre key and scale from the program's layer.
    static std::string tuning(const ProgramView& p, const WaveRecord& w) {
        // The pitch depends on the centre key and scale of the layer, so without one there is
        // nothing to work out.
        if (!p.found.layer || !p.found.layer->layer) return "unknown: no layer record";
        const LayerRecord& layer = *p.found.layer->layer;
        return tuningText(w.pitchRatio, layer.freqCenter, layer.freqScale);
    }

    std::string waveSummary(const ProgramView& p, std::size_t index, const WaveRecord& w) const {
        return "Wave " + std::to_string(index + 1) + ": keys " + keyRangeText(w) + ", " +
               std::to_string(dataSamples(w)) + " samples, " + ((w.waveFormat & waveFormat8Bit) != 0 ? "8" : "16") +
               "-bit, " + loopKind(w) + ", tuning " + tuning(p, w);
    }

    // The volume envelope as the player runs it: key-up at 1 s, as in the previews.
    void envelope(const ProgramView& p) {
        out_ << "<figure class=\"envelope\">";
        if (!p.envelope) {
            out_ << "<p class=\"note\">No envelope record: the layer names none that the section holds.</p></figure>\n";
            return;
        }
        const PlaybackEnvelope env = playbackEnvelopeOf(*p.envelope);
        // The fadeout belongs to a wave, not to the envelope. The drawing takes that of the
        // program's first wave, and 0 when it has none.
        const std::uint8_t fadeout = p.waves.empty() ? 0 : p.waves.front()->wave->fadeoutLevel;
        const EnvelopeTrace trace = traceEnvelope(env, fadeout);
        // At least 1200 ms wide, so that the key-up line at 1000 ms stays inside the drawing even
        // when the sound ends early.
        const EnvelopePlot plot{std::max(trace.curve.back().ms, 1200.0)};
        out_ << "<svg viewBox=\"0 0 " << plot.w << ' ' << plot.h << "\" role=\"img\" aria-label=\"Volume envelope of "
             << p.shortName() << "\">\n";
        envelopeAxes(plot);
        out_ << "<polyline class=\"curve\" points=\"";
        for (const EnvelopeTrace::Vertex& v : trace.curve)
            out_ << format("%.1f", plot.x(v.ms)) << ',' << format("%.1f", plot.y(v.gain)) << ' ';
        out_ << "\"/>\n";
        envelopePoints(plot, env, trace);
        out_ << "</svg><figcaption>";
        if (env.isOff())
            out_ << "Envelope off: full level from the first frame, silent at key-up.";
        else
            out_ << "Volume envelope (" << (env.mode == 1 ? "one-shot" : env.mode == 2 ? "sustain" : "no sustain")
                 << ", " << env.attack.size() << " attack and " << env.release.size() << " release points"
                 << (fadeout ? ", fadeout " + std::to_string(fadeout) + " per tick after key-up" : ", no fadeout")
                 << ")" << (trace.ended ? "" : "; it sounds on past the drawing") << '.';
        out_ << "</figcaption></figure>\n";
    }

    // Every label is kept inside the drawing, whatever its anchor says:
    // 9-pixel text, at most 5.5 pixels a character.
    enum class Anchor { start, middle, end };
    // The text goes into the page as it stands, so callers must pass plain text without markup
    // characters.
    void label(const EnvelopePlot& plot, const char* cls, Anchor anchor, double xAt, double yAt, const std::string& text) {
        constexpr double margin = 1, ascent = 9, descent = 3;
        const double width = 5.5 * static_cast<double>(text.size());
        // The part of the text to the left of its anchor; the rest lies to the right.
        const double before = anchor == Anchor::start ? 0 : anchor == Anchor::middle ? width / 2 : width;
        // The six characters of key-up are 33 units wide, so centred text may stand between 1 +
        // 16.5 = 17.5 and 640 - 1 - 16.5 = 622.5. The range would turn over for text of more than
        // about 116 characters.
        xAt = std::clamp(xAt, margin + before, plot.w - margin - (width - before));
        yAt = std::clamp(yAt, margin + ascent, plot.h - margin - descent);
        out_ << "<text class=\"" << cls << "\" x=\"" << format("%.1f", xAt) << "\" y=\"" << format("%.1f", yAt) << "\">"
             << text << "</text>\n";
    }

    // Gain lines at 0, 50 and 100%, the time axis and the key-up line.
    void envelopeAxes(const EnvelopePlot& plot) {
        // With the scale of EnvelopePlot the three lines lie at 126, 68 and 10.
        for (double g : {0.0, 0.5, 1.0}) {
            out_ << "<line class=\"grid\" x1=\"" << plot.left << "\" x2=\"" << plot.w - 8 << "\" y1=\"" << plot.y(g)
                 << "\" y2=\"" << plot.y(g) << "\"/>";
            label(plot, "axis end", Anchor::end, plot.left - 4, plot.y(g) + 3, format("%.0f%%", g * 100));
        }
        // The trace runs for at most 5000 ms; above 4000 ms the labels come every second so that
        // they do not crowd.
        const double tick = plot.total > 4000 ? 1000 : 500;
        for (double t = 0; t <= plot.total; t += tick)
            label(plot, "axis", Anchor::middle, plot.x(t), plot.h - 8, format("%.0f ms", t));
        // The same second at which traceEnvelope lets the key go; the two must change together.
        out_ << "<line class=\"key-up\" x1=\"" << plot.x(1000) << "\" x2=\"" << plot.x(1000) << "\" y1=\"" << plot.top
             << "\" y2=\"" << plot.h - plot.bottom << "\"/>";
        label(plot, "axis", Anchor::middle, plot.x(1000) + 24, plot.top + 8, "key-up");
    }

    // A circle per point where the level reaches it, the sustain point and the jumps named.
    void envelopePoints(const EnvelopePlot& plot, const PlaybackEnvelope& env, const EnvelopeTrace& trace) {
        // Only mode 2 holds at a point, and an envelope that is off has none to name.
        const bool sustains = env.mode == 2 && !env.isOff();
        for (const EnvelopeTrace::Marker& m : trace.markers) {
            // Marker numbers run on from the attack into the release list, so the first release
            // point has the number attack.size().
            const bool release = m.point >= env.attack.size();
            // The sustain point is the last of the attack points.
            const bool sustain = sustains && m.point + 1 == env.attack.size();
            const double x = plot.x(m.ms);
            const double y = plot.y(m.gain);
            out_ << "<circle class=\"point" << (release ? " release" : "") << (sustain ? " sustain" : "") << "\" cx=\"" << x
                 << "\" cy=\"" << y << "\" r=\"3.5\"><title>point " << m.point << (release ? " (release)" : " (attack)")
                 << (sustain ? ", sustain point" : "") << " at " << format("%.0f ms", m.ms)
                 << (m.jump ? ": rate 0, a jump" : "") << "</title></circle>\n";
            // Above the point, or below it where the top leaves no room (a sustain at 100%).
            if (sustain) label(plot, "axis", Anchor::middle, x, y - 7 - 9 >= 1 ? y - 7 : y + 14, "sustain");
            // Below the point, or above it where the time axis is.
            if (m.jump) label(plot, "jump", Anchor::start, x + 4, y + 14 <= plot.h - plot.bottom ? y + 14 : y - 7, "jump");
        }
    }

    // Null when nothing was loaded or the program did not play. The loaded wave is found by its
    // key range, compared with the values of the record before any limit to 127.
    const PlaybackWave* playbackWave(const ProgramView& p, const WaveRecord& w) const {
        if (!loaded_ || !p.playbackIndex) return nullptr;
        for (const PlaybackWave& pw : loaded_->bank.programs[*p.playbackIndex].waves)
            if (pw.lowKey == w.lowKey && pw.highKey == w.highKey) return &pw;
        return nullptr;
    }

    void wave(const ProgramView& p, std::size_t index) {
        const WaveRecord& w = *p.waves[index]->wave;
        out_ << "<article class=\"wave\" data-wave=\"" << index + 1 << "\"><h3><span class=\"swatch\" style=\"background:"
             << spanColours[index % 8] << "\"></span>Wave " << index + 1 << " <small>keys " << keyRangeText(w)
             << "</small></h3>\n<p class=\"meta\">" << dataSamples(w) << " samples \u00B7 "
             << ((w.waveFormat & waveFormat8Bit) != 0 ? "8" : "16") << "-bit \u00B7 " << loopKind(w) << " \u00B7 tuning "
             << tuning(p, w) << "</p>\n";
        const PlaybackWave* pw = playbackWave(p, w);
        // Three cases: data to draw, a sample that is empty by its own record, and one that should
        // have data but did not load.
        if (pw && !pw->data().empty())
            thumbnail(*pw, w);
        else if (dataSamples(w) == 0)
            out_ << "<p class=\"note\">No waveform: the sample is empty, so its keys make no sound.</p>\n";
        else
            out_ << "<p class=\"note\">No waveform: its data could not be read.</p>\n";
        if (pw && !pw->data().empty()) preview(p, w);
        out_ << "</article>\n";
    }

    // Minimum and maximum per pixel column, the loop marked.
    void thumbnail(const PlaybackWave& pw, const WaveRecord& w) {
        constexpr int columns = 320;
        constexpr double h = 64;
        const auto data = pw.data();
        const auto n = static_cast<double>(data.size());
        out_ << "<svg class=\"waveform\" viewBox=\"0 0 " << columns << ' ' << h << "\" preserveAspectRatio=\"none\" "
             << "role=\"img\" aria-label=\"Waveform\"><path d=\"";
        for (int c = 0; c < columns; ++c) {
            // Column c covers samples c x n / 320 up to the next column's start.
            const auto from = static_cast<std::size_t>(c * n / columns);
            // Each column takes at least one sample, so a wave shorter than 320 samples repeats
            // some: with 100 samples, columns 0 to 3 all show sample 0.
            const auto to = std::max(from + 1, static_cast<std::size_t>((c + 1) * n / columns));
            if (from >= data.size()) break;
            const auto [lo, hi] = std::minmax_element(data.begin() + static_cast<std::ptrdiff_t>(from),
                                                      data.begin() + static_cast<std::ptrdiff_t>(std::min(to, data.size())));
            // Zero lies at 32 and full scale 31 units away, so that the line keeps 1 unit from the
            // edge: -32768 is drawn at 63.
            const double y0 = h / 2 - *hi / 32768.0 * (h / 2 - 1);
            const double y1 = h / 2 - *lo / 32768.0 * (h / 2 - 1);
            // A column is at least 0.6 units high, so that silence still shows as a line.
            out_ << 'M' << c + 0.5 << ' ' << format("%.1f", y0) << 'V' << format("%.1f", std::max(y1, y0 + 0.6));
        }
        out_ << "\"/>";
        if ((w.waveFormat & waveFormatLooping) != 0 && n > 0) {
            for (std::int32_t pos : {w.loopStartPos, w.loopEndPos}) {
                // Positions are in sixteenths of a sample: 1600 in a wave of 200 samples is 100 /
                // 200 x 320 = 160. Positions outside the data are drawn at the nearest edge.
                const double xPos = std::clamp(pos / 16.0 / n * columns, 0.0, static_cast<double>(columns));
                out_ << "<line class=\"loop\" x1=\"" << xPos << "\" x2=\"" << xPos << "\" y1=\"0\" y2=\"" << h << "\"/>";
            }
        }
        out_ << "</svg>\n<p class=\"caption\">";
        if ((w.waveFormat & waveFormatLooping) != 0)
            out_ << (loopKind(w) == "forward loop" ? "Forward" : "Bidirectional") << " loop from "
                 << format("%.4g", w.loopStartPos / 16.0) << " to " << format("%.4g", w.loopEndPos / 16.0) << " samples";
        else
            out_ << "One-shot: plays to its end once";
        out_ << "</p>\n";
    }

    void preview(const ProgramView& p, const WaveRecord& w) {
        // Without loaded data, a playable program or a MIDI key in the range there is nothing to
        // render.
        if (!options_.audio || !previewsAvailable() || !loaded_ || !p.playbackIndex || w.lowKey > 127) return;
        // The middle of the range, with its top held at 127: for keys 60 to 255 it is (60 + 127) /
        // 2 = 93.
        const int key = (w.lowKey + std::min<int>(w.highKey, 127)) / 2;
        const auto wav = previewWav(renderNote(loaded_->bank, *p.playbackIndex, key, 127, 1.0, 1.0));
        // Without an encoded file the player is left out, and the rest of the article stands.
        if (!wav) return;
        // The audio is embedded as base64, the one form of media that the page's policy allows.
        // Each preview therefore adds about four thirds of its file size to the page.
        out_ << "<p class=\"preview\"><audio controls preload=\"auto\" data-key=\"" << key
             << "\" src=\"data:audio/wav;base64," << base64(*wav) << "\"></audio> <span>key " << key << " ("
             << noteName(key) << "), held 1 s</span></p>\n";
    }

    static const char* css() {
        // The class names must match those printed by the methods above. Colours are custom
        // properties, so the dark scheme replaces their values only and the SVG drawings follow.
        return R"css(
:root{color-scheme:light dark;--bg:#f7f7f5;--fg:#1c1c1e;--muted:#6b6b70;--card:#fff;--line:#dcdcd8;--accent:#2563eb;
--bad:#b91c1c;--warn:#a16207;--good:#15803d;--white-key:#fff;--black-key:#1c1c1e;--curve:#2563eb}
@media (prefers-color-scheme:dark){:root{--bg:#141416;--fg:#ececef;--muted:#a0a0a8;--card:#1e1e22;--line:#34343a;
--accent:#60a5fa;--bad:#f87171;--warn:#fbbf24;--good:#4ade80;--white-key:#d8d8dc;--black-key:#0a0a0c;--curve:#60a5fa}}
*{box-sizing:border-box}
body{margin:0 auto;max-width:72rem;padding:2rem 1.25rem 4rem;background:var(--bg);color:var(--fg);
font:16px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans",sans-serif}
h1{font-size:2rem;line-height:1.2;margin:.1rem 0 .25rem;overflow-wrap:anywhere}
h2{font-size:1.35rem;margin:0 0 .75rem}h2 small,h3 small{font-weight:400;color:var(--muted);font-size:.8em}
h3{font-size:1rem;margin:0 0 .25rem;display:flex;align-items:center;gap:.5rem}
.kicker{text-transform:uppercase;letter-spacing:.08em;font-size:.75rem;color:var(--muted);margin:0}
.file{color:var(--muted);margin:0 0 1rem;overflow-wrap:anywhere}
.facts{display:flex;gap:2rem;margin:0 0 1rem}.facts dt{font-size:.75rem;color:var(--muted);text-transform:uppercase;
letter-spacing:.06em}.facts dd{margin:0;font-size:1.5rem;font-weight:600}
table{border-collapse:collapse;font-size:.9rem}th,td{text-align:left;padding:.25rem 1rem .25rem 0;
border-bottom:1px solid var(--line)}th{color:var(--muted);font-weight:500}
section,nav{background:var(--card);border:1px solid var(--line);border-radius:10px;padding:1.25rem;margin:1.25rem 0}
.findings ul{list-style:none;padding:0;margin:.5rem 0}.findings li{padding:.3rem 0;border-top:1px solid var(--line)}
.tag{display:inline-block;font-size:.7rem;font-weight:700;text-transform:uppercase;letter-spacing:.05em;
padding:.05rem .4rem;border-radius:4px;margin-right:.5rem}
.damage .tag{background:var(--bad);color:var(--card)}.warnings .tag{background:var(--warn);color:var(--card)}
.bad{color:var(--bad);font-weight:600}.good{color:var(--good);font-weight:600}.note{color:var(--muted);font-size:.9rem}
.toc{display:flex;flex-wrap:wrap;gap:.35rem;list-style:none;padding:0;margin:0}
.toc a{display:inline-block;min-width:2.4rem;text-align:center;padding:.15rem .4rem;border:1px solid var(--line);
border-radius:6px;color:var(--accent);text-decoration:none;font-variant-numeric:tabular-nums}
figure{margin:0 0 1rem}figcaption,.caption{font-size:.8rem;color:var(--muted)}
svg{display:block;width:100%;height:auto}
.keyboard .white{fill:var(--white-key);stroke:var(--line);stroke-width:.5}.keyboard .black{fill:var(--black-key)}
.keyboard .span{opacity:.9}.keyboard .span:hover{opacity:1;stroke:var(--fg);stroke-width:1}
.span-label{font-size:9px;fill:#fff;text-anchor:middle;font-weight:700;pointer-events:none}
.middle-c{fill:var(--accent)}.axis{font-size:9px;fill:var(--muted);text-anchor:middle}.axis.end{text-anchor:end}
.envelope svg{max-width:44rem}.grid{stroke:var(--line);stroke-width:.5}
.key-up{stroke:var(--muted);stroke-dasharray:3 3}.curve{fill:none;stroke:var(--curve);stroke-width:1.6}
.point{fill:var(--card);stroke:var(--curve);stroke-width:1.4}.point.release{stroke:var(--warn)}
.point.sustain{fill:var(--curve)}.jump{font-size:9px;fill:var(--bad);font-weight:700}
.waves{display:grid;grid-template-columns:repeat(auto-fill,minmax(20rem,1fr));gap:1rem}
.wave{border:1px solid var(--line);border-radius:8px;padding:.75rem}.meta{margin:0 0 .5rem;font-size:.85rem;
color:var(--muted)}.swatch{display:inline-block;width:.8rem;height:.8rem;border-radius:3px}
.waveform{height:64px;background:var(--bg);border-radius:4px}.waveform path{stroke:var(--curve);stroke-width:1;fill:none}
.loop{stroke:var(--warn);stroke-width:1.5;stroke-dasharray:2 2}
.preview{display:flex;align-items:center;gap:.75rem;margin:.5rem 0 0;font-size:.8rem;color:var(--muted)}
.preview audio{height:2rem;max-width:14rem}
footer{color:var(--muted);font-size:.8rem;text-align:center}
)css";
    }

    std::ostream& out_;
    FileSystem& files_;
    // This and the other references are not copies: the caller's objects must live until write
    // returns.
    const std::string& shownPath_;
    const BankContents& bank_;
    const std::string& datDirectory_;
    const ReportOptions& options_;
    std::vector<SectionView> sections_;
    std::vector<ProgramView> programs_;
    // Empty until load succeeds, and still empty after a damaged bank could not be loaded.
    std::optional<LoadedBank> loaded_;
    std::string loadFailure_;
};

}  // namespace

std::string escapeHtml(const std::string& text) {
    std::string out;
    // Unsigned, since a plain char may be negative from 0x80 up and would then pass the test for
    // control characters.
    for (unsigned char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char picture[16];  // U+2400 onwards show control characters
                    // A tab, byte 9, becomes the picture at U+2409, and byte 0x7F the one at
                    // U+2421, so control characters show in the page instead of acting in it.
                    std::snprintf(picture, sizeof picture, "&#x%X;", c == 0x7F ? 0x2421u : 0x2400u + c);
                    out += picture;
                } else if (c >= 0x80) {
                    // Each high byte becomes a numeric reference of its own, so the result is
                    // plain ASCII with one character per byte of input.
                    out += "&#" + std::to_string(c) + ';';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string tuningText(std::int32_t pitchRatio, int freqCenter, int freqScale) {
    // The logarithm below needs a rate above zero.
    if (pitchRatio <= 0) return "no pitch";
    // The samples a second that key 60 plays at, before any bend.
    const double rate = samplesPerFrame(keyFrequency(60, freqCenter, freqScale), pitchRatio) * outputFrameRate;
    // 1200 cents make an octave: a rate of 16726 is twice 8363 and gives +1200.
    const long cents = std::lround(1200.0 * std::log2(rate / 8363.0));
    // Division cuts towards zero, so both parts have the same sign: -250 cents become -2 semitones
    // and -50 cents.
    const long semitones = cents / 100;
    const long rest = cents - semitones * 100;
    // Zero gets a plus-minus sign; the number itself is printed without its sign, which the prefix
    // already gives.
    auto signedText = [](long v) { return (v > 0 ? "+" : v < 0 ? "\u2212" : "\u00B1") + std::to_string(std::labs(v)); };
    return signedText(semitones) + (std::labs(semitones) == 1 ? " semitone " : " semitones ") + signedText(rest) +
           " cents";
}

void writeHtmlReport(std::ostream& out, FileSystem& files, const std::string& shownPath, const BankContents& bank,
                     const std::string& datDirectory, const ReportOptions& options) {
    // The report object lives only for this statement, so the references it keeps stay valid
    // throughout.
    Report(out, files, shownPath, bank, datDirectory, options).write();
}

}  // namespace fenwaro
