// The SoundFont reader against an independent reading of the same files:
// libgig's, whose raw bag, generator and modulator lists a subclass of
// sf2::File reaches. Every preset, instrument, zone, generator, modulator
// and sample header, and every sample's frames, must be the same. Run on
// Debian's TimGM6mb (timgm6mb-soundfont) and on a font the tests write;
// skipped where libgig (libgig-dev) or TimGM6mb is missing.

#include <gtest/gtest.h>

#if defined(FENWARO_HAVE_LIBGIG)

#include <SF.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/byte_file.h"
#include "host/posix_file_system.h"
#include "soundfont/soundfont_file.h"
#include "soundfont_writer.h"
#include "test_support.h"
#include "xibuild/xi_builder.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

const char* const timGm6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The getters return references to the lists held in the sf2::File part, so nothing is copied and
// what they return is valid only as long as this object lives.
class WitnessFile : public sf2::File {
public:
    using sf2::File::File;
    const std::vector<sf2::PresetBag>& presetBags() const { return PresetBags; }
    const std::vector<sf2::GenList>& presetGenerators() const { return PresetGenLists; }
    const std::vector<sf2::ModList>& presetModulators() const { return PresetModLists; }
    const std::vector<sf2::InstBag>& instrumentBags() const { return InstBags; }
    const std::vector<sf2::GenList>& instrumentGenerators() const { return InstGenLists; }
    const std::vector<sf2::ModList>& instrumentModulators() const { return InstModLists; }
};

// libgig's zones of one preset or instrument, [firstBag, endBag) of the raw lists.
template <class Bag>
std::vector<FontZone> witnessZones(const std::vector<Bag>& bags, const std::vector<sf2::GenList>& gens,
                                   const std::vector<sf2::ModList>& mods, std::size_t firstBag, std::size_t endBag,
                                   std::uint16_t Bag::*genIndex, std::uint16_t Bag::*modIndex) {
    // The two pointers to members name the index fields, which PresetBag and InstBag spell
    // differently, so one loop serves both.
    std::vector<FontZone> zones;
    // A bag stores only where its lists begin; they end where the next bag's begin. With generator
    // indexes 0, 2, 5 and the range [0, 2), zone 0 gets generators 0 and 1, zone 1 gets 2 to 4,
    // and bag 2 is read for its index alone. So there must be a record at endBag too; at() throws
    // if it is absent.
    for (std::size_t b = firstBag; b < endBag; ++b) {
        FontZone zone;
        for (std::size_t g = bags.at(b).*genIndex; g < bags.at(b + 1).*genIndex; ++g)
            zone.generators.push_back({gens.at(g).GenOper, gens.at(g).GenAmount.wAmount});
        for (std::size_t m = bags.at(b).*modIndex; m < bags.at(b + 1).*modIndex; ++m) {
            const sf2::ModList& x = mods.at(m);
            // The amount is made signed here, so 0xFFFF becomes -1, whereas a generator's amount
            // above stays the raw 16-bit word.
            zone.modulators.push_back(
                {x.ModSrcOper, x.ModDestOper, static_cast<std::int16_t>(x.ModAmount), x.ModAmtSrcOper, x.ModTransOper});
        }
        zones.push_back(std::move(zone));
    }
    return zones;
}

// Ours against libgig's: raw lists zone by zone, and libgig's own view of
// them, its global region and the instrument or sample each region plays.
template <class Owner, class Target>
void compareZones(const std::vector<FontZone>& ours, std::vector<FontZone> theirs, Owner* owner,
                  const std::vector<Target*>& targets, Target* sf2::Region::*linkOf) {
    // A failed ASSERT returns from this function only, so the caller goes on to its next preset or
    // instrument. The sizes must agree because the loop indexes theirs by our zone number.
    ASSERT_EQ(ours.size(), theirs.size());
    std::size_t linked = 0;
    for (std::size_t z = 0; z < ours.size(); ++z) {
        SCOPED_TRACE("zone " + std::to_string(z));
        EXPECT_EQ(ours[z].generators, theirs[z].generators);
        EXPECT_EQ(ours[z].modulators, theirs[z].modulators);
        // A zone without a link must not add to the region count checked below.
        if (ours[z].link) ++linked;
    }
    // Only zone 0 is asked whether it is global, and an empty list must go with a null
    // pGlobalRegion.
    EXPECT_EQ(owner->pGlobalRegion != nullptr, !ours.empty() && ours[0].global);
    ASSERT_EQ(static_cast<std::size_t>(owner->GetRegionCount()), linked);
    // Regions are numbered without the unlinked zones: if zone 0 has no link and zones 1 and 2 do,
    // those two are regions 0 and 1. The count asserted above keeps r in range.
    std::size_t r = 0;
    for (const FontZone& zone : ours) {
        if (!zone.link) continue;
        sf2::Region* region = owner->GetRegion(static_cast<int>(r++));
        ASSERT_LT(*zone.link, targets.size());
        // Pointers are compared, not contents, so targets must hold the very objects libgig hands
        // out, in index order. r has already moved on, hence r - 1 in the message.
        EXPECT_EQ(region->*linkOf, targets[*zone.link]) << "region " << r - 1;
    }
}

void compareWithLibgig(const std::string& path) {
    PosixFileSystem host;
    // Kept open to the end, since the sample frames are read through it long after the headers.
    ByteFile file = ByteFile::openForReading(host, path, path);
    const SoundFont font = readSoundFont(file);

    // Declared before witness, which is given a pointer to it, so that it is destroyed after
    // witness.
    RIFF::File riff(path);
    WitnessFile witness(&riff);
    EXPECT_EQ(font.versionMajor, witness.pInfo->pVer->Major);
    EXPECT_EQ(font.versionMinor, witness.pInfo->pVer->Minor);
    EXPECT_EQ(font.name.bytes(), witness.pInfo->BankName);
    EXPECT_EQ(font.soundEngine.bytes(), witness.pInfo->SoundEngine);

    // Both lists are complete before any zone is compared: a preset zone's link is a position in
    // instruments, an instrument zone's a position in samples.
    std::vector<sf2::Instrument*> instruments;
    for (int i = 0; i < witness.GetInstrumentCount(); ++i) instruments.push_back(witness.GetInstrument(i));
    std::vector<sf2::Sample*> samples;
    for (int i = 0; i < witness.GetSampleCount(); ++i) samples.push_back(witness.GetSample(i));

    ASSERT_EQ(font.presets.size(), static_cast<std::size_t>(witness.GetPresetCount()));
    for (std::size_t i = 0; i < font.presets.size(); ++i) {
        SCOPED_TRACE("preset " + std::to_string(i));
        const FontPreset& ours = font.presets[i];
        sf2::Preset* theirs = witness.GetPreset(static_cast<int>(i));
        EXPECT_EQ(ours.name.bytes(), theirs->Name);
        EXPECT_EQ(ours.preset, theirs->PresetNum);
        EXPECT_EQ(ours.bank, theirs->Bank);
        EXPECT_EQ(ours.library, theirs->Library);
        EXPECT_EQ(ours.genre, theirs->Genre);
        EXPECT_EQ(ours.morphology, theirs->Morphology);
        // A preset's zones end where the next preset's begin. The last one has no successor and
        // ends at the final bag, which only closes the list: with first bags 0 and 2 and four bags
        // in all, the ranges are [0, 2) and [2, 3).
        const std::size_t end = i + 1 < font.presets.size() ? witness.GetPreset(static_cast<int>(i + 1))->PresetBagNdx
                                                            : witness.presetBags().size() - 1;
        compareZones(ours.zones,
                     witnessZones(witness.presetBags(), witness.presetGenerators(), witness.presetModulators(),
                                  theirs->PresetBagNdx, end, &sf2::PresetBag::GenNdx, &sf2::PresetBag::ModNdx),
                     theirs, instruments, &sf2::Region::pInstrument);
    }

    ASSERT_EQ(font.instruments.size(), instruments.size());
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i));
        EXPECT_EQ(font.instruments[i].name.bytes(), instruments[i]->Name);
        const std::size_t end =
            i + 1 < instruments.size() ? instruments[i + 1]->InstBagNdx : witness.instrumentBags().size() - 1;
        compareZones(
            font.instruments[i].zones,
            witnessZones(witness.instrumentBags(), witness.instrumentGenerators(), witness.instrumentModulators(),
                         instruments[i]->InstBagNdx, end, &sf2::InstBag::InstGenNdx, &sf2::InstBag::InstModNdx),
            instruments[i], samples, &sf2::Region::pSample);
    }

    ASSERT_EQ(font.samples.size(), samples.size());
    // The next lines dereference samples[0] to reach the chunk with the frames, so an empty list
    // has to stop here.
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(font.sampleData.offset, samples[0]->pCkSmpl->GetFilePos());
    EXPECT_EQ(font.sampleData.length, samples[0]->pCkSmpl->GetSize());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        const FontSample& ours = font.samples[i];
        sf2::Sample& theirs = *samples[i];
        EXPECT_EQ(ours.name.bytes(), theirs.Name);
        EXPECT_EQ(ours.start, theirs.Start);
        EXPECT_EQ(ours.end, theirs.End);
        EXPECT_EQ(ours.startLoop, theirs.StartLoop);
        EXPECT_EQ(ours.endLoop, theirs.EndLoop);
        EXPECT_EQ(ours.sampleRate, theirs.SampleRate);
        EXPECT_EQ(ours.originalPitch, theirs.OriginalPitch);
        // Both sides must be signed: the byte 0xF4 is -12, not 244.
        EXPECT_EQ(ours.pitchCorrection, static_cast<std::int8_t>(theirs.PitchCorrection));
        EXPECT_EQ(ours.sampleLink, theirs.SampleLink);
        EXPECT_EQ(ours.sampleType, theirs.SampleType);
        // libgig reads a sample of a stereo pair as two channels: only mono samples compare.
        if (ours.inRom() || theirs.GetChannelCount() != 1) continue;
        // The header fields of this sample have been compared by now, so the samples skipped above
        // miss only the comparison of frames.
        const FontFrames frames = readSampleFrames(file, font, i);
        // Sized by our own frame count, which is also what libgig is asked for; if it delivers
        // fewer, the ASSERT below fails before the contents are compared.
        std::vector<std::int16_t> read(frames.frames.size());
        theirs.SetPos(0);
        ASSERT_EQ(theirs.Read(read.data(), read.size()), read.size());
        EXPECT_EQ(frames.frames, read);
    }
}

TEST(SoundFontWitness, TimGm6mbAsLibgigReadsIt) {
    if (!std::filesystem::exists(timGm6mb)) GTEST_SKIP() << timGm6mb << " is missing (Debian: timgm6mb-soundfont)";
    compareWithLibgig(timGm6mb);
}

// The tests' own writer against the same witness: a global zone in each
// list, a zone that names nothing, a stereo pair, a modulator at each level.
TEST(SoundFontWitness, TheTestsFontsAsLibgigReadsThem) {
    SfFont f;
    f.name = "Witness";
    // A ramp from -15000 to 15303, which fits 16 bits and never repeats a value, so frames read
    // from a wrong position cannot match by chance.
    for (int i = 0; i < 40; ++i) f.frames.push_back(static_cast<std::int16_t>(i * 777 - 15000));
    // Right and Left name each other by index, 2 and 1, which makes them the stereo pair. Unused
    // frames lie between the samples (10 to 12, 24 to 26) and after the last, so a wrong start or
    // end brings in foreign values.
    f.samples = {{"Mono", 0, 10, 2, 8, 22050, 69, -12, 0, 1},
                 {"Right", 12, 24, 13, 23, 44100, 60, 5, 2, 2},
                 {"Left", 26, 38, 27, 37, 44100, 60, 5, 1, 4}};
    // The first zone of Lead has no generator 53, which names the sample, and so is the global
    // one; the other zones end with it, and its amounts 0, 1 and 2 are positions in f.samples.
    // Amounts such as 0xFC18, -1000 if read as signed, exercise the high bit.
    f.instruments = {
        {"Lead",
         {{{{48, 100}, {38, 0xFC18}}, {{0x0502, 48, 960, 0, 0}}},
          {{{43, 0x3F00}, {53, 0}}, {}},
          {{{43, 0x7F40}, {44, 0x6401}, {58, 60}, {53, 1}}, {}}}},
        {"Pair", {{{{17, 0xFE0C}, {53, 1}}, {}}, {{{17, 0x01F4}, {53, 2}}, {}}}},
    };
    // Lead's five header numbers all differ, so two swapped fields would show. Generator 41 plays
    // the part here that 53 plays above, with amounts 0 and 1 as positions in f.instruments.
    f.presets = {
        {"Lead", 80, 0, 1, 2, 3, {{{{51, 0xFFF4}}, {{0x00DB, 6, 50, 0x0081, 2}}}, {{{43, 0x7F00}, {41, 0}}, {}}}},
        {"Pair", 1, 8, 0, 0, 0, {{{{41, 1}}, {}}}},
    };
    const TempDir dir;
    const std::string path = dir / "witness.sf2";
    xibuild::writeFile(path, soundFontBytes(f));
    compareWithLibgig(path);
}

}  // namespace

#else

// Keeps the test's name in a build without libgig, so that a run reports it as skipped instead of
// not listing it.
TEST(SoundFontWitness, TimGm6mbAsLibgigReadsIt) { GTEST_SKIP() << "built without libgig (Debian: libgig-dev)"; }

#endif
