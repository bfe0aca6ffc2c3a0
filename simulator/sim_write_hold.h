// FT9SIM_HOLD: a test's hand on a running write of the simulated target.
//
//   FT9SIM_HOLD  a file. While it exists, a write does not report a position past the number
//                it holds (a C integer literal; empty or not a number: 0) but waits, and the
//                call log gets one line "hold POSITION" when it starts waiting. The write goes
//                on when the file is removed or holds a larger number.
// So an end-to-end test can act while a write is surely running, and let it end when done.
#pragma once

#include <cstdint>
#include <optional>

namespace ft9sim {

// The position a write may reach now; none when no write is held.
std::optional<std::uint32_t> ConfiguredHoldLimit();

// Returns once a write that has reported `reported` may report `next`.
void WaitWhileWriteHeld(std::uint32_t reported, std::uint32_t next);

} // namespace ft9sim
