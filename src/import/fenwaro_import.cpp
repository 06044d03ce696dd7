// fenwaro-import: instruments out of tracker modules, recordings and SoundFonts, as XI
// files and a configuration file for the converter.
//   fenwaro-import [options] FILE... OUTDIR
// Exit codes from the shared table (host/stop.h).

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/byte_file.h"
#include "host/command_line.h"
#include "host/console.h"
#include "host/native_file_system.h"
#include "host/paths.h"
#include "host/stop.h"
#include "host/terminal.h"
#include "host/text.h"
#include "host/version_text.h"
#include "import/import_plan.h"
#include "import/module_import.h"
#include "import/recording_import.h"
#include "import/sample_fit.h"
#include "import/soundfont_import.h"
#include "resample/resampler.h"

namespace {

using namespace fenwaro;

const char* const usageText = "usage: fenwaro-import [options] FILE... OUTDIR\n";

// The ranges and defaults quoted here repeat those in Options and parseCommandLine, so a change
// there needs one here too: programs 1 to 128, root key 60, banks and kits 0 to 127.
const char* const helpText =
    "Takes the instruments out of tracker modules (XM, IT, S3M, MOD and the other formats libxmp reads),\n"
    "recordings (WAV, AIFF, FLAC and the other formats libsndfile reads) and SoundFont 2 files (.sf2) and writes\n"
    "them into OUTDIR as XI files, one per instrument (01piano.xi), with OUTDIR/<first FILE's name>.ini listing\n"
    "them for fenwaro. A SoundFont's presets of bank 0 become programs preset + 1, each as it sounds at\n"
    "velocity 100, and each key that sounds in its drum kit (bank 128, preset 0) a drum file (k36kick.xi) that\n"
    "the configuration file lists as K36.\n"
    "\n"
    "      --list              print each instrument, its samples, size and what would not carry over; write nothing\n"
    "      --programs N,N...   take only these instruments (their numbers in the module)\n"
    "      --first-program N   the program of the first instrument (default 1); at most program 128\n"
    "      --bank N            a SoundFont's presets of bank N (0 to 127) instead of bank 0\n"
    "      --kit N|none        a SoundFont's drum kit N (preset N of bank 128, 0 to 127) instead of kit 0, or no kit\n"
    "      --root-key K        the MIDI key at which a recording without an instrument chunk plays at its own\n"
    "                          rate (default 60)\n"
    "      --fit SIZE          make the bank's sample data fit SIZE bytes of card memory (8M, 1536K; at most 16M):\n"
    "                          lower rates first for the samples that lose least of their sound there (their\n"
    "                          high frequencies), down to 11,025 Hz, then 8 bits\n"
    "  -f, --force             replace existing files without asking\n"
    "  -h, --help              this text\n"
    "  -V, --version           the version\n"
    "\n"
    "When files it would write are there already, it asks once for all of them, and reads the answer as a line:\n"
    "y or yes replaces them; n, no or the end of input writes nothing.\n"
    "\n"
    "Exit codes, as every fenwaro program gives them:\n"
    "  0  done: the XI files and the configuration file written, or --list, --help, --version\n"
    "  1  a file operation failed (an input file that is not there among them)\n"
    "  2  an input it cannot use: neither a module, a recording nor a SoundFont, a damaged module or font,\n"
    "     no instrument to take, samples that do not fit --fit SIZE even at the lowest rate and 8 bits\n"
    "  3  stopped without a result: a wrong command line, an overwrite declined\n"
    "  4  the result lacks part of its input: a module cut short, its whole instruments taken (or listed)\n";

// Ends the run by throwing, with the usage line below the reason. Callers count on it not
// returning: wholeNumber reads its optional right after the check that calls this.
[[noreturn]] void usageError(const std::string& message) {
    throw Stop(exitStoppedWithoutResult, message + "\n" + usageText);
}

// The command line as parsed, with the defaults that hold when an option is absent. No value in
// programs means that every instrument is taken; a set, once given, has at least one number in it.
struct Options {
    std::vector<std::string> paths;
    bool list = false;
    bool force = false;
    bool help = false;
    bool version = false;
    int firstProgram = 1;
    int rootKey = 60;
    int bank = 0;
    KitChoice kit;
    std::optional<std::set<int>> programs;
    std::optional<std::int64_t> fit;  // bytes of card memory
};

// Text that is not wholly a number, an empty text and a number too large for int all arrive as no
// value and get the same message as one out of range. "+5" is refused as well, since
// std::from_chars takes no plus sign.
int wholeNumber(const std::string& text, const std::string& what, int low, int high) {
    const std::optional<int> value = wholeNumberOf(text);
    if (!value || *value < low || *value > high)
        usageError(what + " \"" + text + "\" is not a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high));
    return *value;
}

// Options and paths may be mixed in any order, and a repeated option overrides its earlier value.
// --help and --version only set a flag here, so a wrong option elsewhere on the line still stops
// the run; run() acts on them before it asks for any path.
Options parseCommandLine(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so that the loop's own step
        // then passes over it. The value is taken whatever it looks like: in "--root-key --list",
        // "--list" is the value and is refused as no number.
        auto value = [&](const std::string& name) -> std::string {
            if (i + 1 >= args.size()) usageError(name + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version" || a == "-V") {
            o.version = true;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--force" || a == "-f") {
            o.force = true;
        } else if (a == "--first-program") {
            o.firstProgram = wholeNumber(value(a), "--first-program", 1, 128);
        } else if (a == "--root-key") {
            o.rootKey = wholeNumber(value(a), "--root-key", 0, 127);
        } else if (a == "--bank") {
            o.bank = wholeNumber(value(a), "--bank", 0, 127);
        } else if (a == "--kit") {
            const std::string kit = value(a);
            const std::optional<int> preset = wholeNumberOf(kit);
            // "none" parses as no number, so it must be let through before preset is looked at. It
            // is then stored as a kit choice without a preset.
            if (kit != "none" && (!preset || *preset < 0 || *preset > 127))
                usageError("--kit \"" + kit + "\" is neither none nor a whole number from 0 to 127");
            o.kit = {kit == "none" ? std::nullopt : preset, true};
        } else if (a == "--fit") {
            const std::string size = value(a);
            o.fit = cardMemoryOf(size);
            if (!o.fit)
                usageError("--fit \"" + size + "\" is not a size from 1 byte to 16M (bytes, or with K or M: 8M, 1536K)");
            if (!resamplerBuiltIn()) usageError("--fit is not available in this build (it was built without libsoxr)");
        } else if (a == "--programs") {
            std::set<int> picked;
            const std::string list = value(a);  // the parts are views into it
            for (const std::string_view entry : commaSeparated(list))
                picked.insert(wholeNumber(std::string(entry), "--programs entry", 1, 999));
            o.programs = picked;
        } else if (a.size() > 1 && a[0] == '-') {
            usageError("unknown option " + a);
        } else {
            o.paths.push_back(a);
        }
    }
    return o;
}

// The input's path on the host, once it is known to be a file.
std::string inputPath(FileSystem& files, const std::string& shown) {
    const std::string host = findInputPath(files, hostPathOf(shown), shown);
    // The directory test comes first, so that a directory gets a reason of its own and not "no
    // such file".
    if (isDirectory(files, host, shown))
        throw Stop(exitFileOperationFailed, shown + " is a directory, not a module, a recording or a SoundFont");
    if (!isRegularFile(files, host, shown)) throw Stop(exitFileOperationFailed, shown + ": no such file");
    return host;
}

// The file's name without its directory and extension.
std::string baseNameOf(const std::string& path) {
    // Trailing separators go first, since otherwise the name after the last one would be empty. A
    // colon ends the directory part too, and only the last extension is cut: "a:tune.v2.xm" gives
    // "tune.v2". A dot in first place is no extension, so ".xm" stays whole.
    std::string name = path;
    while (!name.empty() && isDosSeparator(name.back())) name.pop_back();
    const std::size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// The bank's text: the first input's title, else the configuration file's name.
std::string bankTextOf(const std::vector<ImportedFile>& imported, const std::string& iniBase) {
    // There is a first element because pathsOf insists on at least one input. fitSamples counts
    // the length of this text and writeOutputs writes it, so both must get the same text for the
    // fitted size to hold.
    std::string bankText = imported.front().title;
    if (bankText.empty()) bankText = iniBase;
    if (bankText.size() > maxTextLength) bankText.resize(maxTextLength);
    return bankText;
}

// A path that leaves no name still needs one for the configuration file, which is then "bank.ini".
std::string iniBaseOf(const std::string& firstInput) {
    const std::string base = baseNameOf(firstInput);
    return base.empty() ? "bank" : base;
}

// Picks the reader by content: a SoundFont by its first bytes or its extension, then a recording,
// then a module. A reader that gives nothing passes the bytes on to the next, and a file that none
// takes stops the run. The font reader is also told whether --fit was given, because an
// instrument's kept energy can only be measured while its frames are there.
ImportedFile importFile(FileSystem& files, const std::string& shown, const Options& o) {
    const std::string host = inputPath(files, shown);
    ByteFile file = ByteFile::openForReading(files, host, shown);
    std::array<std::uint8_t, 12> head{};
    const std::size_t got = file.read(head.data(), head.size());
    // The look at the head moved the position by up to 12 bytes, and both ways of reading below
    // need the file from its start.
    file.seek(0);
    // A font is read a sample at a time, not whole; a file named .sf2 is
    // read as one, so that what is wrong with it is said as of a font.
    if (looksLikeSoundFont(head.data(), got) || hasExtension(shown, ".sf2"))
        return importSoundFont(file, FontSource{files, host, shown, o.fit.has_value()}, o.bank, o.kit);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    file.readAll(bytes.data(), bytes.size());
    file.close();
    if (auto recording = importRecording(bytes, shown, baseNameOf(shown), o.rootKey)) return std::move(*recording);
    if (auto module = importModule(bytes, shown)) return std::move(*module);
    failUnsupportedInput(shown + " is neither a module, a recording nor a SoundFont that fenwaro-import can read");
}

// One XI file to be written. The two pointers lead into run()'s list of imported files, which must
// outlive the plan and must not grow or move once planning has begun. A drum has its key in
// drumKey and leaves program at 0.
struct Planned {
    const ImportedFile* source;
    std::string sourceName;
    const ImportedInstrument* instrument;
    int program = 0;
    std::optional<int> drumKey;  // a drum of a kit, no program
    std::string xiName;
};

// The left-aligned counterpart of rightAligned: a text longer than the field is kept whole and
// pushes the columns after it to the right.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string quotedName(const std::string& name) { return "\"" + name + "\""; }

// "program   1" or "drum key 36", as wide as each other.
std::string programLabel(const Planned& p) {
    return p.drumKey ? "drum key " + rightAligned(std::to_string(*p.drumKey), 2)
                     : "program " + rightAligned(std::to_string(p.program), 3);
}

void printInstrumentLines(Console& console, const Planned& p, bool withProgram) {
    const ImportedInstrument& in = *p.instrument;
    const std::string samples = std::to_string(in.xi.samples.size()) + (in.xi.samples.size() == 1 ? " sample" : " samples");
    std::string line = "  ";
    if (withProgram) line += programLabel(p) + "  ";
    // The number by which --programs selects, which need not be the program: under --first-program
    // 10, the first instrument of a module can be number 1 and program 10.
    const std::string number = p.drumKey ? "K" + std::to_string(*p.drumKey) : std::to_string(in.number);
    line += padded(p.xiName, 13) + rightAligned(number, 3) + "  " + padded(quotedName(in.name), 24) +
            padded(samples, 12) + rightAligned(withThousands(xiFileSize(in)), 12) + " bytes";
    console.line(line);
    // With the program shown, the file name starts after 15 characters: 2 spaces, the label's 11
    // and 2 more. Sixteen spaces therefore set a note just inside that column; without the label,
    // the name starts after 2 and the note after 4.
    for (const std::string& note : in.notes) console.line(std::string(withProgram ? 16 : 4, ' ') + "- " + note);
}

// Files created by this run, removed again unless the run finishes.
class CreatedFiles {
public:
    explicit CreatedFiles(FileSystem& files) : files_(files) {}
    // A copy would remove the same files a second time when it went out of scope, even after
    // finish() had been called on the first.
    CreatedFiles(const CreatedFiles&) = delete;
    CreatedFiles& operator=(const CreatedFiles&) = delete;
    // Runs on the normal way out and also when a Stop passes through writeOutputs. A removal that
    // fails is ignored, so that the reason for the first failure is the one reported.
    ~CreatedFiles() {
        if (done_) return;
        for (const std::string& path : paths_) (void)removeWrittenFile(files_, path);
    }
    void add(const std::string& hostPath) { paths_.push_back(hostPath); }
    void finish() { done_ = true; }

private:
    FileSystem& files_;
    std::vector<std::string> paths_;
    bool done_ = false;
};

void writeBytes(FileSystem& files, const std::string& host, const std::string& shown, const void* data, std::size_t size,
                CreatedFiles& created) {
    ByteFile file = ByteFile::create(files, host, shown);
    // The path is noted after the creation, so that a file that could not be created is not
    // removed, and before the write, so that one written in part is.
    created.add(host);
    // A count below the one asked for is taken as a full disk.
    if (file.write(data, size) != size) failFileOperation("write", shown, "the disk is full");
    file.close();
}

// The inputs and, unless only listed, the directory the files go to.
struct Paths {
    std::vector<std::string> inputs;
    std::string outdir;
};

// With --list every path is an input. Otherwise the last one is OUTDIR, so "a.xm b.xm out" means
// two inputs and the directory out, and a single path is an error.
Paths pathsOf(const Options& o) {
    Paths p{o.paths, {}};
    if (o.list) {
        if (p.inputs.empty()) usageError("no FILE given");
        return p;
    }
    if (p.inputs.size() < 2) usageError(p.inputs.empty() ? "no FILE and OUTDIR given" : "no OUTDIR given");
    p.outdir = p.inputs.back();
    p.inputs.pop_back();
    if (p.outdir.find(' ') != std::string::npos)
        usageError("OUTDIR \"" + p.outdir + "\" holds a space; the converter reads its XI directory only up to the "
                   "first space, so choose a directory without one");
    return p;
}

// The instruments taken, with their programs in order from the first one
// asked for, up to 128; `left` names those beyond.
std::vector<Planned> planPrograms(const Options& o, const std::vector<ImportedFile>& imported,
                                  const std::vector<std::string>& inputs, std::vector<std::string>& left) {
    std::vector<Planned> planned;
    // These sets and the program counter run on across all inputs, so that names, programs and
    // drum keys are kept apart between files as well as within one.
    std::set<std::string> taken;
    std::set<int> used;
    std::set<int> usedKeys;
    int program = o.firstProgram;
    for (std::size_t f = 0; f < imported.size(); ++f) {
        for (const ImportedInstrument& in : imported[f].instruments) {
            // The number is compared within each input, so --programs 2 with two modules takes
            // instrument 2 of both. Drum keys further down are not filtered by it.
            if (o.programs && o.programs->count(in.number) == 0) continue;
            // Only instruments without a program of their own can run out of numbers. The loop
            // goes on after one is left out, so that each is named and a later instrument with its
            // own program is still taken.
            if (!in.program && program > 128) {
                left.push_back(inputs[f] + " " + std::to_string(in.number));
                continue;
            }
            // The counter moves only when it is used. With --first-program 127, three module
            // instruments get 127 and 128, and the third is left out.
            const int chosen = in.program ? *in.program : program++;
            // A clash stops the run; nothing is renumbered. For example, a module whose instrument
            // was given program 1, followed by a SoundFont with preset 0, which also asks for
            // program 1, ends here.
            if (!used.insert(chosen).second)
                failUnsupportedInput(inputs[f] + ": instrument " + std::to_string(in.number) + " would be program " +
                                     std::to_string(chosen) + ", which an instrument before it has");
            Planned p{&imported[f], inputs[f], &in, chosen, {}, {}};
            p.xiName = xiFileName(in.number, in.name, taken);
            // The name is made from text in the input and is joined to OUTDIR later, so one that
            // is no plain file name stops the run while nothing has been written.
            if (!isSafeFileName(p.xiName))
                failUnsupportedInput(inputs[f] + ": instrument " + std::to_string(in.number) +
                                     " would be named " + p.xiName + ", which is no plain file name");
            planned.push_back(std::move(p));
        }
        // The kit's keys take no program of the 128.
        if (imported[f].kit) {
            for (const ImportedInstrument& in : imported[f].kit->keys) {
                // Two SoundFonts whose kits both sound key 36 would both need the entry K36, so
                // the second one stops the run.
                if (!usedKeys.insert(in.number).second)
                    failUnsupportedInput(inputs[f] + ": drum key " + std::to_string(in.number) +
                                         " would be K" + std::to_string(in.number) + ", which a kit before it has");
                Planned p{&imported[f], inputs[f], &in, 0, in.number, drumFileName(in.number, in.name, taken)};
                if (!isSafeFileName(p.xiName))
                    failUnsupportedInput(inputs[f] + ": drum key " + std::to_string(in.number) + " would be named " +
                                         p.xiName + ", which is no plain file name");
                planned.push_back(std::move(p));
            }
        }
    }
    // Drum keys are planned whatever --programs says, so a list that is not empty does not show
    // that any number was found. The second test looks for at least one entry that is no drum.
    if (planned.empty() || (o.programs && std::none_of(planned.begin(), planned.end(), [](const Planned& p) { return !p.drumKey; })))
        failUnsupportedInput("none of the instruments asked for with --programs is in " + inputs.front());
    return planned;
}

// One head line per input, its instruments below it.
void printPlan(Console& console, const std::vector<ImportedFile>& imported, const std::vector<std::string>& inputs,
               const std::vector<Planned>& planned, const std::vector<std::string>& left, bool withPrograms) {
    // Goes through planned once for all inputs. This works because planPrograms adds entries in
    // the order of the inputs, so those of one file stand together; an input from which nothing
    // was taken gets its head line alone.
    std::size_t index = 0;
    for (std::size_t f = 0; f < imported.size(); ++f) {
        const ImportedFile& file = imported[f];
        std::string head = inputs[f] + ": " + file.format;
        if (!file.title.empty()) head += ", " + quotedName(file.title);
        head += ", " + std::to_string(file.instruments.size()) +
                (file.instruments.size() == 1 ? " instrument" : " instruments");
        if (file.emptySlots > 0) head += " (" + std::to_string(file.emptySlots) + (file.emptySlots == 1 ? " empty slot" : " empty slots") + " passed over)";
        if (file.kit)
            head += ", kit " + std::to_string(file.kit->preset) + " " + quotedName(file.kit->name) + " of " +
                    std::to_string(file.kit->keys.size()) + (file.kit->keys.size() == 1 ? " drum key" : " drum keys");
        console.line(head);
        // The losses printed here are also what makes run() end with the exit code for an
        // incomplete result.
        for (const std::string& loss : file.losses) console.line("WARNING: " + inputs[f] + ": " + loss);
        for (; index < planned.size() && planned[index].source == &file; ++index)
            printInstrumentLines(console, planned[index], withPrograms);
    }
    if (!left.empty()) {
        std::string line = "NOTE: only 128 programs: left out ";
        for (std::size_t i = 0; i < left.size(); ++i) line += (i ? ", " : "") + left[i];
        console.line(line);
    }
}

// Where each file goes, shown and on the host: the XI files, then the configuration file.
struct Output {
    std::string shown;
    std::string host;
};

// files holds one entry for each planned instrument at the same index, and the configuration file
// as its last. writeOutputs and the closing message in run() depend on that order.
struct Outputs {
    std::string prefix;   // OUTDIR with its separator
    std::string iniBase;  // the configuration file's name without ".ini"
    std::vector<Output> files;
};

Outputs outputsOf(const std::string& outdir, const std::string& firstInput, const std::vector<Planned>& planned) {
    Outputs out;
    // "out" and "out/" both give "out/01piano.xi", without a doubled separator.
    const bool endsInSeparator = !outdir.empty() && isDosSeparator(outdir.back());
    out.prefix = outdir + (endsInSeparator ? "" : "/");
    out.iniBase = iniBaseOf(firstInput);
    for (const Planned& p : planned) out.files.push_back({out.prefix + p.xiName, hostPathOf(out.prefix + p.xiName)});
    const std::string iniShown = out.prefix + out.iniBase + ".ini";
    out.files.push_back({iniShown, hostPathOf(iniShown)});
    return out;
}

// The question for the files that would be replaced: a file by its name, a
// set by its count and its first few names.
std::string replaceQuestion(const std::vector<const Output*>& existing) {
    // Needs at least one file. Five existing files give "5 files already exist (a, b, c and 2
    // more)", with three names shown.
    if (existing.size() == 1) return "File " + existing.front()->shown + " already exists, overwrite (y/n) ? ";
    constexpr std::size_t named = 3;
    std::string names;
    for (std::size_t i = 0; i < existing.size() && i < named; ++i) names += (i ? ", " : "") + existing[i]->shown;
    if (existing.size() > named) names += " and " + std::to_string(existing.size() - named) + " more";
    return std::to_string(existing.size()) + " files already exist (" + names + "), overwrite them (y/n) ? ";
}

// One question for every file that would be replaced, before any file is
// written, so that a "no" leaves every file as it was.
void askBeforeReplacing(FileSystem& files, Console& console, std::vector<Output>& outputs) {
    std::vector<const Output*> existing;
    for (Output& o : outputs) {
        // The path found here is stored back, so that the file asked about is the same one that
        // writeOutputs then creates. The pointers in existing stay valid because outputs does not
        // change its size.
        o.host = outputPathOf(files, o.host, o.shown);
        if (isRegularFile(files, o.host, o.shown)) existing.push_back(&o);
    }
    if (existing.empty()) return;
    // Any answer other than yes stops the run. The Stop has no message, since the line before it
    // has already told the user the outcome.
    if (console.askYesNoLine(replaceQuestion(existing)) != Answer::yes) {
        console.line("Nothing written.");
        throw Stop(exitStoppedWithoutResult);
    }
}

// The changes that make the bank's sample data, with the ".dat" file's
// header, fit `size`; listed per instrument with the memory before and after.
// A size that even the lowest rate and 8 bits do not reach stops the run.
FitPlan fitSamples(Console& console, const std::vector<ImportedFile>& imported, const std::vector<Planned>& planned,
                   const std::string& firstInput, std::int64_t size) {
    std::vector<FitInput> inputs;
    for (const Planned& p : planned) {
        // What each sample keeps at a lower rate is measured on its frames;
        // a font's instrument was measured while it had them.
        const ImportedInstrument& in = *p.instrument;
        // Each entry has the index of its planned instrument, and the plan's instruments are read
        // back by that same index, here and in writeOutputs.
        inputs.push_back({&in.xi, in.sampleRates, in.keptEnergy ? *in.keptEnergy : keptEnergyOf(in.xi, in.sampleRates)});
    }
    // The header takes the bank's text and one byte more, so a title of 20 characters uses 21
    // bytes of the size asked for.
    const std::int64_t header = static_cast<std::int64_t>(bankTextOf(imported, iniBaseOf(firstInput)).size()) + 1;
    FitPlan plan = planFit(inputs, header, size);
    console.line("Sample memory for --fit " + withThousands(size) + " bytes:");
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const InstrumentFit& fit = plan.instruments[i];
        console.line("  " + programLabel(planned[i]) + "  " +
                     padded(planned[i].xiName, 13) + rightAligned(withThousands(fit.before), 12) + " -> " +
                     rightAligned(withThousands(fit.after), 12) + " bytes");
        for (const SampleChange& change : fit.changes)
            console.line(std::string(16, ' ') + "- sample " + std::to_string(change.sample + 1) + ": " + changeText(change));
    }
    console.line("  total " + withThousands(plan.before) + " -> " + withThousands(plan.after) +
                 " bytes in the .dat file, " + (plan.fits ? "within " : "more than ") + withThousands(size));
    // The check comes after the table and the total, so that the user sees how far off the size is
    // before the run stops.
    if (!plan.fits)
        failUnsupportedInput("the samples do not fit " + withThousands(size) + " bytes even at " +
                             withThousands(static_cast<std::int64_t>(lowestRate)) +
                             " Hz and 8 bits; nothing written");
    return plan;
}

// The XI files and the configuration file; none is left when one fails. An
// instrument gets its frames back (a font's) and is fitted just before it is
// written, so that one at a time is held with its frames.
void writeOutputs(FileSystem& files, const std::vector<ImportedFile>& imported, const std::vector<Planned>& planned,
                  const std::string& outdir, const Outputs& outputs, const std::optional<FitPlan>& fit) {
    // Declared ahead of the loop, so that a failure at any later file removes all those created
    // before it.
    CreatedFiles created(files);
    std::vector<IniLine> lines;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const ImportedInstrument& in = *planned[i].instrument;
        // Holds the instrument with its frames for one pass of the loop only. xi refers either to
        // this copy or to the imported instrument, so framed must live until the bytes are
        // encoded.
        std::optional<XiInstrumentFile> framed;
        if (in.withFrames) framed = in.withFrames();
        const XiInstrumentFile& xi = framed ? *framed : in.xi;
        // An instrument that the plan leaves unchanged is encoded as it is, without going through
        // the fitting step.
        const std::vector<std::uint8_t> bytes =
            fit && !fit->instruments[i].changes.empty() ? encodeXiFile(fittedInstrument(xi, fit->instruments[i]))
                                                        : encodeXiFile(xi);
        writeBytes(files, outputs.files[i].host, outputs.files[i].shown, bytes.data(), bytes.size(), created);
        lines.push_back({planned[i].program, planned[i].drumKey, planned[i].xiName});
    }
    const std::string ini = iniText(bankTextOf(imported, outputs.iniBase), outdir, lines);
    writeBytes(files, outputs.files.back().host, outputs.files.back().shown, ini.data(), ini.size(), created);
    // Must stay after the last write: until it is called, leaving this function removes every file
    // that was created.
    created.finish();
}

// Everything that can refuse the input comes before the first write: all inputs are read, the
// programs assigned and the fit worked out, and only then is the directory made, the question
// asked and the files written.
int run(FileSystem& files, const std::vector<std::string>& args, Console& console) {
    const Options o = parseCommandLine(args);
    if (o.help) {
        console.line(std::string(usageText) + "\n" + helpText);
        return exitFinished;
    }
    if (o.version) {
        console.line(versionText("fenwaro-import 1.0"));
        return exitFinished;
    }
    const Paths paths = pathsOf(o);
    std::vector<ImportedFile> imported;
    imported.reserve(paths.inputs.size());
    for (const std::string& input : paths.inputs) imported.push_back(importFile(files, input, o));
    std::vector<std::string> left;
    const std::vector<Planned> planned = planPrograms(o, imported, paths.inputs, left);
    printPlan(console, imported, paths.inputs, planned, left, !o.list);
    // A module cut short gives what it holds; the code tells a script that it is not all.
    const bool lacking = std::any_of(imported.begin(), imported.end(), [](const ImportedFile& f) { return !f.losses.empty(); });
    // The files are still written when something is lacking; only the exit code differs.
    const int finished = lacking ? exitSkippedInstruments : exitFinished;
    std::optional<FitPlan> fit;
    // Stands before the return for --list, so that --list with --fit shows the planned changes
    // too, and also stops when the size cannot be reached.
    if (o.fit) fit = fitSamples(console, imported, planned, paths.inputs.front(), *o.fit);
    if (o.list) return finished;

    Outputs outputs = outputsOf(paths.outdir, paths.inputs.front(), planned);
    makeDirectories(files, hostPathOf(paths.outdir), paths.outdir);
    // With --force this step is skipped as a whole, so the host paths stay as outputsOf made them.
    if (!o.force) askBeforeReplacing(files, console, outputs.files);
    writeOutputs(files, imported, planned, paths.outdir, outputs, fit);
    const std::string& iniShown = outputs.files.back().shown;
    console.line("Wrote " + std::to_string(planned.size()) + (planned.size() == 1 ? " XI file and " : " XI files and ") +
                 iniShown + "; make the bank with:");
    console.line("  fenwaro " + iniShown + " " + outputs.prefix + bankBaseName(outputs.iniBase));
    return finished;
}

}  // namespace

int main(int argc, char** argv) {
    const fenwaro::CommandLine commandLine(argc, argv);
    // A command line that was refused has no arguments to go by, so the program ends before it
    // sets up files or console.
    if (!commandLine.refusal().empty()) {
        std::cerr << "fenwaro-import: " << commandLine.refusal() << '\n';
        return fenwaro::exitStoppedWithoutResult;
    }
    fenwaro::treatFileSizeLimitAsFullDisk();
    fenwaro::NativeFileSystem files;
    fenwaro::Console console(std::cin, std::cout, fenwaro::isTerminal(fenwaro::standardInput));
    // A Stop thrown anywhere in run() becomes an exit code and a message here, after the guards
    // inside run() have done their removals.
    auto [exitCode, message] = fenwaro::endingOf([&] { return run(files, commandLine.arguments(), console); });
    // What was said on standard output comes first, then the reason for the stop.
    console.flush();
    // The message is empty after a normal end and after a declined overwrite, and then nothing
    // goes to standard error.
    if (!message.empty()) std::cerr << fenwaro::programMessage("fenwaro-import", message) << std::flush;
    return exitCode;
}
