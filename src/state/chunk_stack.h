#pragma once

#include <cstdint>
#include <vector>

namespace fenwaro {

// A chunk of the bank file whose length field is still to be filled in.
struct OpenChunk {
    std::int32_t lengthPosition = 0;
    std::uint8_t lengthWidth = 0;
};

// Innermost open chunk at the back.
using ChunkStack = std::vector<OpenChunk>;

}  // namespace fenwaro
