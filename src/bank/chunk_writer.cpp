#include "bank/chunk_writer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/little_endian.h"
#include "host/stop.h"

namespace fenwaro {

namespace {

bool writeByte(ByteFile& file, std::uint8_t byte) { return file.write(&byte, 1) == 1; }

}  // namespace

void openChunk(ConverterState& state, ByteFile& file, std::string_view id, std::uint8_t lengthWidth) {
    for (char c : id) {
        if (!writeByte(file, static_cast<std::uint8_t>(c))) {
            state.console.line("Not enought diskspace to continue process.");
            stopProgram();
        }
    }
    state.chunkStack.push_back(OpenChunk{static_cast<std::int32_t>(file.position()), lengthWidth});
    for (std::uint8_t i = 0; i < lengthWidth; ++i) {
        if (!writeByte(file, 0)) {
            state.console.line("Not enought diskspace to continue process.");
            stopProgram();
        }
    }
}

void closeChunk(ConverterState& state, ByteFile& file) {
    // Only an open that gave up on its id leaves nothing to close; the bank is
    // incomplete already, and nothing is written.
    if (state.chunkStack.empty()) return;
    const OpenChunk top = state.chunkStack.back();
    const std::int64_t endPosition = file.position();
    const std::int64_t fieldEnd = std::int64_t{top.lengthPosition} + top.lengthWidth;
    // After a failure the position goes past the field, so that nothing
    // written later lands inside it.
    auto giveUp = [&] {
        file.seek(std::max(endPosition, fieldEnd));
        state.chunkStack.pop_back();
    };

    file.seek(top.lengthPosition);
    // A field cut short by a full disk has nothing after it, not less than nothing.
    const auto length = static_cast<std::int32_t>(std::max<std::int64_t>(endPosition - fieldEnd, 0));
    const long double largest = std::exp(top.lengthWidth * std::log(256.0L)) - 1.0L;
    if (static_cast<long double>(length) > largest) {
        state.console.line("ERROR: One chunk in output file is too long");
        giveUp();
        return;
    }

    std::array<std::uint8_t, 4> bytes{};
    storeLittleEndian(bytes.data(), static_cast<std::uint32_t>(length));
    // The count is not looked at: a short write here is made good by the zero bytes below.
    (void)file.write(bytes.data(), std::min<std::size_t>(top.lengthWidth, bytes.size()));
    while (file.position() < fieldEnd) {
        if (!writeByte(file, 0)) {
            state.console.line("Not enought diskspace to continue process (CloseBlock).");
            stopProgram();
        }
    }

    file.seek(fieldEnd + length);
    state.chunkStack.pop_back();
}

void writeRecordOrStop(ConverterState& state, const std::uint8_t* bytes, std::size_t size,
                       std::string_view fullDiskLine) {
    if (state.fffFile.write(bytes, size) < size) {
        state.console.line(fullDiskLine);
        stopProgram();
    }
}

void writeRecordChunk(ConverterState& state, std::string_view id, const std::uint8_t* bytes, std::size_t size,
                      std::string_view fullDiskLine) {
    openChunk(state, state.fffFile, id, 4);
    writeRecordOrStop(state, bytes, size, fullDiskLine);
    closeChunk(state, state.fffFile);
}

}  // namespace fenwaro
