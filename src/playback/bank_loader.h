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

enum class LoadMode {
    playable,       // damage the reader found stops the load
    whatCanBeRead,  // for a report: a wave whose data the reader found missing has no samples
};

// datDirectory is where the bank's ".dat" files lie ("" or ending in "/").
// A bank that cannot be played throws Stop (exitBankDamaged) with one line: the first
// damage the reader found (a DATA name that is not a plain file name, a
// ".dat" file that is missing or too short among them). The reader's
// warnings come back as warnings; the bank plays all the same. A file
// operation that fails while the samples are read ends the load as that
// failure (Stop), in either mode.
[[nodiscard]] LoadedBank loadPlaybackBank(FileSystem& files, const BankContents& contents,
                                          const std::string& datDirectory, LoadMode mode = LoadMode::playable);

// An envelope record as the renderer plays it.
[[nodiscard]] PlaybackEnvelope playbackEnvelopeOf(const EnvelopeRecord& record);

}  // namespace fenwaro
