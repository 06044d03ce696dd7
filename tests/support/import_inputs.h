#pragma once

// The files that a cross build's comparison of fenwaro-import starts from,
// made the same way in every run: tracker modules from the module writer and
// recordings written with libsndfile, and a SoundFont from the font writer.

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Writes into `dir`: song.xm (three instruments: 8- and 16-bit samples,
// loops, envelopes, a key map over two samples), tune.s3m, lead.it, bass.mod,
// sine.wav (16-bit, an instrument chunk with root key and loop), wide.aiff
// (24-bit stereo, its peak at full scale), click.wav (8-bit), font.sf2 (two
// presets of bank 0 and a two-key kit in bank 128) and notes.txt
// (text that no library reads).
void writeImportInputs(const std::filesystem::path& dir);

}  // namespace testing_support
