// TShMem on top of the system's named blocks.
#include "instance/share_mem.h"

#include <utility>

namespace haldrix::instance {

// Wraps a named block and its companion mutex in two handles, whose validity is the object's whole
// state. Create and open go through Take, which turns a failure into an empty handle and keeps its
// message in lastError_. Mapping, reading and writing need a valid block handle, so one of the two
// must have succeeded first. A later success does not clear lastError_.
platform::BlockHandle TShMem::Take(Result<platform::BlockHandle> result) {
    if (!result.ok()) {
        lastError_ = result.error().message;
        return {};
    }
    return std::move(result).value();
}

bool TShMem::CreateShare() {
    if (mapping_.valid()) {
        return false; // holding a block already: keep it
    }
    bool result = true;
    bool alreadyExists = false;
    mapping_ = Take(platform::CreateBlock(ShareName, Size, alreadyExists));
    // An existing block also comes back as a valid handle, so alreadyExists must be tested too.
    // Closing here and then taking the mutex below is what leaves the object in MutexOnly.
    if (!mapping_.valid() || alreadyExists) {
        CloseShare();
        result = false;
    }
    // Whatever happened, the companion mutex is created or, when it exists, opened.
    mutex_ = Take(platform::CreateCompanionMutex(ShareName));
    if (!mutex_.valid()) {
        // Without its mutex the block is not kept either, even if this call has just created it.
        CloseShare();
        result = false;
    }
    return result;
}

bool TShMem::OpenShare() {
    if (mapping_.valid()) {
        return false;
    }
    mapping_ = Take(platform::OpenBlock(ShareName));
    if (!mapping_.valid()) {
        // Also drops a mutex left over from a failed CreateShare, so the object goes from
        // MutexOnly to Empty.
        CloseShare();
        return false;
    }
    mutex_ = Take(platform::OpenCompanionMutex(ShareName));
    if (!mutex_.valid()) {
        CloseShare();
        return false;
    }
    return true;
}

void* TShMem::MapView() {
    if (!mapping_.valid()) {
        return nullptr;
    }
    Result<void*> view = platform::MapBlockView(mapping_, Size, ReadOnly);
    if (!view.ok()) {
        lastError_ = view.error().message;
        return nullptr;
    }
    return *view;
}

bool TShMem::UnmapView(void* view) {
    if (!mapping_.valid()) {
        return false;
    }
    // The view is unmapped with the current Size, so Size must not change between MapView and this
    // call.
    platform::UnmapBlockView(view, Size);
    return true;
}

bool TShMem::Read(void* to, std::int32_t size) {
    // These refusals leave lastError_ as it was; only a failure in the system layer sets it.
    if (!mapping_.valid() || size > Size) {
        return false;
    }
    const Status read = platform::ReadBlock(mapping_, to, size);
    if (!read.ok()) {
        lastError_ = read.error().message;
    }
    return read.ok();
}

bool TShMem::Write(const void* from, std::int32_t size) {
    if (!mapping_.valid() || size > Size) {
        return false;
    }
    const Status written = platform::WriteBlock(mapping_, from, size);
    if (!written.ok()) {
        lastError_ = written.error().message;
    }
    return written.ok();
}

bool TShMem::CloseShare() {
    mapping_.reset();
    mutex_.reset();
    return true;
}

TShMem::State TShMem::state() const {
    // The block is tested first because a holder has a valid mutex as well.
    if (mapping_.valid()) {
        return State::Holding;
    }
    return mutex_.valid() ? State::MutexOnly : State::Empty;
}

} // namespace haldrix::instance
