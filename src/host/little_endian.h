#pragma once

// Every multi-byte number in the files the project reads and writes is
// little-endian; these are the only places that pack and unpack one.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace fenwaro {

template <std::integral T>
[[nodiscard]] constexpr T loadLittleEndian(const std::uint8_t* bytes) {
    using Bits = std::make_unsigned_t<T>;
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits = static_cast<Bits>(bits | (static_cast<Bits>(bytes[i]) << (8 * i)));
    return static_cast<T>(bits);
}

template <std::integral T>
constexpr void storeLittleEndian(std::uint8_t* bytes, T value) {
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace fenwaro
