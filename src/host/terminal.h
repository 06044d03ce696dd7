#pragma once

namespace fenwaro {

// The standard streams, by their descriptor numbers.
inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;

// Whether the standard stream is a terminal that a person reads or types
// at. A WebAssembly program's streams are collected by the page or Node.js
// that runs it, never a terminal.
[[nodiscard]] bool isTerminal(int standardStream);

}  // namespace fenwaro
