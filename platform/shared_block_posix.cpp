// Named shared-memory blocks on POSIX: files of the private folder, held by an flock.
#include "platform/private_folder.h"
#include "platform/shared_block.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace haldrix::platform {

namespace {

Error FailErrno(const std::string& what) {
    return Fail(what + ": " + std::strerror(errno));
}

int Fd(const BlockHandle& handle) {
    return static_cast<int>(handle.get());
}

// A block name as a file name of the private folder: no slashes, never "." or "..".
std::string FileNameFor(const std::string& name) {
    std::string file = name;
    for (char& c : file) {
        if (c == '/') {
            c = '_';
        }
    }
    if (file.empty() || file == "." || file == "..") {
        return {};
    }
    return file;
}

Result<std::string> PathFor(const std::string& name, const char* suffix) {
    const std::string file = FileNameFor(name);
    if (file.empty()) {
        return Fail("The block name \"" + name + "\" is not usable");
    }
    const PrivateFolder folder = OpenPrivateFolder();
    if (!folder.ok()) {
        return Fail(folder.error);
    }
    return folder.path + "/" + file + suffix;
}

// Opens a file of the private folder without following a link; it must be a regular file of
// this user. With create, anything else found under the name (a link, a socket, a stranger's
// file) is removed and a new file made in its place.
Result<BlockHandle> OpenOwnFile(const std::string& path, bool create) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
        const int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0) {
            if (create && attempt == 0 && (errno == ELOOP || errno == ENXIO || errno == EISDIR)) {
                ::unlink(path.c_str());
                continue;
            }
            return FailErrno("Cannot open " + path);
        }
        BlockHandle handle(fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            return FailErrno("Cannot inspect " + path);
        }
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            return handle;
        }
        handle.reset();
        if (!create || attempt > 0) {
            return Fail(path + " is not a file of this user");
        }
        ::unlink(path.c_str());
    }
    return Fail(path + " is not a file of this user");
}

int LockRetrying(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Once one wait has run out, another process keeps a lock file of the folder; the later
// waits of this process then try once and do not wait again.
std::atomic<bool> waitsRanOut{false};
std::mutex notesGuard;
std::string notes;

// A running instance may never take its notes; they stay few.
void Note(const std::string& sentence) {
    const std::lock_guard<std::mutex> guard(notesGuard);
    if (notes.find(sentence) == std::string::npos && notes.size() < 4096) {
        notes += sentence + "\n";
    }
}

// Takes the lock (LOCK_EX or LOCK_SH) of the file, waiting at most kLockWaitLimit. -1 with
// errno EWOULDBLOCK when the wait ran out, and ranOut set.
int LockWithin(int fd, int operation, bool& ranOut) {
    using Clock = std::chrono::steady_clock;
    ranOut = false;
    const auto deadline = Clock::now() + (waitsRanOut ? Clock::duration::zero() : kLockWaitLimit);
    for (;;) {
        if (LockRetrying(fd, operation | LOCK_NB) == 0) {
            return 0;
        }
        if (errno != EWOULDBLOCK) {
            return -1;
        }
        if (Clock::now() >= deadline) {
            waitsRanOut = true;
            ranOut = true;
            errno = EWOULDBLOCK;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string RanOutSentence(const std::string& path) {
    return "Another process holds the lock of " + path + " for more than " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kLockWaitLimit).count()) +
           " s (\"fuser " + path + "\" names it)";
}

// Fills the first size bytes with zeros and cuts the file there.
bool ZeroFile(int fd, std::int32_t size) {
    const std::vector<char> zeros(static_cast<std::size_t>(size), 0);
    if (::ftruncate(fd, size) != 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < zeros.size()) {
        const ssize_t n = ::pwrite(fd, zeros.data() + done, zeros.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The gate: held only around "is the block held?" and "take the block". When another process
// keeps it past the wait limit, the caller goes on without it (an empty handle, no failure):
// the gate only orders two starts of the same moment, and a start must never hang on it.
Result<BlockHandle> EnterGate(const std::string& blockPath) {
    const std::string path = blockPath + "_SMGate";
    Result<BlockHandle> gate = OpenOwnFile(path, true);
    if (!gate.ok()) {
        return gate;
    }
    bool ranOut = false;
    if (LockWithin(Fd(*gate), LOCK_EX, ranOut) != 0) {
        if (!ranOut) {
            return FailErrno("Cannot lock " + path);
        }
        Note(RanOutSentence(path) + "; going on without it.");
        gate->reset();
    }
    return gate;
}

} // namespace

BlockHandle& BlockHandle::operator=(BlockHandle&& other) noexcept {
    if (this != &other) {
        reset();
        value_ = other.value_;
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

void BlockHandle::reset() {
    if (held_) {
        ::close(static_cast<int>(value_));
        held_ = false;
    }
}

// The block file of name, opened (or created) while the gate is held; the gate is let go
// when the result is dropped.
struct GatedBlock {
    BlockHandle gate;
    BlockHandle block;
    std::string path;
};

Result<GatedBlock> OpenBehindGate(const std::string& name, bool create) {
    Result<std::string> path = PathFor(name, "");
    if (!path.ok()) {
        return path.error();
    }
    Result<BlockHandle> gate = EnterGate(*path);
    if (!gate.ok()) {
        return gate.error();
    }
    Result<BlockHandle> block = OpenOwnFile(*path, create);
    if (!block.ok()) {
        return block.error();
    }
    return GatedBlock{std::move(*gate), std::move(*block), std::move(*path)};
}

Result<BlockHandle> CreateBlock(const std::string& name, std::int32_t size, bool& alreadyExists) {
    alreadyExists = false;
    if (size <= 0) {
        return Fail("A block needs a size above zero");
    }
    Result<GatedBlock> opened = OpenBehindGate(name, true);
    if (!opened.ok()) {
        return opened.error();
    }
    const std::string& path = opened->path;
    BlockHandle& block = opened->block;
    if (LockRetrying(Fd(block), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            alreadyExists = true; // a living holder has it
            return std::move(block);
        }
        return FailErrno("Cannot lock " + path);
    }
    // Taken: new, or left behind by a holder that has died. It starts zeroed either way.
    if (!ZeroFile(Fd(block), size)) {
        return FailErrno("Cannot size " + path);
    }
    return std::move(block);
}

Result<BlockHandle> OpenBlock(const std::string& name) {
    Result<GatedBlock> opened = OpenBehindGate(name, false);
    if (!opened.ok()) {
        return opened.error();
    }
    const std::string& path = opened->path;
    BlockHandle& block = opened->block;
    // A shared lock is granted only when no holder has the block.
    if (LockRetrying(Fd(block), LOCK_SH | LOCK_NB) == 0) {
        return Fail("No running instance holds " + path);
    }
    if (errno != EWOULDBLOCK) {
        return FailErrno("Cannot inspect the lock of " + path);
    }
    return std::move(block);
}

Result<BlockHandle> CreateCompanionMutex(const std::string& name) {
    const Result<std::string> path = PathFor(name, "_SMMutex");
    if (!path.ok()) {
        return path.error();
    }
    return OpenOwnFile(*path, true);
}

Result<BlockHandle> OpenCompanionMutex(const std::string& name) {
    const Result<std::string> path = PathFor(name, "_SMMutex");
    if (!path.ok()) {
        return path.error();
    }
    return OpenOwnFile(*path, false);
}

Result<void*> MapBlockView(const BlockHandle& block, std::int32_t size, bool readOnly) {
    if (!block.valid() || size <= 0) {
        return Fail("Nothing to map");
    }
    // A view past the end of the file would fault on first touch; refuse it instead.
    struct stat info {};
    if (::fstat(Fd(block), &info) != 0 || info.st_size < size) {
        return Fail("The block is smaller than the view");
    }
    const int protection = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    void* view = ::mmap(nullptr, static_cast<std::size_t>(size), protection, MAP_SHARED, Fd(block), 0);
    if (view == MAP_FAILED) {
        return FailErrno("Cannot map the block");
    }
    return view;
}

void UnmapBlockView(void* view, std::int32_t size) {
    if (view != nullptr && size > 0) {
        ::munmap(view, static_cast<std::size_t>(size));
    }
}

namespace {

// Whether the block's file still holds size bytes.
Status CheckWhole(int fd, std::int32_t size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return FailErrno("Cannot inspect the block");
    }
    if (info.st_size < size) {
        return Fail("The block is cut short (" + std::to_string(info.st_size) + " of " +
                    std::to_string(size) + " bytes)");
    }
    return {};
}

} // namespace

Status ReadBlock(const BlockHandle& block, void* to, std::int32_t size) {
    if (!block.valid() || size <= 0) {
        return Fail("Nothing to read");
    }
    if (Status whole = CheckWhole(Fd(block), size); !whole.ok()) {
        return whole;
    }
    auto* bytes = static_cast<char*>(to);
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(size)) {
        const ssize_t n =
            ::pread(Fd(block), bytes + done, static_cast<std::size_t>(size) - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return FailErrno("Cannot read the block");
        }
        if (n == 0) {
            return Fail("The block is cut short (" + std::to_string(done) + " of " + std::to_string(size) +
                        " bytes)");
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Status WriteBlock(const BlockHandle& block, const void* from, std::int32_t size) {
    if (!block.valid() || size <= 0) {
        return Fail("Nothing to write");
    }
    // A cut file is not grown back here: its holder made it, and a write must not hide the cut.
    if (Status whole = CheckWhole(Fd(block), size); !whole.ok()) {
        return whole;
    }
    const auto* bytes = static_cast<const char*>(from);
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(size)) {
        const ssize_t n = ::pwrite(Fd(block), bytes + done, static_cast<std::size_t>(size) - done,
                                   static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return FailErrno("Cannot write the block");
        }
        done += static_cast<std::size_t>(n);
    }
    // Cut while being written: the reader refuses it the same way.
    return CheckWhole(Fd(block), size);
}

BlockTextLock BlockTextLock::ForWriting(const std::string& name) {
    BlockTextLock lock;
    const Result<std::string> path = PathFor(name, "_SMMutex");
    if (!path.ok()) {
        return lock;
    }
    if (Result<BlockHandle> file = OpenOwnFile(*path, true); file.ok()) {
        lock.file_ = std::move(file).value();
        bool ranOut = false;
        lock.held_ = LockWithin(Fd(lock.file_), LOCK_EX, ranOut) == 0;
        if (ranOut) {
            Note(RanOutSentence(*path) + ".");
        }
    }
    return lock;
}

BlockTextLock BlockTextLock::TryForReading(const std::string& name) {
    BlockTextLock lock;
    const Result<std::string> path = PathFor(name, "_SMMutex");
    if (!path.ok()) {
        return lock;
    }
    if (Result<BlockHandle> file = OpenOwnFile(*path, true); file.ok()) {
        lock.file_ = std::move(file).value();
        lock.held_ = LockRetrying(Fd(lock.file_), LOCK_SH | LOCK_NB) == 0;
    }
    return lock;
}

std::string TakeLockWaitNotes() {
    const std::lock_guard<std::mutex> guard(notesGuard);
    return std::exchange(notes, std::string());
}

} // namespace haldrix::platform
