// Reading the flash CRC, writing unless identical, the good-write observer and the flash
// check against the scripted programmer: call orders, outcomes, nothing written when identical.
#include "device/flash_check.h"
#include "testsupport/recording_view.h"
#include "testsupport/scripted_programmer.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace haldrix {
namespace {

using Strings = std::vector<std::string>;
using testing::RecordingView;
using testing::ScriptedProgrammer;

// Identity comes before the CRC, and the closing call is expected even when the CRC read fails.
// The same list serves for a write that was skipped, because skipping leaves no further trace on
// the programmer.
const Strings kReadCalls = {"OpenProg", "GetChipID", "GetFlashCRC", "CloseProg"};
// 262144 is kFlashSize (0x40000), "null" the absent boot file name. The reset stands between the
// load and the CRC read.
const Strings kWriteCalls = {
    "OpenProg",    "GetChipID", "SetLoadProgressClbk", "LoadBinArray 262144 null 0", "Reset 1",
    "GetFlashCRC", "CloseProg"};
// GetFlashCRC appears twice: the first read decides whether to write, the second verifies what was
// written.
const Strings kWriteAfterRead = {
    "OpenProg", "GetChipID",   "GetFlashCRC", "SetLoadProgressClbk", "LoadBinArray 262144 null 0",
    "Reset 1",  "GetFlashCRC", "CloseProg"};

// Keeps the size and CRC rather than the span, which only refers to the caller's image. One entry
// is added to both vectors per call, so either size is the number of good writes reported.
struct SeenWrites : WriteObserver {
    void GoodWrite(std::span<const std::uint8_t> image, std::uint16_t crc) override {
        sizes.push_back(image.size());
        crcs.push_back(crc);
    }
    std::vector<std::size_t> sizes;
    std::vector<std::uint16_t> crcs;
};

TEST(ReadFlashCrc, OpensIdentifiesReadsAndCloses) {
    ScriptedProgrammer fake;
    fake.flashCrc = 0xBEEF;
    RecordingView view;
    CodeImage image{};
    ProgrammingOperations ops(fake, view, image);
    const OperationResult result = ops.ReadFlashCrc();
    EXPECT_EQ(fake.calls, kReadCalls);
    EXPECT_EQ(result.outcome, OperationOutcome::Success);
    EXPECT_EQ(result.flashCrc, 0xBEEF);
    EXPECT_FALSE(ops.ProgrammerOpen());
    EXPECT_FALSE(view.busy);
}

TEST(ReadFlashCrc, AFailedReadIsAFailureWithNoCrc) {
    ScriptedProgrammer fake;
    // The keys name the programmer's entry points, the values are the status each one returns.
    // Status 4 becomes "FT_IO_ERROR" through StatusText.
    fake.fail = {{"GetFlashCRC", 4}};
    RecordingView view;
    CodeImage image{};
    ProgrammingOperations ops(fake, view, image);
    const OperationResult result = ops.ReadFlashCrc();
    EXPECT_EQ(fake.calls, kReadCalls);
    EXPECT_EQ(result.outcome, OperationOutcome::Failed);
    // An empty optional keeps a failed read apart from a flash whose CRC really is 0.
    EXPECT_FALSE(result.flashCrc.has_value());
    EXPECT_EQ(view.errors, Strings{"FT_IO_ERROR"});
}

// A skipped write needs positive proof: only a CRC that was read and equals the given one holds
// the write back. An unreadable CRC therefore leads to a write, unlike in WriteAfterCheck, where
// it ends the operation.
TEST(WriteUnlessIdentical, WritesOnlyWhenTheFlashCrcDiffers) {
    struct Case {
        const char* name;
        std::uint16_t flashBefore; // what GetFlashCRC reports (before and after the write)
        std::map<std::string, ProgrammerStatus> fail;
        Strings calls;
        bool notWritten;
        std::size_t goodWrites;
    };
    // No row expects a good write. The identical flash is not written at all. In the second row
    // the read after the write fails as well. In the third the scripted CRC stays 0x9999 after the
    // write, so it cannot equal the 0x1234 that the write reports.
    for (const Case& c :
         {Case{"identical", 0x1234, {}, kReadCalls, true, 0},
          Case{"the CRC cannot be read: written", 0x1234, {{"GetFlashCRC", 4}}, kWriteAfterRead, false, 0},
          Case{"different", 0x9999, {}, kWriteAfterRead, false, 0}}) {
        ScriptedProgrammer fake;
        fake.flashCrc = c.flashBefore;
        fake.fail = c.fail;
        RecordingView view;
        CodeImage image{};
        ProgrammingOperations ops(fake, view, image);
        SeenWrites seen;
        ops.SetWriteObserver(&seen);
        // The argument stands for the image's CRC. It equals flashBefore in the first row, which
        // leads to closing without a load; 0x9999 in the last row leads to the full write.
        const OperationResult result = ops.WriteUnlessIdentical(0x1234);
        EXPECT_EQ(fake.calls, c.calls) << c.name;
        EXPECT_EQ(result.notWritten, c.notWritten) << c.name;
        EXPECT_EQ(seen.crcs.size(), c.goodWrites) << c.name;
        EXPECT_FALSE(ops.ProgrammerOpen()) << c.name;
        EXPECT_FALSE(view.busy) << c.name;
    }
}

// The decision runs between the identity or CRC read and the first step of the write. The rows
// cover an image returned, nullptr returned, a failed read that ends the operation before the
// question, and no read requested, where the calls are those of a plain Write.
TEST(WriteAfterCheck, WritesWhatTheDecisionGivesAfterTheFlashCrc) {
    struct Case {
        const char* name;
        std::map<std::string, ProgrammerStatus> fail;
        bool readFlash;
        bool writeIt; // the decision gives the other image (false: nothing)
        Strings calls;
        bool asked; // the decision was asked
        bool notWritten;
        OperationOutcome outcome;
    };
    const Strings failedRead = {"OpenProg", "GetChipID", "GetFlashCRC", "CloseProg"};
    for (const Case& c :
         {Case{"written", {}, true, true, kWriteAfterRead, true, false, OperationOutcome::Success},
          Case{"held back", {}, true, false, kReadCalls, true, true, OperationOutcome::Success},
          Case{"no CRC: never asked, never written",
               {{"GetFlashCRC", 4}},
               true,
               true,
               failedRead,
               false,
               false,
               OperationOutcome::Failed},
          Case{"no read asked: as Write",
               {},
               false,
               true,
               kWriteCalls,
               true,
               false,
               OperationOutcome::Success}}) {
        ScriptedProgrammer fake;
        fake.flashCrc = 0x1234;
        fake.fail = c.fail;
        RecordingView view;
        CodeImage image{};
        CodeImage other{};
        // Makes the decided image differ from the one the operations were built with, so the two
        // are not interchangeable.
        other[0] = 0x42;
        ProgrammingOperations ops(fake, view, image);
        bool asked = false;
        const OperationResult result = ops.WriteAfterCheck(
            c.readFlash,
            [&](const OperationResult& identified,
                std::optional<std::uint16_t> flashCrc) -> const CodeImage* {
                asked = true;
                EXPECT_EQ(identified.chipIdentity, fake.chipId) << c.name;
                // Without a read the decision must receive an empty optional, not a CRC of 0.
                EXPECT_EQ(flashCrc, c.readFlash ? std::optional<std::uint16_t>(0x1234) : std::nullopt)
                    << c.name;
                // The last call so far proves that the decision is asked before the progress
                // registration and the load.
                EXPECT_EQ(fake.calls.back(), c.readFlash ? "GetFlashCRC" : "GetChipID")
                    << c.name; // nothing written
                return c.writeIt ? &other : nullptr;
            });
        EXPECT_EQ(fake.calls, c.calls) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(result.notWritten, c.notWritten) << c.name;
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        // The row with the failed read has writeIt set but is never asked, so there is no written
        // image to compare.
        if (c.writeIt && c.asked) {
            EXPECT_EQ(fake.writtenImage, other.data()) << c.name; // the decided image, not the operations'
        }
        EXPECT_FALSE(ops.ProgrammerOpen()) << c.name;
    }
}

// The report depends on the two CRCs and not on the operation's overall outcome. A failed reset
// still counts as a good write, since 0x1234 was read back afterwards. A failed load does not
// count, even though the flash CRC is scripted as 0x1234, and neither does a failed CRC read or a
// flash CRC of 0x4321.
TEST(WriteObserver, HearsOfGoodWritesOnly) {
    struct Case {
        std::uint16_t flashCrc;
        std::map<std::string, ProgrammerStatus> fail;
        std::size_t told;
    };
    for (const Case& c : {Case{0x1234, {}, 1}, Case{0x4321, {}, 0}, Case{0x1234, {{"LoadBinArray", 10}}, 0},
                          Case{0x1234, {{"GetFlashCRC", 4}}, 0}, Case{0x1234, {{"Reset", 4}}, 1}}) {
        ScriptedProgrammer fake;
        fake.flashCrc = c.flashCrc;
        fake.fail = c.fail;
        RecordingView view;
        CodeImage image{};
        ProgrammingOperations ops(fake, view, image);
        SeenWrites seen;
        ops.SetWriteObserver(&seen);
        ops.Write();
        // An assertion that stops the test, because the checks below index the first element.
        ASSERT_EQ(seen.crcs.size(), c.told)
            << c.flashCrc << " " << (c.fail.empty() ? "" : c.fail.begin()->first);
        if (c.told == 1) {
            EXPECT_EQ(seen.crcs[0], 0x1234);
            // The observer gets the whole flash-sized image, not only the part that holds code.
            EXPECT_EQ(seen.sizes[0], kFlashSize);
        }
    }
}

TEST(CheckFlash, ComparesUnderTheChosenAlgorithmAndTouchesNothingWithoutOne) {
    // FindCrc16 returns a pointer, and it is dereferenced unchecked, so this name must stay in the
    // list of known algorithms.
    const Crc16Algorithm& ibm = *FindCrc16("CRC-16/IBM-3740");
    // The same ErasedImage() goes to CheckFlash below, so this is the image CRC that the check has
    // to arrive at.
    const std::uint16_t erasedCrc = ComputeCrc16(ibm, ErasedImage());
    struct Case {
        const char* name;
        const Crc16Algorithm* algorithm; // the choice's
        FlashVerdict missing;            // the choice's, without an algorithm
        std::uint16_t flashCrc;
        FlashVerdict verdict;
        bool reads;
    };
    // Flipping the lowest bit gives a CRC that is certain to differ. The cast is needed because
    // the XOR promotes to int, which braces would not narrow silently. The two rows without an
    // algorithm differ only in the choice's missing verdict, which must come back unchanged.
    const Case cases[] = {
        {"matches", &ibm, FlashVerdict::CrcNotKnown, erasedCrc, FlashVerdict::Matches, true},
        {"differs", &ibm, FlashVerdict::CrcNotKnown, static_cast<std::uint16_t>(erasedCrc ^ 1),
         FlashVerdict::Differs, true},
        {"not known", nullptr, FlashVerdict::CrcNotKnown, 0, FlashVerdict::CrcNotKnown, false},
        {"unlisted", nullptr, FlashVerdict::CrcUnlisted, 0, FlashVerdict::CrcUnlisted, false},
    };
    for (const Case& c : cases) {
        ScriptedProgrammer fake;
        fake.flashCrc = c.flashCrc;
        RecordingView view;
        CodeImage image{};
        ProgrammingOperations ops(fake, view, image);
        CrcChoice choice;
        choice.algorithm = c.algorithm;
        choice.missing = c.missing;
        const FlashCheck check = CheckFlash(ops, choice, ErasedImage());
        EXPECT_EQ(check.verdict, c.verdict) << c.name;
        // Without an algorithm there is nothing to compare with, so not even OpenProg may be
        // called.
        EXPECT_EQ(fake.calls, c.reads ? kReadCalls : Strings{}) << c.name;
        if (c.reads) {
            EXPECT_EQ(check.imageCrc, erasedCrc) << c.name;
            EXPECT_EQ(check.flashCrc, c.flashCrc) << c.name;
        }
    }
}

TEST(CheckFlash, ANamedAlgorithmWinsOverWhatWasLearned) {
    ScriptedProgrammer fake;
    LibraryCrc libraryCrc(fake, {});
    const Crc16Algorithm* kermit = FindCrc16("CRC-16/KERMIT");
    // Compares pointers: the choice must hand back the very entry that was named.
    EXPECT_EQ(ChooseCrc(libraryCrc, kermit).algorithm, kermit);
}

} // namespace
} // namespace haldrix
