// TShMem: its states and the results of its five operations.
#include "instance/share_mem.h"
#include "platform/process_identity.h"
#include "testsupport/runtime_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using haldrix::instance::TShMem;
using State = TShMem::State;

// Drives several TShMem objects through create, open, map, unmap and close inside one process,
// checking the state after each step. Objects built by Make carry the same name_ and size, so they
// compete for one block as separate starts would. The first to create holds the block, a later one
// has to open it, and closing or destroying the holder frees the name again. The runtime folder
// belongs to the fixture, so it outlives the objects a test body creates.
class TShMemTest : public ::testing::Test {
  protected:
    std::unique_ptr<TShMem> Make(bool readOnly = false) {
        auto share = std::make_unique<TShMem>();
        share->ShareName = name_;
        share->Size = 4096;
        share->ReadOnly = readOnly;
        return share;
    }

    haldrix::testing::ScopedRuntimeFolder folder_;
    // Named by the process too: each test runs in a process of its own, and two of them at
    // once may hold their fixture at the same address (Wine lays out memory alike each time).
    std::string name_ = "Haldrix test block " + std::to_string(haldrix::platform::ThisProcess().id) + " " +
                        std::to_string(reinterpret_cast<std::uintptr_t>(this));
};

// Calls on an unused object must fail quietly: mapping gives null and unmapping null gives false.
// CloseShare still returns true, even twice in a row, so cleanup code may call it without checking
// the state.
TEST_F(TShMemTest, StartsEmptyWithTheDocumentedSettings) {
    TShMem share;
    EXPECT_EQ(share.state(), State::Empty);
    EXPECT_TRUE(share.ShareName.empty());
    EXPECT_EQ(share.Size, 0);
    EXPECT_FALSE(share.ReadOnly);
    EXPECT_EQ(share.Timeout, -1);
    EXPECT_EQ(share.MapView(), nullptr);
    EXPECT_FALSE(share.UnmapView(nullptr));
    EXPECT_TRUE(share.CloseShare());
    EXPECT_TRUE(share.CloseShare());
}

TEST_F(TShMemTest, FirstCreatesLaterHoldsTheMutexOnlyThenOpens) {
    auto first = Make();
    ASSERT_TRUE(first->CreateShare()) << first->LastError();
    EXPECT_EQ(first->state(), State::Holding);
    // Both calls are refused on an object that already holds its block, and the refusal must not
    // cost it the block: the state stays Holding.
    EXPECT_FALSE(first->CreateShare()) << "a holding object keeps its block";
    EXPECT_FALSE(first->OpenShare());
    EXPECT_EQ(first->state(), State::Holding);

    auto later = Make();
    // A refused create is not without effect: it leaves the object in MutexOnly, and OpenShare
    // then takes it from there to Holding.
    EXPECT_FALSE(later->CreateShare());
    EXPECT_EQ(later->state(), State::MutexOnly);
    ASSERT_TRUE(later->OpenShare()) << later->LastError();
    EXPECT_EQ(later->state(), State::Holding);

    // Both reach the same bytes, which start zeroed.
    auto* written = static_cast<char*>(later->MapView());
    auto* read = static_cast<const char*>(first->MapView());
    ASSERT_NE(written, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[4095], 0);
    std::strcpy(written, "handed over");
    EXPECT_STREQ(read, "handed over");
    EXPECT_TRUE(later->UnmapView(written));
    EXPECT_TRUE(first->UnmapView(const_cast<char*>(read)));
    EXPECT_TRUE(later->CloseShare());
    EXPECT_EQ(later->state(), State::Empty);
}

TEST_F(TShMemTest, OpenFindsNothingWithoutAHolder) {
    auto opener = Make();
    EXPECT_FALSE(opener->OpenShare());
    EXPECT_EQ(opener->state(), State::Empty);

    auto first = Make();
    ASSERT_TRUE(first->CreateShare());
    first->CloseShare(); // the block goes with its holder
    // The same opener tries again. A failed open leaves it Empty, whereas a failed create next to
    // a holder leaves MutexOnly.
    EXPECT_FALSE(opener->OpenShare());
    EXPECT_EQ(opener->state(), State::Empty);
}

TEST_F(TShMemTest, ABlockLeftBehindIsTakenOverAndZeroed) {
    {
        // No CloseShare here: the destructor at the end of the scope has to give the block up. The
        // 'x' fill makes a single byte that was not zeroed show up below.
        auto first = Make();
        ASSERT_TRUE(first->CreateShare());
        auto* view = static_cast<char*>(first->MapView());
        ASSERT_NE(view, nullptr);
        std::memset(view, 'x', 4096);
        first->UnmapView(view);
    }
    auto next = Make();
    ASSERT_TRUE(next->CreateShare()) << "the next start is a first instance again";
    auto* view = static_cast<const char*>(next->MapView());
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(view[i], 0) << "byte " << i;
    }
    next->UnmapView(const_cast<char*>(view));
}

TEST_F(TShMemTest, ZeroSizeIsRefused) {
    auto noSize = Make();
    noSize->Size = 0;
    EXPECT_FALSE(noSize->CreateShare());
    // Asks just that the block is not held; whether the object ends as Empty or MutexOnly is left
    // open.
    EXPECT_NE(noSize->state(), State::Holding);
}

} // namespace
