/*
 * Builds the texts by which messages name programs, turning drum numbers, which start at 129, back
 * into the keys they stand for.
 */
#include "playback/playback_bank.h"

#include <algorithm>

#include "midi/general_midi.h"

namespace fenwaro {

std::string programName(int number) {
    if (isDrumProgram(number)) return drumKeyText(number - drumProgramNumber(0));
    return "program " + std::to_string(number);
}

std::string PlaybackBank::numbersText() const {
    std::vector<int> numbers;
    for (const PlaybackProgram& p : programs) numbers.push_back(p.number);
    std::sort(numbers.begin(), numbers.end());
    std::string text;
    bool drums = false;
    // Sorting has put the drum numbers, all above 128, last, so their heading is written once: 164
    // and 165 alone give "drum keys 35, 36".
    for (int n : numbers) {
        if (isDrumProgram(n) && !drums) {
            drums = true;
            text += (text.empty() ? "drum keys " : "; drum keys ") + std::to_string(n - drumProgramNumber(0));
        } else {
            text += (text.empty() ? "" : ", ") + std::to_string(isDrumProgram(n) ? n - drumProgramNumber(0) : n);
        }
    }
    return text;
}

}  // namespace fenwaro
