// libsndfile as an independent XI writer and decoder: the sample data that
// fenwaro writes into the ".dat" file must equal libsndfile's own decoding
// of the same XI file.

#include <cstdlib>

#include "cli_support.h"

using namespace testing_support;

namespace {

void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A mono 16-bit WAV file of pseudo-random samples.
Bytes noiseWav(std::size_t samples) {
    Bytes wav = {'R', 'I', 'F', 'F'};
    put32(wav, static_cast<std::uint32_t>(36 + 2 * samples));
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 1);
    put32(wav, 22050);
    put32(wav, 44100);
    put16(wav, 2);
    put16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put32(wav, static_cast<std::uint32_t>(2 * samples));
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < samples; ++i) {
        seed = seed * 1103515245u + 12345u;
        put16(wav, static_cast<std::uint16_t>(seed >> 12));
    }
    return wav;
}

bool haveSndfileConvert() { return std::system("command -v sndfile-convert >/dev/null 2>&1") == 0; }

int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class LibsndfileTest : public CliTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LibsndfileTest, DecodedDataMatchesLibsndfile) {
    if (!haveSndfileConvert()) GTEST_SKIP() << "sndfile-convert (package sndfile-programs) is not installed";
    const std::string encoding = GetParam();
    // Long enough to pass through the conversion buffer several times.
    xibuild::writeFile(at("noise.wav"), noiseWav(12000));
    ASSERT_EQ(shell("sndfile-convert " + encoding + " '" + at("noise.wav") + "' '" + at("xi/noise.xi") + "'"), 0);
    ASSERT_EQ(shell("sndfile-convert " + encoding + " -endian=little '" + at("xi/noise.xi") + "' '" +
                    at("expected.raw") + "'"),
              0);

    // libsndfile leaves the sample length at 0 and measures the data by the file size.
    Bytes xi = readFile(at("xi/noise.xi"));
    ASSERT_EQ(le16(xi, 296), 1);
    const auto length = static_cast<std::uint32_t>(xi.size() - 298 - 40);
    for (int i = 0; i < 4; ++i) xi[298 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    xibuild::writeFile(at("xi/noise.xi"), xi);

    writeIni("1 noise.xi\r\n");
    const RunResult r = run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    expectConsistentBank("bank.fff");
    const Bytes expected = readFile(at("expected.raw"));
    ASSERT_EQ(expected.size(), length);
    const Bytes dat = readFile(at("bank.dat"));
    EXPECT_EQ(slice(dat, 5, length), expected);  // after the header "Test" 0x1A
}

INSTANTIATE_TEST_SUITE_P(Encodings, LibsndfileTest, ::testing::Values("-pcms8", "-pcm16"));

}  // namespace
