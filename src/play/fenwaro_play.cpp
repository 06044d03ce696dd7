// fenwaro-play: renders notes or a MIDI song from a bank into a WAV file.
//   fenwaro-play BANK.fff OUT.wav --program P [--key K[,K...]] [--velocity V] [--hold S] [--release S]
//                [--gain DB] [--float]
//   fenwaro-play BANK.fff OUT.wav --midi SONG.mid [--release S] [--gain DB] [--float]
// Exit codes from the shared table (host/stop.h).

#include "play/fenwaro_play.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bankread/bank_reader.h"
#include "host/byte_file.h"
#include "host/paths.h"
#include "host/stop.h"
#include "host/text.h"
#include "host/version_text.h"
#include "midi/general_midi.h"
#include "midi/midi_file.h"
#include "play/progress_line.h"
#include "play/wav_writer.h"
#include "playback/bank_loader.h"
#include "playback/song.h"

namespace {

using namespace fenwaro;

// Printed in two places: run puts it before helpText for --help, and usageError appends it to the
// reason for refusing a command line.
const char* const usageText =
    "usage: fenwaro-play BANK.fff OUT.wav --program P [--key K[,K...]] [--velocity V] [--hold S] [--release S]"
    " [--gain DB] [--float]\n"
    "       fenwaro-play BANK.fff OUT.wav --midi SONG.mid [--release S] [--gain DB] [--float]\n";

const char* const helpText =
    "Renders notes or a MIDI song from an InterWave bank (.fff with its .dat files) into a WAV file:\n"
    "44,100 Hz stereo, 16-bit (32-bit float with --float).\n"
    "\n"
    "  -p, --program P     the program to play, 1 to 128 as in the configuration file, or K and a drum key\n"
    "                      (K36: drum key 36, played on key 36 unless --key says otherwise)\n"
    "  -k, --key K[,K...]  MIDI keys 0 to 127, played one after another (default 60)\n"
    "      --velocity V    1 to 127 (default 127)\n"
    "  -d, --hold S        seconds each key is held down (default 1)\n"
    "  -r, --release S     seconds rendered after each key-up, or after the song (default 1)\n"
    "  -m, --midi SONG     a Standard MIDI File to play instead of keys; every channel starts on program 1\n"
    "      --gain DB       the mix is the sum of the voices times this gain (default 0, or as far below\n"
    "                      0 as keeps a render that would clip within full scale)\n"
    "      --float         write 32-bit float samples\n"
    "  -h, --help\n"
    "  -V, --version\n"
    "\n"
    "A program the song asks for and the bank lacks gets one warning line, naming its channels and the time\n"
    "it is first asked for; its notes are silent.\n"
    "In a bank with drum keys, MIDI channel 10 is percussion: key k plays drum key k, and a program change\n"
    "there selects nothing. A bank without drum keys plays channel 10 as any other channel.\n"
    "\n"
    "Exit codes, as every fenwaro program gives them:\n"
    "  0  the WAV file was written, or --help or --version\n"
    "  1  a file operation failed (the bank, a .dat file, the song, the WAV file)\n"
    "  2  an input it cannot use: a song that is no MIDI file, a program the bank lacks, a render too long for WAV\n"
    "  3  stopped without a result: a wrong command line or a value out of range\n"
    "  5  the bank is damaged\n";

// A wrong command line: the reason, then the usage.
[[noreturn]] void usageError(const std::string& message) {
    // Thrown rather than printed here, so run unwinds and runFenwaroPlay alone writes the line and
    // returns the exit code.
    throw Stop(exitStoppedWithoutResult, message + "\n" + usageText);
}
// A value the command line gives that nothing can play.
[[noreturn]] void valueOutOfRange(const std::string& message) { throw Stop(exitStoppedWithoutResult, message); }

// The options as raw text, not yet checked. An empty optional means the option was not given,
// which checkedRequest needs in order to refuse mixed modes and to know when a default applies.
struct Options {
    std::vector<std::string> files;
    std::optional<std::string> program;
    std::optional<std::string> keys;
    std::optional<std::string> velocity;
    std::optional<std::string> hold;
    std::optional<std::string> release;
    std::optional<std::string> gain;
    std::optional<std::string> midi;
    bool floatOutput = false;
    bool help = false;
    bool version = false;
};

// Walks the arguments once and fills Options. An option given twice keeps its last value. --help
// and --version only set a flag and the walk goes on, so an unknown option elsewhere on the line
// still ends in a usage error.
Options parseCommandLine(const std::vector<std::string>& args) {
    Options o;
    struct Valued {
        const char* longName;
        const char* shortName;
        std::optional<std::string> Options::*field;
    };
    // Each row ties an option's names to the Options member that receives its text, so a new
    // option with a value needs one field and one row. A null short name is tested before it is
    // compared.
    const Valued valued[] = {
        {"--program", "-p", &Options::program}, {"--key", "-k", &Options::keys},     {"--velocity", nullptr, &Options::velocity},
        {"--hold", "-d", &Options::hold},       {"--release", "-r", &Options::release}, {"--gain", nullptr, &Options::gain},
        {"--midi", "-m", &Options::midi},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--version" || a == "-V") {
            o.version = true;
            continue;
        }
        if (a == "--float") {
            o.floatOutput = true;
            continue;
        }
        // An empty argument or a lone "-" counts as a file name; the size test comes first so that
        // a[0] is read only when it exists.
        if (a.size() < 2 || a[0] != '-') {
            o.files.push_back(a);
            continue;
        }
        // Only long options split at "=": "--gain=-6" gives the name "--gain" and the value "-6".
        // Without "=", find returns npos and substr keeps the whole argument. A short option is
        // compared whole, so "-p=5" is unknown.
        const std::size_t equals = a.find('=');
        const std::string name = a.starts_with("--") ? a.substr(0, equals) : a;
        const Valued* option = nullptr;
        for (const Valued& v : valued)
            if (name == v.longName || (v.shortName && name == v.shortName)) option = &v;
        if (!option) usageError("unknown option " + name);
        if (a.starts_with("--") && equals != std::string::npos) {
            o.*(option->field) = a.substr(equals + 1);
        } else {
            // The next argument is taken as the value whatever it looks like, so that "--gain -6"
            // works; the ++i below keeps the loop from reading it again as an option.
            if (i + 1 >= args.size()) usageError(name + " needs a value");
            o.*(option->field) = args[++i];
        }
    }
    return o;
}

// Checks only the form of the number; ranges are left to the callers, since a value out of range
// is reported without the usage text.
int wholeNumber(const std::string& text, const std::string& what) {
    const std::optional<int> value = wholeNumberOf(text);
    if (!value) usageError(what + " \"" + text + "\" is not a whole number");
    return *value;
}

// A decimal number as std::from_chars reads one: an optional minus, digits
// with an optional point and exponent, nothing before or after; too large or
// too small to be anything but zero is out of range.
[[nodiscard]] bool readDecimal(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
    // Both tests are needed: from_chars stops without an error at the first character it cannot
    // use, so "1.5s" succeeds with end short of last.
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
#else
    // This C++ library reads only whole numbers with from_chars (emscripten's):
    // strtod reads the same numbers, once its wider forms are ruled out.
    if (first == last || !(*first == '-' || *first == '.' || (*first >= '0' && *first <= '9'))) return false;
    // strtod would read hexadecimal numbers, and a NUL inside the text would end the C string
    // early and hide what follows it.
    if (std::find_if(first, last, [](char c) { return c == 'x' || c == 'X' || c == '\0'; }) != last) return false;
    const std::string text(first, last);
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // spoil the test below.
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    // ERANGE can also accompany a tiny result that is still usable. 1e-400 becomes 0 and 1e400
    // becomes infinity, and both are refused; a nonzero finite value is kept.
    return errno != ERANGE || (value != 0 && std::isfinite(value));
#endif
}

// Skips one leading "+", which readDecimal does not accept, so "+3" reads as 3. The isfinite test
// is needed because from_chars also reads "inf" and "nan" as numbers.
double decimal(const std::string& text, const std::string& what) {
    double value = 0;
    const char* first = text.data() + (text.starts_with("+") ? 1 : 0);
    if (!readDecimal(first, text.data() + text.size(), value) || text.empty() || !std::isfinite(value))
        usageError(what + " \"" + text + "\" is not a number");
    return value;
}

// A missing option means one second, for --hold and --release alike. There is no upper limit here;
// checkFitsInWav judges the length of the whole render later.
double seconds(const std::optional<std::string>& text, const std::string& what) {
    if (!text) return 1.0;
    const double s = decimal(*text, what);
    if (s < 0) valueOutOfRange(what + " " + *text + " is not a time: seconds are 0 or more");
    return s;
}

// Reads a bank or song whole. The host path goes to the file calls, while the path as the user
// typed it goes into the messages. A directory is tested first so that it gets its own message
// instead of "cannot find".
std::vector<std::uint8_t> readInput(FileSystem& files, const std::string& shownPath, const std::string& what) {
    const std::string hostPath = findInputPath(files, hostPathOf(shownPath), shownPath);
    if (isDirectory(files, hostPath, shownPath))
        throw Stop(exitFileOperationFailed, shownPath + " is a directory, not a " + what + " file");
    if (!isRegularFile(files, hostPath, shownPath))
        throw Stop(exitFileOperationFailed, "cannot find the " + what + " " + shownPath);
    return readWholeFile(files, hostPath, shownPath);
}

// A gain as --gain takes it, in tenths of a dB.
std::string gainText(double gainDb) {
    char text[32];
    // Adding 0.0 turns a negative zero into a positive one: -0.04 times 10 rounds to -0.0, stays
    // -0.0 after the division, and becomes 0.0 with the addition. The next line catches the text
    // "-0.0" as well.
    std::snprintf(text, sizeof text, "%.1f", std::round(gainDb * 10) / 10 + 0.0);
    return std::string(text) == "-0.0" ? "0.0" : text;
}

// A first pass at 0 dB that writes nothing: 0 dB when it stays within full
// scale, else the loudest gain that does, said on standard error.
double safeDefaultGain(const PlaybackBank& bank, const std::vector<MidiMessage>& messages, double end,
                       std::optional<std::size_t> programIndex, std::vector<float>& buffer) {
    // Built with the same bank, messages, end and notices setting as the renderer in renderToWav,
    // so that the peak measured here is that of the real render. Notices raised in this pass are
    // not fetched; renderToWav prints its own.
    SongRenderer measure(bank, messages, end, 0.0, Synth::Notices::keysOnly);
    // Must come before the first render call, or the opening notes would be measured on another
    // program. In song mode programIndex is empty and the messages choose the programs.
    if (programIndex) measure.synth().selectProgram(0, *programIndex);
    ProgressLine progress(measure.totalFrames(), "measuring");
    // Each block overwrites the last one in the buffer; only the synth's clip count and peak are
    // kept from this pass.
    while (!measure.finished()) {
        (void)measure.render(buffer.data(), buffer.size() / 2);
        progress.update(measure.renderedFrames());
    }
    progress.clear();
    const std::uint64_t clipped = measure.synth().clippedSamples();
    // The clip count decides, not the peak, so a render without clipped samples gets exactly 0 dB
    // and no message.
    if (clipped == 0) return 0.0;
    const double peak = measure.synth().peak();
    const double gainDb = gainWithinFullScale(peak, 0.0);
    char text[160];
    // Full scale is 1.0 here, so a peak of 2.0 is reported as 20 * log10(2) = 6.02 dB above it.
    std::snprintf(text, sizeof text, "at 0 dB the mix peaks %.2f dB above full scale and %llu samples would clip",
                  20 * std::log10(peak), static_cast<unsigned long long>(clipped));
    std::cerr << "fenwaro-play: " << text << ": rendered at --gain " << gainText(gainDb) << '\n';
    return gainDb;
}

// What the command line asks for, every value checked.
struct Request {
    // The members' initial values are the command line's defaults where checkedRequest finds no
    // option. An empty midiName means keys are played, and an empty gainDb makes run measure the
    // mix first.
    std::string bankName;
    std::string outName;
    std::optional<std::string> midiName;
    int program = 0;
    std::vector<int> keys{60};
    int velocity = 127;
    double hold = 0;
    double release = 1;
    std::optional<double> gainDb;
    bool floatOutput = false;
};

// Order and repeats are kept, so "60,60" plays the key twice. Ranges are checked in
// checkedRequest.
std::vector<int> keyList(const std::string& text) {
    std::vector<int> keys;
    for (const std::string_view key : commaSeparated(text)) keys.push_back(wholeNumber(std::string(key), "--key"));
    return keys;
}

// Every value is checked before the bank is read.
Request checkedRequest(const Options& o) {
    // files[2] is read only when there are at least three names, since two and fewer are ruled out
    // before it.
    if (o.files.size() != 2) usageError(o.files.size() < 2 ? "a bank and an output file are needed" : "too many files: " + o.files[2]);
    if (o.midi) {
        // Presence alone is refused, so even "--velocity 127", which equals the default, does not
        // go with --midi.
        if (o.program || o.keys || o.velocity || o.hold)
            usageError("--midi plays a song: --program, --key, --velocity and --hold do not go with it");
    } else if (!o.program) {
        usageError("--program or --midi is needed");
    }
    Request r;
    r.bankName = o.files[0];
    r.outName = o.files[1];
    r.midiName = o.midi;
    r.floatOutput = o.floatOutput;
    if (!o.midi) {
        const std::string& program = *o.program;
        if (!program.empty() && (program[0] == 'K' || program[0] == 'k')) {
            // A drum key as the configuration file writes it: program 128 + k, sounding on its own key.
            const int key = wholeNumber(program.substr(1), "--program drum key");
            if (key < 0 || key > 127) valueOutOfRange("drum key " + std::to_string(key) + " is outside 0 to 127");
            // K36 becomes 129 + 36 = 165. Numbers above 128 stand for drum keys, and keyScore
            // subtracts 129 to name the key in its message.
            r.program = 129 + key;
            r.keys = {key};
        } else {
            // The range is not checked here, because the bank decides: keyScore stops with
            // exitUnsupportedInput when bank.indexOf finds nothing for the number.
            r.program = wholeNumber(program, "--program");
        }
        // Comes after the drum key has set its own key, so that --key wins: "K36 --key 40" plays
        // drum key 36 on key 40.
        if (o.keys) r.keys = keyList(*o.keys);
        if (o.velocity) r.velocity = wholeNumber(*o.velocity, "--velocity");
        r.hold = seconds(o.hold, "--hold");
    }
    r.release = seconds(o.release, "--release");
    if (o.gain) r.gainDb = decimal(*o.gain, "--gain");
    // These checks also run in song mode, where the untouched defaults, key 60 and velocity 127,
    // pass them.
    for (int key : r.keys)
        if (key < 0 || key > 127) valueOutOfRange("key " + std::to_string(key) + " is not a MIDI key: keys are 0 to 127");
    if (r.velocity < 1 || r.velocity > 127)
        valueOutOfRange("velocity " + std::to_string(r.velocity) + " is outside 1 to 127");
    // r.gainDb is set only when --gain was given, so o.gain holds text here. Both -120 and 120 are
    // accepted.
    if (r.gainDb && std::fabs(*r.gainDb) > 120) valueOutOfRange("--gain " + *o.gain + " is outside -120 to 120 dB");
    return r;
}

// The bank as the renderer plays it; its damage ends the run.
LoadedBank loadBank(FileSystem& files, const std::string& bankName) {
    // The bank's directory is passed on to readBank and loadPlaybackBank, because the .dat files
    // are looked for beside the bank.
    const std::vector<std::uint8_t> bankBytes = readInput(files, bankName, "bank");
    const std::string directory = directoryOf(hostPathOf(bankName));
    const BankContents contents = readBank(files, bankBytes, directory);
    // A .dat file that could not be examined is the failure it met, not damage.
    if (const BankProblem* unreadable = contents.firstUnreadable()) throw Stop(exitFileOperationFailed, unreadable->failure);
    try {
        LoadedBank loaded = loadPlaybackBank(files, contents, directory);
        for (const std::string& w : loaded.warnings) std::cerr << "fenwaro-play: warning: " << bankName << ": " << w << '\n';
        return loaded;
    } catch (const Stop& stop) {
        // Only damage gets the bank's name put in front; any other Stop goes on unchanged, with
        // its own exit code and words.
        if (stop.exitCode() != exitBankDamaged) throw;
        throw Stop(exitBankDamaged, bankName + ": " + stop.message());
    }
}

// What is played: the messages, where the render ends, and the program the keys are played on.
struct Score {
    // Both modes end in this one form, so measuring and rendering need not know which it was.
    // programIndex is set only for keys; for a song it stays empty and no program is selected in
    // advance.
    std::vector<MidiMessage> messages;
    double end = 0;
    std::optional<std::size_t> programIndex;
};

Score songScore(FileSystem& files, const std::string& midiName, double release) {
    const std::vector<std::uint8_t> songBytes = readInput(files, midiName, "song");
    MidiSong song;
    try {
        // readMidiFile sees only bytes and cannot name the file, so its Stop is thrown again with
        // the name in front and the same exit code.
        song = readMidiFile(songBytes);
    } catch (const Stop& stop) {
        throw Stop(stop.exitCode(), midiName + ": " + stop.message());
    }
    for (const std::string& w : song.warnings) std::cerr << "fenwaro-play: warning: " << midiName << ": " << w << '\n';
    Score score;
    // Must be worked out before the next line moves the messages out of the song.
    score.end = songEndSeconds(song, release);
    score.messages = std::move(song.messages);
    return score;
}

// Looks the program up first, so that a bank without it stops the run before anything is rendered,
// with a list of what the bank does have.
Score keyScore(const Request& r, const std::string& bankName, const PlaybackBank& bank) {
    Score score;
    score.programIndex = bank.indexOf(r.program);
    if (!score.programIndex) {
        const std::string has = bank.programs.empty() ? "none" : bank.numbersText();
        const std::string asked = r.program > 128 ? drumKeyText(r.program - 129) : "program " + std::to_string(r.program);
        throw Stop(exitUnsupportedInput, bankName + " has no " + asked + "; it has " + has);
    }
    score.messages = keySequence(r.keys, r.velocity, r.hold, r.release);
    // Takes the same hold and release as keySequence above; if the two calls differed, the
    // render's end would no longer fit the notes.
    score.end = keySequenceEndSeconds(r.keys.size(), r.hold, r.release);
    return score;
}

// "1", "1 and 2", "1, 2 and 3".
std::string listed(const std::vector<int>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // For {1, 2, 3}, i = 1 adds ", " and i = 2, the last, adds " and ", giving "1, 2 and 3".
        // An empty list gives an empty text.
        if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
        text += std::to_string(numbers[i]);
    }
    return text;
}

// One line per program the song asks for and the bank lacks, before the
// render, rather than one per channel as the render meets them.
void warnOfMissingPrograms(const std::string& bankName, const PlaybackBank& bank, const std::vector<MidiMessage>& messages) {
    for (const MissingProgram& p : missingPrograms(bank, messages)) {
        char first[32];
        std::snprintf(first, sizeof first, "%.3f s", p.firstSeconds);
        std::cerr << "fenwaro-play: warning: " << bankName << " has no " << programName(p.number) << " ("
                  << (p.channels.size() == 1 ? "channel " : "channels ") << listed(p.channels) << ", first at " << first
                  << "): those notes are silent\n";
    }
}

// A RIFF file counts its bytes in 32 bits.
void checkFitsInWav(double end, bool floatOutput) {
    // Two channels of 4 or 2 bytes each. Of the 4,294,967,295 bytes, 4096 are held back from the
    // samples, which leaves about 24,348 s at 16 bits and 12,174 s in float.
    const double bytesPerFrame = floatOutput ? 8.0 : 4.0;
    const double longest = (4294967295.0 - 4096.0) / bytesPerFrame / outputFrameRate;
    if (end <= longest) return;
    char text[128];
    std::snprintf(text, sizeof text, "the render would last %.0f s, longer than a WAV file holds (%.0f s)", end, longest);
    throw Stop(exitUnsupportedInput, text);
}

// The render into the WAV file, with the closing line on standard error.
void renderToWav(FileSystem& files, const Request& r, const PlaybackBank& bank, Score score, double gainDb,
                 std::vector<float>& buffer) {
    // Only the messages are moved out of score; end and programIndex are plain values and stay
    // usable on the next line.
    SongRenderer renderer(bank, std::move(score.messages), score.end, gainDb, Synth::Notices::keysOnly);
    if (score.programIndex) renderer.synth().selectProgram(0, *score.programIndex);
    WavWriter wav(files, r.outName, r.floatOutput);
    ProgressLine progress(renderer.totalFrames(), "rendering");
    while (!renderer.finished()) {
        // The size is halved because a frame is two floats. The returned count, not the buffer's
        // size, goes to the writer, so a shorter last block does not write stale samples.
        const std::size_t frames = renderer.render(buffer.data(), buffer.size() / 2);
        wav.write(buffer.data(), frames);
        const std::vector<std::string> notices = renderer.synth().takeNotices();
        // The progress line is wiped before any notice is printed, or the notice would start in
        // the middle of it.
        if (!notices.empty()) progress.clear();
        for (const std::string& n : notices) std::cerr << "fenwaro-play: " << n << '\n';
        progress.update(renderer.renderedFrames());
    }
    // Closed before the summary, so that "wrote" is not printed if closing the file throws.
    wav.close();
    progress.clear();
    char summary[64];
    std::snprintf(summary, sizeof summary, "%.3f s", static_cast<double>(renderer.totalFrames()) / outputFrameRate);
    const std::uint64_t clipped = renderer.synth().clippedSamples();
    std::cerr << "fenwaro-play: wrote " << r.outName << ": " << summary << ", " << clipped << " samples clipped";
    // Reached with a --gain that is too loud. The peak was measured with gainDb already applied,
    // so that gain is passed along to get the one to suggest.
    if (clipped > 0)
        std::cerr << ": --gain " << gainText(gainWithinFullScale(renderer.synth().peak(), gainDb)) << " would avoid it";
    std::cerr << '\n';
}

// Help and version are answered before checkedRequest, so they need no file names; they go to
// standard output, while messages go to standard error. After that the order is: check values,
// load the bank, build the score, check the length, choose the gain, render.
int run(FileSystem& files, const std::vector<std::string>& args) {
    const Options o = parseCommandLine(args);
    if (o.help) {
        std::cout << usageText << '\n' << helpText;
        return exitFinished;
    }
    if (o.version) {
        std::cout << versionText("fenwaro-play 1.0") << '\n';
        return exitFinished;
    }
    const Request r = checkedRequest(o);
    const LoadedBank loaded = loadBank(files, r.bankName);
    Score score = r.midiName ? songScore(files, *r.midiName, r.release) : keyScore(r, r.bankName, loaded.bank);
    // Done before the measuring pass and before renderToWav creates the WavWriter, so a render
    // that is too long costs no time and leaves the output path alone.
    checkFitsInWav(score.end, r.floatOutput);
    if (r.midiName) warnOfMissingPrograms(r.bankName, loaded.bank, score.messages);

    // One second of interleaved stereo: 2 * 44,100 = 88,200 floats, shared by the measuring pass
    // and the render.
    std::vector<float> buffer(2 * static_cast<std::size_t>(outputFrameRate));
    // Without --gain the render is at 0 dB, a voice at full level playing its
    // sample values unscaled, unless the voices it really sounds would clip
    // there: then the whole render is turned down as far as that takes.
    const double gainDb =
        r.gainDb ? *r.gainDb : safeDefaultGain(loaded.bank, score.messages, score.end, score.programIndex, buffer);
    // The score is given away here, so it must come after safeDefaultGain, which reads the same
    // messages.
    renderToWav(files, r, loaded.bank, std::move(score), gainDb, buffer);
    return exitFinished;
}

}  // namespace

namespace fenwaro {

// endingOf turns the way run ends into an exit code and a message; an empty message prints
// nothing.
int runFenwaroPlay(FileSystem& files, const std::vector<std::string>& args) {
    const auto [exitCode, message] = endingOf([&] { return run(files, args); });
    if (!message.empty()) std::cerr << programMessage("fenwaro-play", message);
    return exitCode;
}

}  // namespace fenwaro
