// Named blocks on Windows: paging-file mappings and their "_SMMutex" companions, checked
// against the system's own view of the objects (names in the session namespace, page
// protection of views, lifetime bound to the last handle).
#include "platform/shared_block.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

using namespace haldrix::platform;
using haldrix::Result;

// The view of a successful map, nullptr when the map failed.
void* Mapped(Result<void*> view) {
    // The error text is dropped here, so callers assert on nullptr before they touch the memory.
    return view.ok() ? *view : nullptr;
}

constexpr std::int32_t kSize = 4096;

// A name no other test (or running program) uses.
std::string UniqueName(const char* what) {
    // The process id keeps test programs running side by side apart, the counter the calls within
    // one of them: process 1234 gets "Haldrix test block 1234.1", then a name ending in 1234.2.
    static int counter = 0;
    return std::string("Haldrix test ") + what + " " + std::to_string(GetCurrentProcessId()) + "." +
           std::to_string(++counter);
}

// Closes a raw handle at the end of its scope. Null is the failure value of the Create and Open
// calls used here, so it is not closed; copying is deleted because two owners would close the same
// handle twice.
struct OwnedHandle {
    explicit OwnedHandle(HANDLE handle) : value(handle) {}
    ~OwnedHandle() {
        if (value != nullptr) {
            CloseHandle(value);
        }
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE value;
};

// A failed query gives 0, which equals neither PAGE_READWRITE nor PAGE_READONLY, so it fails the
// caller's comparison.
DWORD Protection(const void* view) {
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(view, &info, sizeof info) == sizeof info ? info.Protect : 0;
}

bool AllZero(const void* view, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(view);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// Another kind of named object holds the name: the system refuses a mapping of that name.
struct ForeignObject {
    const char* kind;
    HANDLE (*create)(const char* name);
};

// Mutexes, events, semaphores and file mappings share one namespace on Windows, so any of the
// first three can block a mapping's name.
class BlockNameTakenTest : public testing::TestWithParam<ForeignObject> {};

TEST_P(BlockNameTakenTest, RefusesCreateAndOpen) {
    const std::string name = UniqueName("taken");
    // The foreign object must stay open across both calls below: its name is free again once the
    // last handle to it closes.
    OwnedHandle foreign{GetParam().create(name.c_str())};
    ASSERT_NE(foreign.value, nullptr);

    // Starts as true so that the check for false proves CreateBlock set it, even on failure.
    bool exists = true;
    Result<BlockHandle> created = CreateBlock(name, kSize, exists);
    ASSERT_FALSE(created.ok());
    EXPECT_FALSE(exists);
    EXPECT_FALSE(created.error().message.empty());
    EXPECT_FALSE(OpenBlock(name).ok());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BlockNameTakenTest,
    testing::Values(
        ForeignObject{"Mutex", [](const char* n) { return CreateMutexA(nullptr, FALSE, n); }},
        ForeignObject{"Event", [](const char* n) { return CreateEventA(nullptr, TRUE, FALSE, n); }},
        ForeignObject{"Semaphore", [](const char* n) { return CreateSemaphoreA(nullptr, 0, 1, n); }}),
    [](const testing::TestParamInfo<ForeignObject>& param) { return std::string(param.param.kind); });

TEST(SharedBlockWin32, LivesExactlyAsLongAsItsLastHandle) {
    const std::string name = UniqueName("block");
    EXPECT_FALSE(OpenBlock(name).ok()) << "no block before the first create";
    {
        bool exists = true;
        Result<BlockHandle> first = CreateBlock(name, kSize, exists);
        ASSERT_TRUE(first.ok()) << first.error().message;
        EXPECT_FALSE(exists);
        void* view = Mapped(MapBlockView(*first, kSize, false));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(AllZero(view, kSize)) << "a new block starts zeroed";
        // Six bytes are the five letters and the terminating zero, which lets the later view be
        // compared as a C string.
        std::memcpy(view, "first", 6);
        // A mapped view keeps the memory alive just as a handle does, so each view is unmapped
        // before the lifetime checks; otherwise they would not be testing the handles.
        UnmapBlockView(view, kSize);

        // A second create of the same name opens the same memory and says so.
        Result<BlockHandle> second = CreateBlock(name, kSize, exists);
        ASSERT_TRUE(second.ok());
        EXPECT_TRUE(exists);
        Result<BlockHandle> opened = OpenBlock(name);
        ASSERT_TRUE(opened.ok());
        void* seen = Mapped(MapBlockView(*opened, kSize, true));
        ASSERT_NE(seen, nullptr);
        EXPECT_STREQ(static_cast<const char*>(seen), "first");
        UnmapBlockView(seen, kSize);

        // second and opened still hold the block when the first handle goes. The handle opened in
        // the next check is a temporary and closes with that statement.
        first->reset();
        EXPECT_TRUE(OpenBlock(name).ok()) << "other handles keep the block";
    }
    // The end of the scope closed second and opened, the last two handles.
    EXPECT_FALSE(OpenBlock(name).ok()) << "the block goes with its last handle";

    bool exists = true;
    Result<BlockHandle> again = CreateBlock(name, kSize, exists);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(exists);
    // A view for reading is enough here: the memory was filled with "first" before, so zeros show
    // that this is a new object.
    void* view = Mapped(MapBlockView(*again, kSize, true));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(AllZero(view, kSize)) << "a block made anew holds nothing of the old one";
    UnmapBlockView(view, kSize);
}

TEST(SharedBlockWin32, ViewsHaveTheAccessAskedFor) {
    const std::string name = UniqueName("views");
    bool exists = true;
    Result<BlockHandle> block = CreateBlock(name, kSize, exists);
    ASSERT_TRUE(block.ok());

    void* writable = Mapped(MapBlockView(*block, kSize, false));
    void* readable = Mapped(MapBlockView(*block, kSize, true));
    ASSERT_NE(writable, nullptr);
    ASSERT_NE(readable, nullptr);
    EXPECT_EQ(Protection(writable), static_cast<DWORD>(PAGE_READWRITE));
    EXPECT_EQ(Protection(readable), static_cast<DWORD>(PAGE_READONLY));

    // Byte 4095 is the last of the 4096, so this also shows that both views reach the end of the
    // block.
    static_cast<char*>(writable)[kSize - 1] = 'x';
    EXPECT_EQ(static_cast<const char*>(readable)[kSize - 1], 'x') << "both views show one memory";
    UnmapBlockView(writable, kSize);
    UnmapBlockView(readable, kSize);

    // A default-made handle holds no block, and mapping it must give an error rather than a view.
    BlockHandle none;
    EXPECT_FALSE(MapBlockView(none, kSize, false).ok());
}

TEST(SharedBlockWin32, CompanionMutexIsANamedMutexBesideTheBlock) {
    const std::string name = UniqueName("companion");
    const std::string mutexName = name + "_SMMutex";
    // Checked before the create below, so the later successful open can't be due to a mutex left
    // from elsewhere.
    EXPECT_FALSE(OpenCompanionMutex(name).ok());

    Result<BlockHandle> created = CreateCompanionMutex(name);
    ASSERT_TRUE(created.ok()) << created.error().message;
    // Another program finds it by the full name, as a mutex.
    OwnedHandle byName{OpenMutexA(SYNCHRONIZE, FALSE, mutexName.c_str())};
    EXPECT_NE(byName.value, nullptr);
    // The handles from this check and the next are temporaries; created and byName keep the mutex
    // alive between them.
    EXPECT_TRUE(OpenCompanionMutex(name).ok());
    EXPECT_TRUE(CreateCompanionMutex(name).ok()) << "creating an existing mutex opens it";

    // Nobody ever owns it: any thread can take it at once.
    EXPECT_EQ(WaitForSingleObject(byName.value, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // The successful wait took ownership, so the mutex is given back before its handle closes.
    ReleaseMutex(byName.value);
}

} // namespace
