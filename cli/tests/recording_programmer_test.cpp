// haldrix-cli's recording programmer over the scripted one: calls pass through unchanged and
// in order, the record notes what a run reports, and the write hook can refuse the write.
#include "cli/recording_programmer.h"
#include "device/programming_operations.h"
#include "testsupport/recording_view.h"
#include "testsupport/scripted_programmer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace haldrix::cli {
namespace {

using Strings = std::vector<std::string>;

// Drives ProgrammingOperations through a RecordingProgrammer wrapped round a ScriptedProgrammer,
// then looks at both ends: the inner double's call list shows what got through, and the
// LibraryRecord shows what was noted on the way. The scripted answers (progress, CRCs, failing
// calls) have to be in place before the operation runs.
TEST(RecordingProgrammer, AWriteThroughItMakesTheSameCallsAndIsNoted) {
    haldrix::testing::ScriptedProgrammer inner;
    inner.progress = {0, 131072, 262144};
    inner.imageCrc = 0x3A7C;
    inner.flashCrc = 0x3A7C;
    LibraryRecord record;
    RecordingProgrammer recording(inner, record);
    haldrix::testing::RecordingView view;
    CodeImage image{};
    ProgrammingOperations operations(recording, view, image);

    EXPECT_EQ(operations.Write().outcome, OperationOutcome::Success);
    EXPECT_EQ(inner.calls, (Strings{"OpenProg", "GetChipID", "SetLoadProgressClbk",
                                    "LoadBinArray 262144 null 0", "Reset 1", "GetFlashCRC", "CloseProg"}));
    // Three values are scripted and five arrive: the operation itself adds one zero before the
    // load advances and one after it.
    EXPECT_EQ(view.gauge,
              (std::vector<std::int32_t>{0, 0, 131072, 262144, 0})); // the progress passes through
    EXPECT_EQ(record.imageCrc, 0x3A7C);
    EXPECT_EQ(record.flashCrc, 0x3A7C);
    EXPECT_EQ(record.chipIdentity, inner.chipId);
    EXPECT_TRUE(record.loadStarted);
    EXPECT_FALSE(record.failed);
}

TEST(RecordingProgrammer, TheFirstFailureIsKeptAndAnUnsupportedHardwareResetIsNone) {
    haldrix::testing::ScriptedProgrammer inner;
    // The three failures come in call order. HWReset's status leads to the software reset and does
    // not count, Reset's 4 is kept, and CloseProg's later 2 must not replace it.
    inner.fail["HWReset"] = kMpsseNotSupported;
    inner.fail["Reset"] = 4;
    inner.fail["CloseProg"] = 2;
    LibraryRecord record;
    RecordingProgrammer recording(inner, record);
    haldrix::testing::RecordingView view;
    view.mode = ResetMode::Hardware;
    CodeImage image{};
    ProgrammingOperations operations(recording, view, image);

    operations.Reset();
    EXPECT_EQ(inner.calls, (Strings{"OpenProg", "HWReset", "Reset 1", "CloseProg"}));
    EXPECT_TRUE(record.hardwareResetRefused);
    EXPECT_EQ(record.failed, 4u);
}

} // namespace
} // namespace haldrix::cli
