#pragma once

// From what the bank reader found to what the renderer plays: programs by
// number, envelopes, waves with their sample data read from the ".dat" files.

#include <string>
#include <vector>

#include "bankread/bank_reader.h"
#include "playback/playback_bank.h"

namespace fenwaro {

struct LoadedBank {
    PlaybackBank bank;
    std::vector<std::string> warnings;  // one line each: the bank plays all the same
};

// datDirectory is where the bank's ".dat" files lie ("" or ending in "/").
// A bank that cannot be played throws PlaybackError with one line: a DATA
// name that is not a plain file name, a ".dat" file that is missing or too
// short, or damage the reader found.
[[nodiscard]] LoadedBank loadPlaybackBank(const BankContents& contents, const std::string& datDirectory);

// An envelope record as the renderer plays it.
[[nodiscard]] PlaybackEnvelope playbackEnvelopeOf(const EnvelopeRecord& record);

// A name that can only mean a file in the bank's own directory: not empty,
// no path separator, no drive letter, not "." or "..".
[[nodiscard]] bool isPlainFileName(const std::string& name);

}  // namespace fenwaro
