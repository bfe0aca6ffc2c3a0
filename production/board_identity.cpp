// Reading a board identity a line, with its shape checked.
#include "production/board_identity.h"

#include "platform/file_reading.h"
#include "platform/input_wait.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace haldrix::production {

// Supplies board identities one line at a time, from standard input or a regular file. Open
// chooses the stream and notes whether the source owns it, so that the destructor closes a file
// but leaves stdin open. Next waits for input, reads one line and checks its shape; a refused line
// is used up, and the following call goes on with the line after it. Once the input has ended,
// later calls fail without reading.
Result<std::unique_ptr<BoardIdSource>> BoardIdSource::Open(const std::string& from) {
    if (from == "stdin") {
        // Unbuffered, so that the wait for a line sees every byte not yet read.
        platform::ReadUnbuffered(stdin);
        return std::unique_ptr<BoardIdSource>(new BoardIdSource(stdin, false, "standard input"));
    }
    const platform::OpenedForReading opened = platform::OpenRegularFileForReading(from);
    switch (opened.status) {
    case platform::OpenForReadingStatus::Ok:
        return std::unique_ptr<BoardIdSource>(new BoardIdSource(opened.file, true, from));
    case platform::OpenForReadingStatus::NotFound:
        return Fail("--board-id-from: " + from + ": no such file");
    case platform::OpenForReadingStatus::NotRegular:
        return Fail("--board-id-from: " + from + ": not a regular file (give stdin for standard input)");
    case platform::OpenForReadingStatus::Failed:
        break;
    }
    return Fail("--board-id-from: " + from + ": cannot be read (" + std::strerror(opened.error) + ")");
}

BoardIdSource::BoardIdSource(std::FILE* file, bool owned, std::string name)
    : file_(file), owned_(owned), name_(std::move(name)) {}

BoardIdSource::~BoardIdSource() {
    if (owned_) {
        std::fclose(file_);
    }
}

Result<std::string> BoardIdSource::Next(const std::function<bool()>& stop) {
    if (ended_) {
        return Fail(name_ + " has no more lines: no board identity for this unit");
    }
    constexpr std::chrono::milliseconds kStopCheck{100};
    // Each wait lasts at most 100 ms, so a stop request is noticed while no input comes. An empty
    // stop is allowed and just keeps waiting.
    while (!platform::WaitForInput(file_, kStopCheck)) {
        if (stop && stop()) {
            stopped_ = true;
            return Fail("stopped while waiting for a line of " + name_);
        }
    }
    std::string line;
    bool tooLong = false;
    int c = 0;
    while ((c = std::fgetc(file_)) != EOF && c != '\n') {
        // Keeps one byte beyond the limit, as room for the '\r' of a CRLF line. With a limit of 4,
        // "ABCD\r" is stored whole, loses its '\r' and passes; "ABCDE\r" sets tooLong.
        if (line.size() <= kMostBoardIdBytes) {
            line.push_back(static_cast<char>(c));
        } else {
            tooLong = true; // the rest of the line is read and dropped
        }
    }
    if (c == EOF && std::ferror(file_)) {
        // Saved before clearerr, which lets a later call try reading again.
        const int error = errno;
        std::clearerr(file_);
        return Fail(name_ + " cannot be read (" + std::strerror(error) + ")");
    }
    // Only an end with no bytes before it ends the source; a last line without a newline still
    // counts.
    if (c == EOF && line.empty()) {
        ended_ = true;
        return Fail(name_ + " has no more lines: no board identity for this unit");
    }
    // Counted before the checks, so refused lines keep the reported numbers in step with the
    // input.
    ++line_;
    const std::string at = name_ + " line " + std::to_string(line_) + ": ";
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (tooLong || line.size() > kMostBoardIdBytes) {
        return Fail(at + "longer than " + std::to_string(kMostBoardIdBytes) + " bytes: not a board identity");
    }
    if (line.empty()) {
        return Fail(at + "empty: no board identity");
    }
    for (const char ch : line) {
        // As a signed char, bytes from 0x80 up would be negative and fall below 0x20; unsigned,
        // they pass, while a tab (0x09) is refused.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            return Fail(at + "holds the control character " + code + ": not a board identity");
        }
    }
    return line;
}

} // namespace haldrix::production
