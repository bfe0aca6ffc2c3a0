// Named shared-memory blocks and their companion mutexes: the system calls under TShMem.
//
// Windows: a file mapping on the paging file and a named mutex. The block vanishes with its
// last handle.
//
// POSIX: the block is a file of the per-user private folder (platform/private_folder.h),
// mapped with mmap. "A handle that created the block" holds an exclusive flock on it, which
// the kernel drops when the holder ends in any way, so a block whose holder has died counts
// as gone: the next CreateBlock takes it over and zeroes it, as a new Windows block starts
// zeroed. OpenBlock finds a block only while a holder lives. The companion mutex is a file
// beside the block ("<name>_SMMutex"). A second file ("<name>_SMGate") is a short gate (an
// flock held for a few system calls) so that "is the block held?" and "take the block" never
// overlap, which keeps two simultaneous first starts from both losing.
//
// No call waits for a lock without end: a lock that another process keeps is waited for at
// most kLockWaitLimit, polled; the gate is then passed without it, the text lock is not held.
// Each wait that ran out leaves a sentence for TakeLockWaitNotes(), and the later waits of the
// process only try once.
#pragma once

#include "platform/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace haldrix::platform {

inline constexpr std::chrono::milliseconds kLockWaitLimit{2000};

// One system handle (Windows HANDLE, POSIX file descriptor). Move-only; closes itself.
class BlockHandle {
  public:
    BlockHandle() = default;
    explicit BlockHandle(std::intptr_t value) : value_(value), held_(true) {}
    ~BlockHandle() { reset(); }
    BlockHandle(BlockHandle&& other) noexcept : value_(other.value_), held_(other.held_) {
        other.held_ = false;
    }
    BlockHandle& operator=(BlockHandle&& other) noexcept;
    BlockHandle(const BlockHandle&) = delete;
    BlockHandle& operator=(const BlockHandle&) = delete;

    bool valid() const { return held_; }
    std::intptr_t get() const { return value_; }
    void reset(); // closes the handle, if any

  private:
    std::intptr_t value_ = 0;
    bool held_ = false;
};

// Every failure below carries the reason as a sentence (for diagnostics and tests).

// Creates the block "name" of the given size, or opens it when it exists; alreadyExists tells
// which. A failure when the system refuses (an unusable name or folder, size <= 0).
Result<BlockHandle> CreateBlock(const std::string& name, std::int32_t size, bool& alreadyExists);

// Opens an existing block; a failure when there is none.
Result<BlockHandle> OpenBlock(const std::string& name);

// Creates or opens the companion mutex of the block "name" ("<name>_SMMutex").
Result<BlockHandle> CreateCompanionMutex(const std::string& name);

// Opens the existing companion mutex of the block "name".
Result<BlockHandle> OpenCompanionMutex(const std::string& name);

// Maps size bytes of the block from offset 0, read-only or read-write.
Result<void*> MapBlockView(const BlockHandle& block, std::int32_t size, bool readOnly);

// Unmaps a view that MapBlockView gave with the same size.
void UnmapBlockView(void* view, std::int32_t size);

// Copies size bytes between the start of the block and memory. On POSIX through the block's
// file (pread, pwrite) and never through a view: a file that another process of the user cut
// short under a view would end the reading process with SIGBUS; here it is a failure ("the
// block is cut short"), checked again after the copy. On Windows through a view of the
// mapping, which no other process can shrink.
Status ReadBlock(const BlockHandle& block, void* to, std::int32_t size);
Status WriteBlock(const BlockHandle& block, const void* from, std::int32_t size);

// Keeps the text of a block whole on POSIX: writers hold it exclusively for the copy of
// their text (a few microseconds; the kernel drops it if a writer dies), the reader only
// tries it and never waits. On Windows it is always held and excludes nothing.
class BlockTextLock {
  public:
    static BlockTextLock ForWriting(const std::string& name);    // waits a bounded time for others
    static BlockTextLock TryForReading(const std::string& name); // held() false when busy
    bool held() const { return held_; }

  private:
    BlockHandle file_;
    bool held_ = false;
};

// The sentences of the lock waits that ran out since the last call, one per line (empty on
// Windows, where nothing waits).
std::string TakeLockWaitNotes();

} // namespace haldrix::platform
