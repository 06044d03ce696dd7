#pragma once

// Instruments of sine waves built with the project's XI writer, converted
// by the real fenwaro binary, and the bank loaded for playing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bankread/bank_reader.h"
#include "cli_support.h"
#include "host/byte_file.h"
#include "host/posix_file_system.h"
#include "playback/bank_loader.h"
#include "signal_measure.h"

namespace testing_support {

class PlaybackTest : public CliTest {
protected:
    fenwaro::PosixFileSystem files;

protected:
    // XI sample types: bits 0-1 the loop, bit 4 16-bit data.
    static constexpr std::uint8_t forwardLoop = 0x01;
    static constexpr std::uint8_t bidiLoop = 0x02;

    // Loop positions in samples; the XI file gives them in bytes.
    static xibuild::Sample sample16(const std::vector<std::int16_t>& values, std::uint8_t loop = 0,
                                    std::int32_t loopStart = 0, std::int32_t loopLength = 0) {
        xibuild::Sample s;
        std::vector<std::uint16_t> words(values.begin(), values.end());
        s.data = xibuild::deltas16(words);
        s.type = static_cast<std::uint8_t>(0x10 | loop);
        s.loopStart = 2 * loopStart;
        s.loopLength = 2 * loopLength;
        return s;
    }
    static xibuild::Sample sample8(const std::vector<std::int8_t>& values, std::uint8_t loop = 0,
                                   std::int32_t loopStart = 0, std::int32_t loopLength = 0) {
        xibuild::Sample s;
        std::vector<std::uint8_t> bytes(values.begin(), values.end());
        s.data = xibuild::deltas8(bytes);
        s.type = loop;
        s.loopStart = loopStart;
        s.loopLength = loopLength;
        return s;
    }
    // A sample looped over its whole length.
    static xibuild::Sample looped16(const std::vector<std::int16_t>& values) {
        return sample16(values, forwardLoop, 0, static_cast<std::int32_t>(values.size()));
    }
    static xibuild::Instrument instrumentOf(const xibuild::Sample& s) {
        xibuild::Instrument i;
        i.samples.push_back(s);
        return i;
    }

    // Converts the configuration lines into bank.fff and bank.dat.
    void convert(const std::string& lines) {
        writeIni(lines);
        const RunResult r = run();
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    fenwaro::LoadedBank load(const std::string& bank = "bank.fff") {
        const std::string directory = dir.path().string() + "/";
        const fenwaro::BankContents contents =
            fenwaro::readBank(files, fenwaro::readWholeFile(files, at(bank), bank), directory);
        return fenwaro::loadPlaybackBank(files, contents, directory);
    }
    // One instrument as program 1.
    fenwaro::LoadedBank convertOne(const xibuild::Instrument& instrument) {
        writeXi("one.xi", instrument);
        convert("1 one.xi\r\n");
        return load();
    }
};

}  // namespace testing_support
