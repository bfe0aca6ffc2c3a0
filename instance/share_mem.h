// TShMem: one named block of shared memory with its companion mutex, reachable by name from
// every process of the user. Five operations: create a new block, open an existing one, map
// a view, unmap a view, close. No operation shows or throws anything; results say it all.
//
//   TShMem share;                        // Empty
//   share.ShareName = "Haldrix for FT900 Mem";
//   share.Size = 4096;
//   if (share.CreateShare()) { ... }     // Holding: this object created the block
//   else if (share.OpenShare()) { ... }  // from Mutex only (the block existed) to Holding
//   void* view = share.MapView();        // read-write unless ReadOnly
//   share.UnmapView(view);               // unmap before CloseShare or destruction
//   share.Read(buffer, 1024);            // or copy without a view (a cut block is no crash)
//
// The system layer (platform/shared_block.h) says how a block lives on each system. The
// companion mutex is created and opened with the block but nothing here waits on it.
#pragma once

#include "platform/shared_block.h"

#include <cstdint>
#include <string>

namespace haldrix::instance {

class TShMem {
  public:
    enum class State { Empty, Holding, MutexOnly };

    TShMem() = default;
    ~TShMem() { CloseShare(); }
    TShMem(const TShMem&) = delete;
    TShMem& operator=(const TShMem&) = delete;

    // Settings, set before CreateShare, OpenShare or MapView.
    bool ReadOnly = false;     // views are read-only when true
    std::string ShareName;     // the block's name; the mutex is ShareName + "_SMMutex"
    std::int32_t Size = 0;     // bytes of the block when created, and of every view
    std::int32_t Timeout = -1; // a stored setting that no operation reads: nothing here waits

    // True only when this call created the block and holds it with its mutex. A block that
    // exists already leaves the object holding the mutex only. False on an object that holds
    // a block already (nothing changes then).
    bool CreateShare();

    // Opens an existing block and its mutex; false (nothing held) when there is none, and
    // false without change when the object holds a block already.
    bool OpenShare();

    // A new view of Size bytes, or nullptr when the object holds no block or the system refuses.
    void* MapView();

    // Unmaps a view of this object; false when the object holds no block, else true.
    bool UnmapView(void* view);

    // Copies size bytes (at most Size) from the start of the block into to, or from from into
    // it, without a view (platform::ReadBlock): a block file that another process cut short
    // gives false, never a crash. False too when the object holds no block.
    bool Read(void* to, std::int32_t size);
    bool Write(const void* from, std::int32_t size);

    // Closes the block and the mutex handles; always true. Unmaps nothing.
    bool CloseShare();

    State state() const;

    // Why the last failed call of this object failed, as a sentence (for diagnostics and
    // tests); empty while nothing failed.
    const std::string& LastError() const { return lastError_; }

  private:
    // The handle of a successful result; records the reason of a failed one.
    platform::BlockHandle Take(Result<platform::BlockHandle> result);

    platform::BlockHandle mapping_;
    platform::BlockHandle mutex_;
    std::string lastError_;
};

} // namespace haldrix::instance
