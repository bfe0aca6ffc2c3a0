// Detect, Write, Erase and Reset against the scripted library: call orders, boxes, waits,
// the connection state, the reset mode, and controls never left disabled.
#include "device/programming_operations.h"
#include "device/tests/recording_view.h"
#include "device/tests/scripted_library.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <vector>

namespace haldrix {
namespace {

using Strings = std::vector<std::string>;
using testing::RecordingView;
using testing::ScriptedLibrary;

enum class Op { Detect, Write, Erase, Reset };

const std::string kCommError(kTargetCommunicationError);

struct Row {
    const char* name;
    Op op;
    std::map<std::string, ProgrammerStatus> fail;
    std::uint32_t chipId;
    std::uint16_t flashCrc; // the write reports 0x1234
    ResetMode modeBefore;
    Strings calls;
    Strings boxes;
    bool openAfter;
    ResetMode modeAfter;
    std::vector<int> sleeps;
    const char* labelAfter;
    OperationOutcome outcome;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name;
}

constexpr std::uint32_t kFt900 = 0x09000002;
constexpr std::uint32_t kFt930 = 0x09300001;
constexpr auto HW = ResetMode::Hardware;
constexpr auto SW = ResetMode::Software;
const char* const kChip = "FT900   rev: 2";
const Strings kWriteCalls = {
    "OpenProg",    "GetChipID", "SetLoadProgressClbk", "LoadBinArray 262144 null 0", "Reset 1",
    "GetFlashCRC", "CloseProg"};

class OperationTable : public ::testing::TestWithParam<Row> {};

TEST_P(OperationTable, Runs) {
    const Row& row = GetParam();
    ScriptedLibrary fake;
    fake.fail = row.fail;
    fake.chipId = row.chipId;
    fake.flashCrc = row.flashCrc;
    RecordingView view;
    view.mode = row.modeBefore;
    CodeImage image{};
    ProgrammingOperations ops(fake.table(), view, image);

    OperationResult result;
    switch (row.op) {
    case Op::Detect:
        result = ops.Detect();
        break;
    case Op::Write:
        result = ops.Write();
        break;
    case Op::Erase:
        result = ops.Erase();
        break;
    case Op::Reset:
        result = ops.Reset();
        break;
    }
    EXPECT_EQ(fake.calls, row.calls);
    EXPECT_EQ(view.errors, row.boxes);
    EXPECT_EQ(ops.ProgrammerOpen(), row.openAfter);
    EXPECT_EQ(view.mode, row.modeAfter);
    EXPECT_EQ(view.sleeps, row.sleeps);
    EXPECT_EQ(view.label, row.labelAfter);
    EXPECT_EQ(result.outcome, row.outcome);
    // Controls: one busy set, one idle set, idle at the end.
    EXPECT_EQ(view.disables, 1);
    EXPECT_EQ(view.enables, 1);
    EXPECT_FALSE(view.busy);
    if (view.label != "Device") {
        EXPECT_EQ(view.labelColour, (Rgb{218, 165, 32}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    FailureTable, OperationTable,
    ::testing::Values(
        // Complete operations.
        Row{"DetectOk",
            Op::Detect,
            {},
            kFt900,
            0x1234,
            SW,
            {"OpenProg", "GetChipID", "CloseProg"},
            {},
            false,
            SW,
            {},
            kChip,
            OperationOutcome::Success},
        Row{"WriteOk",
            Op::Write,
            {},
            kFt900,
            0x1234,
            SW,
            kWriteCalls,
            {},
            false,
            SW,
            {100, 10},
            kChip,
            OperationOutcome::Success},
        Row{"WriteWithHardwareSelectedResetsBySoftware",
            Op::Write,
            {},
            kFt900,
            0x1234,
            HW,
            kWriteCalls,
            {},
            false,
            SW,
            {100, 10},
            kChip,
            OperationOutcome::Success},
        Row{"EraseOk",
            Op::Erase,
            {},
            kFt900,
            0x1234,
            HW,
            {"OpenProg", "GetChipID", "EraseChip", "Reset 1", "CloseProg"},
            {},
            false,
            SW,
            {10, 100},
            kChip,
            OperationOutcome::Success},
        Row{"ResetSoftware",
            Op::Reset,
            {},
            kFt900,
            0x1234,
            SW,
            {"OpenProg", "Reset 1", "CloseProg"},
            {},
            false,
            SW,
            {100},
            "Device",
            OperationOutcome::Success},
        Row{"ResetHardware",
            Op::Reset,
            {},
            kFt900,
            0x1234,
            HW,
            {"OpenProg", "HWReset", "CloseProg"},
            {},
            false,
            HW,
            {100},
            "Device",
            OperationOutcome::Success},
        // Opening fails.
        Row{"DetectNoProgrammer",
            Op::Detect,
            {{"OpenProg", 2}},
            kFt900,
            0x1234,
            SW,
            {"OpenProg"},
            {"FT_DEVICE_NOT_FOUND"},
            false,
            SW,
            {},
            "No Device Connected",
            OperationOutcome::NoProgrammer},
        Row{"WriteNoProgrammer",
            Op::Write,
            {{"OpenProg", 2}},
            kFt900,
            0x1234,
            SW,
            {"OpenProg"},
            {"FT_DEVICE_NOT_FOUND"},
            false,
            SW,
            {},
            "Device",
            OperationOutcome::NoProgrammer},
        Row{"ResetNoProgrammer",
            Op::Reset,
            {{"OpenProg", 0xC00}},
            kFt900,
            0x1234,
            HW,
            {"OpenProg"},
            {"PROG_NOT_FOUND"},
            false,
            HW,
            {},
            "Device",
            OperationOutcome::NoProgrammer},
        // Identity check fails: Write and Erase keep the connection, Detect closes it.
        Row{"WriteChipReadFails",
            Op::Write,
            {{"GetChipID", 4}},
            kFt900,
            0x1234,
            SW,
            {"OpenProg", "GetChipID"},
            {"FT_IO_ERROR"},
            true,
            SW,
            {},
            "Device",
            OperationOutcome::NoChip},
        Row{"EraseNoChip",
            Op::Erase,
            {},
            0,
            0x1234,
            HW,
            {"OpenProg", "GetChipID"},
            {"Other Error"},
            true,
            HW,
            {},
            "Device",
            OperationOutcome::NoChip},
        Row{"WriteChipLacks90",
            Op::Write,
            {},
            kFt930,
            0x1234,
            SW,
            {"OpenProg", "GetChipID"},
            {},
            true,
            SW,
            {},
            "Device",
            OperationOutcome::NoChip},
        Row{"DetectChipLacks90",
            Op::Detect,
            {},
            kFt930,
            0x1234,
            SW,
            {"OpenProg", "GetChipID", "CloseProg"},
            {},
            false,
            SW,
            {},
            "Device",
            OperationOutcome::NoChip},
        Row{"DetectChipReadFails",
            Op::Detect,
            {{"GetChipID", 0x800}},
            kFt900,
            0x1234,
            SW,
            {"OpenProg", "GetChipID", "CloseProg"},
            {"TIMEOUT_ERROR"},
            false,
            SW,
            {},
            "Device",
            OperationOutcome::NoChip},
        // Progress registration fails: nothing written, connection kept.
        Row{"WriteCallbackRefused",
            Op::Write,
            {{"SetLoadProgressClbk", 0x500}},
            kFt900,
            0x1234,
            SW,
            {"OpenProg", "GetChipID", "SetLoadProgressClbk"},
            {"WRITE_FUNC_NOT_ASSIGNED"},
            true,
            SW,
            {},
            kChip,
            OperationOutcome::Failed},
        // The write goes on after a failed write or CRC read; the comparison runs on what is there.
        Row{"WriteFails",
            Op::Write,
            {{"LoadBinArray", 10}},
            kFt900,
            0x1234,
            SW,
            kWriteCalls,
            {"FT_FAILED_TO_WRITE_DEVICE", "Verify failed"},
            false,
            SW,
            {100, 10},
            kChip,
            OperationOutcome::Failed},
        Row{"CrcReadFails",
            Op::Write,
            {{"GetFlashCRC", 4}},
            kFt900,
            0x1234,
            SW,
            kWriteCalls,
            {"FT_IO_ERROR", "Verify failed"},
            false,
            SW,
            {100, 10},
            kChip,
            OperationOutcome::Failed},
        Row{"CrcMismatch",
            Op::Write,
            {},
            kFt900,
            0x1235,
            SW,
            kWriteCalls,
            {"Verify failed"},
            false,
            SW,
            {100, 10},
            kChip,
            OperationOutcome::VerifyFailed},
        // Erase fails: no reset, connection kept.
        Row{"EraseFails",
            Op::Erase,
            {{"EraseChip", 0x800}},
            kFt900,
            0x1234,
            SW,
            {"OpenProg", "GetChipID", "EraseChip"},
            {"TIMEOUT_ERROR"},
            true,
            SW,
            {},
            kChip,
            OperationOutcome::Failed},
        // Resets.
        Row{"NeitherResetModeSelected",
            Op::Reset,
            {},
            kFt900,
            0x1234,
            ResetMode::None,
            {"OpenProg", "CloseProg"},
            {"Error reseting target!"},
            false,
            ResetMode::None,
            {},
            "Device",
            OperationOutcome::Failed},
        Row{"SoftwareResetFails",
            Op::Reset,
            {{"Reset", 4}},
            kFt900,
            0x1234,
            SW,
            {"OpenProg", "Reset 1", "CloseProg"},
            {kCommError},
            false,
            SW,
            {100},
            "Device",
            OperationOutcome::Failed},
        Row{"HardwareResetUnsupportedFallsBack",
            Op::Reset,
            {{"HWReset", 0xE00}},
            kFt900,
            0x1234,
            HW,
            {"OpenProg", "HWReset", "Reset 1", "CloseProg"},
            {},
            false,
            SW,
            {100},
            "Device",
            OperationOutcome::Success},
        Row{"HardwareFallbackFails",
            Op::Reset,
            {{"HWReset", 0xE00}, {"Reset", 0x800}},
            kFt900,
            0x1234,
            HW,
            {"OpenProg", "HWReset", "Reset 1", "CloseProg"},
            {kCommError},
            false,
            SW,
            {100},
            "Device",
            OperationOutcome::Failed},
        Row{"HardwareResetFails",
            Op::Reset,
            {{"HWReset", 4}},
            kFt900,
            0x1234,
            HW,
            {"OpenProg", "HWReset", "CloseProg"},
            {kCommError},
            false,
            HW,
            {100},
            "Device",
            OperationOutcome::Failed},
        Row{"WriteResetFailsStillVerifies",
            Op::Write,
            {{"Reset", 4}},
            kFt900,
            0x1234,
            SW,
            kWriteCalls,
            {kCommError},
            false,
            SW,
            {100, 10},
            kChip,
            OperationOutcome::Failed},
        // Closing fails: the flag is cleared all the same.
        Row{"CloseFails",
            Op::Erase,
            {{"CloseProg", 3}},
            kFt900,
            0x1234,
            SW,
            {"OpenProg", "GetChipID", "EraseChip", "Reset 1", "CloseProg"},
            {"FT_DEVICE_NOT_OPENED"},
            false,
            SW,
            {10, 100},
            kChip,
            OperationOutcome::Failed}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

TEST(ProgrammingOperations, TargetCommunicationErrorIsLineFeedThenCarriageReturn) {
    EXPECT_EQ(kCommError, "Target communication error!\n\rCheck connection and try again.");
}

// An early stop leaves the connection open; every next operation skips the opening and
// closes the connection when it completes.
TEST(ProgrammingOperations, EarlyStopKeepsConnectionForTheNextOperation) {
    for (Op next : {Op::Detect, Op::Write, Op::Erase, Op::Reset}) {
        ScriptedLibrary fake;
        RecordingView view;
        CodeImage image{};
        ProgrammingOperations ops(fake.table(), view, image);
        fake.chipId = kFt930;
        ops.Write();
        ASSERT_TRUE(ops.ProgrammerOpen());
        fake.chipId = kFt900;
        fake.calls.clear();
        switch (next) {
        case Op::Detect:
            ops.Detect();
            break;
        case Op::Write:
            ops.Write();
            break;
        case Op::Erase:
            ops.Erase();
            break;
        case Op::Reset:
            ops.Reset();
            break;
        }
        ASSERT_FALSE(fake.calls.empty());
        EXPECT_NE(fake.calls.front(), "OpenProg");
        EXPECT_EQ(fake.calls.back(), "CloseProg");
        EXPECT_FALSE(ops.ProgrammerOpen());
        EXPECT_EQ(view.disables, view.enables);
    }
}

TEST(ProgrammingOperations, WriteSendsTheWholeImageAndShowsProgressDuringTheWrite) {
    ScriptedLibrary fake;
    fake.progress = {0, 4096, 131072, 262144};
    RecordingView view;
    CodeImage image{};
    ProgrammingOperations ops(fake.table(), view, image);
    ops.SetIncludeBootFile(true);
    ops.Write();
    EXPECT_EQ(fake.writtenImage, image.data());
    EXPECT_EQ(fake.calls.at(3), "LoadBinArray 262144 forthboot.bin 0");
    EXPECT_EQ(view.gaugeMax, 262144);
    // 0 before the write, the library's positions while it runs, 0 after.
    EXPECT_EQ(view.gauge, (std::vector<std::int32_t>{0, 0, 4096, 131072, 262144, 0}));
}

TEST(ProgrammingOperations, CrcReadThatStoresNothingComparesAgainstZero) {
    ScriptedLibrary fake;
    fake.fail["GetFlashCRC"] = 4;
    fake.imageCrc = 0;
    RecordingView view;
    CodeImage image{};
    ProgrammingOperations ops(fake.table(), view, image);
    ops.Write();
    EXPECT_EQ(view.errors, Strings{"FT_IO_ERROR"}); // no "Verify failed"
}

} // namespace
} // namespace haldrix
