#include "playback/playback_bank.h"

#include <algorithm>

namespace fenwaro {

std::string PlaybackBank::numbersText() const {
    std::vector<int> numbers;
    for (const PlaybackProgram& p : programs) numbers.push_back(p.number);
    std::sort(numbers.begin(), numbers.end());
    std::string text;
    for (int n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

}  // namespace fenwaro
