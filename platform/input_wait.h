// Waiting for a line to begin on an input stream (standard input: a barcode scanner, a
// terminal, a pipe), for at most a given time, so that the caller can look at Ctrl+C between
// two waits instead of blocking in a read until the line comes.
#pragma once

#include <chrono>
#include <cstdio>

namespace haldrix::platform {

// Makes stream read without a buffer of its own, so that WaitForInput sees every byte not
// yet read (a buffered stream may hold lines the system no longer reports).
void ReadUnbuffered(std::FILE* stream);

// True when a read of stream would not wait (a byte is there, or its end, or an error);
// false when nothing came within timeout. A file is always ready.
bool WaitForInput(std::FILE* stream, std::chrono::milliseconds timeout);

} // namespace haldrix::platform
