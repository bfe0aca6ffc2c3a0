// Named shared-memory blocks on Windows: a file mapping on the paging file and a named mutex.
#include "platform/shared_block.h"

#include <cstring>
#include <windows.h>

namespace haldrix::platform {

namespace {

// Puts Win32 file mappings and mutexes into BlockHandle, which owns the handle and closes it on
// reset. ReadBlock and WriteBlock go through MapBlockView for a short-lived view, copy the bytes
// and unmap it again. Win32 calls that fail become an Error carrying the system error number. The
// text lock and its notes are plain stand-alone answers that touch no system object.
Error SystemError(const std::string& what) {
    return Fail(what + " (system error " + std::to_string(::GetLastError()) + ")");
}

HANDLE Native(const BlockHandle& handle) {
    return reinterpret_cast<HANDLE>(handle.get());
}

BlockHandle Wrap(HANDLE handle) {
    return handle == nullptr ? BlockHandle{} : BlockHandle(reinterpret_cast<std::intptr_t>(handle));
}

std::string MutexName(const std::string& name) {
    return name + "_SMMutex";
}

} // namespace

BlockHandle& BlockHandle::operator=(BlockHandle&& other) noexcept {
    // Without this test, moving a handle onto itself would close it in reset.
    if (this != &other) {
        reset();
        value_ = other.value_;
        held_ = other.held_;
        // The source gives up ownership, so its own reset cannot close the same handle twice.
        other.held_ = false;
    }
    return *this;
}

void BlockHandle::reset() {
    if (held_) {
        ::CloseHandle(reinterpret_cast<HANDLE>(value_));
        held_ = false;
    }
}

Result<BlockHandle> CreateBlock(const std::string& name, std::int32_t size, bool& alreadyExists) {
    HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          static_cast<DWORD>(size), name.c_str());
    // When the name exists, CreateFileMappingA still succeeds: it returns the existing mapping,
    // keeps that mapping's size and reports the case only through GetLastError. The value must be
    // read before another system call replaces it.
    alreadyExists = mapping != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (mapping == nullptr) {
        return SystemError("CreateFileMappingA refused " + name);
    }
    return Wrap(mapping);
}

Result<BlockHandle> OpenBlock(const std::string& name) {
    HANDLE mapping = ::OpenFileMappingA(FILE_MAP_ALL_ACCESS, TRUE, name.c_str());
    if (mapping == nullptr) {
        return SystemError("OpenFileMappingA found no " + name);
    }
    return Wrap(mapping);
}

Result<BlockHandle> CreateCompanionMutex(const std::string& name) {
    // FALSE leaves the mutex unowned at creation. If the name exists, this opens the existing
    // mutex, and the caller is not told the difference.
    HANDLE mutex = ::CreateMutexA(nullptr, FALSE, MutexName(name).c_str());
    if (mutex == nullptr) {
        return SystemError("CreateMutexA refused " + MutexName(name));
    }
    return Wrap(mutex);
}

Result<BlockHandle> OpenCompanionMutex(const std::string& name) {
    HANDLE mutex = ::OpenMutexA(MUTEX_ALL_ACCESS, TRUE, MutexName(name).c_str());
    if (mutex == nullptr) {
        return SystemError("OpenMutexA found no " + MutexName(name));
    }
    return Wrap(mutex);
}

Result<void*> MapBlockView(const BlockHandle& block, std::int32_t size, bool readOnly) {
    if (!block.valid()) {
        return Fail("Nothing to map");
    }
    // A size of 0 maps the whole block, and a negative size is treated as 0. A view larger than
    // the block is refused by the system.
    void* view = ::MapViewOfFile(Native(block), readOnly ? FILE_MAP_READ : FILE_MAP_WRITE, 0, 0,
                                 static_cast<SIZE_T>(size < 0 ? 0 : size));
    if (view == nullptr) {
        return SystemError("MapViewOfFile refused");
    }
    return view;
}

void UnmapBlockView(void* view, std::int32_t) {
    if (view != nullptr) {
        ::UnmapViewOfFile(view);
    }
}

Status ReadBlock(const BlockHandle& block, void* to, std::int32_t size) {
    Result<void*> view = MapBlockView(block, size, true);
    if (!view.ok()) {
        return view.error();
    }
    std::memcpy(to, *view, static_cast<std::size_t>(size));
    // A mapped view keeps the block alive even after its handle is closed, so it must not outlast
    // the copy.
    UnmapBlockView(*view, size);
    return {};
}

Status WriteBlock(const BlockHandle& block, const void* from, std::int32_t size) {
    Result<void*> view = MapBlockView(block, size, false);
    if (!view.ok()) {
        return view.error();
    }
    std::memcpy(*view, from, static_cast<std::size_t>(size));
    UnmapBlockView(*view, size);
    return {};
}

// Windows keeps the hand-off unserialised: the lock is always held and excludes nothing.
BlockTextLock BlockTextLock::ForWriting(const std::string&) {
    BlockTextLock lock;
    lock.held_ = true;
    return lock;
}

BlockTextLock BlockTextLock::TryForReading(const std::string&) {
    return ForWriting({});
}

std::string TakeLockWaitNotes() {
    // No function here waits for a lock, so there is nothing to report.
    return {};
}

} // namespace haldrix::platform
