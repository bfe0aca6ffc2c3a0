// The board's own identity for each unit (--board-id-from stdin|FILE): one line a unit, such
// as a barcode scanner types, read before the unit is claimed and kept on its row.
//
// A line is the identity as given, without its line end (LF or CR LF): 1 to
// kMostBoardIdBytes bytes with no control characters (a scanner's prefix or a stray escape is
// refused, never stored). The lines are taken in order, one per unit; when they end, the run
// has no identity for the next board.
#pragma once

#include "platform/result.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace haldrix::production {

inline constexpr std::size_t kMostBoardIdBytes = 128;

class BoardIdSource {
  public:
    // "stdin" reads standard input; anything else names a regular file, opened here.
    static Result<std::unique_ptr<BoardIdSource>> Open(const std::string& from);
    ~BoardIdSource();
    BoardIdSource(const BoardIdSource&) = delete;
    BoardIdSource& operator=(const BoardIdSource&) = delete;

    // The next line's identity; a failure says why there is none ("FILE line 4: ..."), and
    // Ended() tells when the lines have run out. While no line has begun, stop is asked
    // a few times a second: when it says so, the wait ends with a failure and Stopped().
    Result<std::string> Next(const std::function<bool()>& stop = {});
    bool Stopped() const { return stopped_; }
    bool Ended() const { return ended_; }
    const std::string& Name() const { return name_; }

  private:
    BoardIdSource(std::FILE* file, bool owned, std::string name);
    std::FILE* file_;
    bool owned_;
    std::string name_; // "standard input" or the file's path
    std::size_t line_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
};

} // namespace haldrix::production
