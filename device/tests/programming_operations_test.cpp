// Detect, Write, Erase and Reset against the scripted programmer: call orders, boxes, waits,
// the connection state, the reset mode, and controls never left disabled.
#include "device/programming_operations.h"
#include "testsupport/recording_view.h"
#include "testsupport/scripted_programmer.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <vector>

// Rows name only the fields they set; the empty lists and maps are left out.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace haldrix {
namespace {

using Strings = std::vector<std::string>;
using testing::RecordingView;
using testing::ScriptedProgrammer;

// Selects the member function that a table row runs, so that all four operations share one set of
// checks.
enum class Op { Detect, Write, Erase, Reset };

// A std::string copy, because the rows list their boxes as strings and a string_view does not
// convert to one implicitly.
const std::string kCommError(kTargetCommunicationError);

// One scripted run and everything it should leave behind. The fields up to modeBefore, apart from
// the name, are the input; the rest is expected. A row that leaves out fail, boxes or sleeps gets
// an empty container, which for the last two is itself an expectation: no box shown, no wait made.
struct Row {
    const char* name;
    Op op;
    // Keyed by the entry point's bare name, so a failing "Reset" is recorded in calls as "Reset 1"
    // all the same. Entry points not named here succeed.
    std::map<std::string, ProgrammerStatus> fail;
    std::uint32_t chipId;
    std::uint16_t flashCrc; // the write reports 0x1234
    ResetMode modeBefore;
    Strings calls;
    Strings boxes;
    bool openAfter;
    ResetMode modeAfter;
    // The waits in milliseconds, in the order they were asked for.
    std::vector<int> sleeps;
    // "Device" is expected wherever no chip was identified, which includes every Reset, since
    // Reset does not read the identity. Only Detect replaces it with "No Device Connected" when
    // the programmer does not open.
    const char* labelAfter;
    OperationOutcome outcome;
};

// GoogleTest finds this operator and prints a failing row by its name instead of dumping its
// bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name;
}

// Bits 24-27, 20-23 and 16-19 hold 9, 0, 0 and the low half holds 2, which decodes to "FT900
// rev: 2", the text in kChip.
constexpr std::uint32_t kFt900 = 0x09000002;
// Decodes to "FT930": a valid answer from a chip whose name lacks "90", so it is refused without a
// box.
constexpr std::uint32_t kFt930 = 0x09300001;
constexpr auto HW = ResetMode::Hardware;
constexpr auto SW = ResetMode::Software;
const char* const kChip = "FT900   rev: 2";
// Also the expected order when the load, the reset or the CRC read fails: once the progress
// callback is registered, a write runs through to CloseProg whatever its steps report.
const Strings kWriteCalls = {
    "OpenProg",    "GetChipID", "SetLoadProgressClbk", "LoadBinArray 262144 null 0", "Reset 1",
    "GetFlashCRC", "CloseProg"};

class OperationTable : public ::testing::TestWithParam<Row> {};

// Runs one row on fresh objects, so the connection starts closed and each expected call list
// begins with OpenProg. The checks then compare the programmer's calls, the view's record and the
// result.
TEST_P(OperationTable, Runs) {
    const Row& row = GetParam();
    ScriptedProgrammer fake;
    fake.fail = row.fail;
    fake.chipId = row.chipId;
    fake.flashCrc = row.flashCrc;
    RecordingView view;
    // The view holds the chosen mode, and the operation may change it: a row that starts with
    // Hardware and ends with Software shows that SoftwareResetChosen reached the view.
    view.mode = row.modeBefore;
    // The content does not matter here, because the CRCs that get compared are scripted and not
    // computed from these bytes.
    CodeImage image{};
    ProgrammingOperations ops(fake, view, image);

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
    // Compares the order as well as the texts: a failed CRC read must show its own error before
    // "Verify failed".
    EXPECT_EQ(view.errors, row.boxes);
    EXPECT_EQ(ops.ProgrammerOpen(), row.openAfter);
    EXPECT_EQ(view.mode, row.modeAfter);
    // The order tells the operations apart. A write waits 100 after its reset and then 10 before
    // the CRC read; an erase waits 10 first and then 100 after the reset.
    EXPECT_EQ(view.sleeps, row.sleeps);
    EXPECT_EQ(view.label, row.labelAfter);
    EXPECT_EQ(result.outcome, row.outcome);
    // Controls: one busy set, one idle set, idle at the end.
    EXPECT_EQ(view.disables, 1);
    // Exactly one enable also rules out an operation that ends twice, which the final idle state
    // alone would not show.
    EXPECT_EQ(view.enables, 1);
    EXPECT_FALSE(view.busy);
    // The end event tells the result. (The label's colour is the window's: ui/tests.)
    EXPECT_EQ(view.outcomes, std::vector<OperationOutcome>{result.outcome});
}

// A failed step outranks a CRC difference: WriteFails shows "Verify failed" yet ends as Failed,
// while CrcMismatch, with 0x1235 against 0x1234 and no failed step, ends as VerifyFailed. A
// hardware reset falls back to software only on 0xE00; on status 4 it fails and the mode stays
// Hardware. The fallback makes two reset calls but expects a single wait of 100. CloseFails
// expects openAfter false, so a failed close does not leave the connection marked as open.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, OperationTable,
    ::testing::Values(
        // Complete operations.
        Row{.name = "DetectOk",
            .op = Op::Detect,
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg", "GetChipID", "CloseProg"},
            .openAfter = false,
            .modeAfter = SW,
            .labelAfter = kChip,
            .outcome = OperationOutcome::Success},
        Row{.name = "WriteOk",
            .op = Op::Write,
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = kWriteCalls,
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {100, 10},
            .labelAfter = kChip,
            .outcome = OperationOutcome::Success},
        Row{.name = "WriteWithHardwareSelectedResetsBySoftware",
            .op = Op::Write,
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = HW,
            .calls = kWriteCalls,
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {100, 10},
            .labelAfter = kChip,
            .outcome = OperationOutcome::Success},
        Row{.name = "EraseOk",
            .op = Op::Erase,
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = HW,
            .calls = {"OpenProg", "GetChipID", "EraseChip", "Reset 1", "CloseProg"},
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {10, 100},
            .labelAfter = kChip,
            .outcome = OperationOutcome::Success},
        Row{.name = "ResetSoftware",
            .op = Op::Reset,
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg", "Reset 1", "CloseProg"},
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {100},
            .labelAfter = "Device",
            .outcome = OperationOutcome::Success},
        Row{.name = "ResetHardware",
            .op = Op::Reset,
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = HW,
            .calls = {"OpenProg", "HWReset", "CloseProg"},
            .openAfter = false,
            .modeAfter = HW,
            .sleeps = {100},
            .labelAfter = "Device",
            .outcome = OperationOutcome::Success},
        // Opening fails.
        Row{.name = "DetectNoProgrammer",
            .op = Op::Detect,
            .fail = {{"OpenProg", 2}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg"},
            .boxes = {"FT_DEVICE_NOT_FOUND"},
            .openAfter = false,
            .modeAfter = SW,
            .labelAfter = "No Device Connected",
            .outcome = OperationOutcome::NoProgrammer},
        Row{.name = "WriteNoProgrammer",
            .op = Op::Write,
            .fail = {{"OpenProg", 2}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg"},
            .boxes = {"FT_DEVICE_NOT_FOUND"},
            .openAfter = false,
            .modeAfter = SW,
            .labelAfter = "Device",
            .outcome = OperationOutcome::NoProgrammer},
        Row{.name = "ResetNoProgrammer",
            .op = Op::Reset,
            .fail = {{"OpenProg", 0xC00}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = HW,
            .calls = {"OpenProg"},
            .boxes = {"PROG_NOT_FOUND"},
            .openAfter = false,
            .modeAfter = HW,
            .labelAfter = "Device",
            .outcome = OperationOutcome::NoProgrammer},
        // Identity check fails: Write and Erase keep the connection, Detect closes it.
        Row{.name = "WriteChipReadFails",
            .op = Op::Write,
            .fail = {{"GetChipID", 4}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg", "GetChipID"},
            .boxes = {"FT_IO_ERROR"},
            .openAfter = true,
            .modeAfter = SW,
            .labelAfter = "Device",
            .outcome = OperationOutcome::NoChip},
        Row{.name = "EraseNoChip",
            .op = Op::Erase,
            .chipId = 0,
            .flashCrc = 0x1234,
            .modeBefore = HW,
            .calls = {"OpenProg", "GetChipID"},
            .boxes = {"Other Error"},
            .openAfter = true,
            .modeAfter = HW,
            .labelAfter = "Device",
            .outcome = OperationOutcome::NoChip},
        Row{.name = "WriteChipLacks90",
            .op = Op::Write,
            .chipId = kFt930,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg", "GetChipID"},
            .openAfter = true,
            .modeAfter = SW,
            .labelAfter = "Device",
            .outcome = OperationOutcome::NoChip},
        Row{.name = "DetectChipLacks90",
            .op = Op::Detect,
            .chipId = kFt930,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg", "GetChipID", "CloseProg"},
            .openAfter = false,
            .modeAfter = SW,
            .labelAfter = "Device",
            .outcome = OperationOutcome::NoChip},
        Row{.name = "DetectChipReadFails",
            .op = Op::Detect,
            .fail = {{"GetChipID", 0x800}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg", "GetChipID", "CloseProg"},
            .boxes = {"TIMEOUT_ERROR"},
            .openAfter = false,
            .modeAfter = SW,
            .labelAfter = "Device",
            .outcome = OperationOutcome::NoChip},
        // Progress registration fails: nothing written, connection kept.
        Row{.name = "WriteCallbackRefused",
            .op = Op::Write,
            .fail = {{"SetLoadProgressClbk", 0x500}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg", "GetChipID", "SetLoadProgressClbk"},
            .boxes = {"WRITE_FUNC_NOT_ASSIGNED"},
            .openAfter = true,
            .modeAfter = SW,
            .labelAfter = kChip,
            .outcome = OperationOutcome::Failed},
        // The write goes on after a failed write or CRC read; the comparison runs on what is there.
        Row{.name = "WriteFails",
            .op = Op::Write,
            .fail = {{"LoadBinArray", 10}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = kWriteCalls,
            .boxes = {"FT_FAILED_TO_WRITE_DEVICE", "Verify failed"},
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {100, 10},
            .labelAfter = kChip,
            .outcome = OperationOutcome::Failed},
        Row{.name = "CrcReadFails",
            .op = Op::Write,
            .fail = {{"GetFlashCRC", 4}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = kWriteCalls,
            .boxes = {"FT_IO_ERROR", "Verify failed"},
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {100, 10},
            .labelAfter = kChip,
            .outcome = OperationOutcome::Failed},
        Row{.name = "CrcMismatch",
            .op = Op::Write,
            .chipId = kFt900,
            .flashCrc = 0x1235,
            .modeBefore = SW,
            .calls = kWriteCalls,
            .boxes = {"Verify failed"},
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {100, 10},
            .labelAfter = kChip,
            .outcome = OperationOutcome::VerifyFailed},
        // Erase fails: no reset, connection kept.
        Row{.name = "EraseFails",
            .op = Op::Erase,
            .fail = {{"EraseChip", 0x800}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg", "GetChipID", "EraseChip"},
            .boxes = {"TIMEOUT_ERROR"},
            .openAfter = true,
            .modeAfter = SW,
            .labelAfter = kChip,
            .outcome = OperationOutcome::Failed},
        // Resets.
        Row{.name = "NeitherResetModeSelected",
            .op = Op::Reset,
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = ResetMode::None,
            .calls = {"OpenProg", "CloseProg"},
            .boxes = {"Error reseting target!"},
            .openAfter = false,
            .modeAfter = ResetMode::None,
            .labelAfter = "Device",
            .outcome = OperationOutcome::Failed},
        Row{.name = "SoftwareResetFails",
            .op = Op::Reset,
            .fail = {{"Reset", 4}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg", "Reset 1", "CloseProg"},
            .boxes = {kCommError},
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {100},
            .labelAfter = "Device",
            .outcome = OperationOutcome::Failed},
        Row{.name = "HardwareResetUnsupportedFallsBack",
            .op = Op::Reset,
            .fail = {{"HWReset", 0xE00}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = HW,
            .calls = {"OpenProg", "HWReset", "Reset 1", "CloseProg"},
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {100},
            .labelAfter = "Device",
            .outcome = OperationOutcome::Success},
        Row{.name = "HardwareFallbackFails",
            .op = Op::Reset,
            .fail = {{"HWReset", 0xE00}, {"Reset", 0x800}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = HW,
            .calls = {"OpenProg", "HWReset", "Reset 1", "CloseProg"},
            .boxes = {kCommError},
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {100},
            .labelAfter = "Device",
            .outcome = OperationOutcome::Failed},
        Row{.name = "HardwareResetFails",
            .op = Op::Reset,
            .fail = {{"HWReset", 4}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = HW,
            .calls = {"OpenProg", "HWReset", "CloseProg"},
            .boxes = {kCommError},
            .openAfter = false,
            .modeAfter = HW,
            .sleeps = {100},
            .labelAfter = "Device",
            .outcome = OperationOutcome::Failed},
        Row{.name = "WriteResetFailsStillVerifies",
            .op = Op::Write,
            .fail = {{"Reset", 4}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = kWriteCalls,
            .boxes = {kCommError},
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {100, 10},
            .labelAfter = kChip,
            .outcome = OperationOutcome::Failed},
        // Closing fails: the flag is cleared all the same.
        Row{.name = "CloseFails",
            .op = Op::Erase,
            .fail = {{"CloseProg", 3}},
            .chipId = kFt900,
            .flashCrc = 0x1234,
            .modeBefore = SW,
            .calls = {"OpenProg", "GetChipID", "EraseChip", "Reset 1", "CloseProg"},
            .boxes = {"FT_DEVICE_NOT_OPENED"},
            .openAfter = false,
            .modeAfter = SW,
            .sleeps = {10, 100},
            .labelAfter = kChip,
            .outcome = OperationOutcome::Failed}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// Pins the unusual order of the two control characters, line feed first. The table rows compare
// against kCommError itself and would not notice a change in the text.
TEST(ProgrammingOperations, TargetCommunicationErrorIsLineFeedThenCarriageReturn) {
    EXPECT_EQ(kCommError, "Target communication error!\n\rCheck connection and try again.");
}

// An early stop leaves the connection open; every next operation skips the opening and
// closes the connection when it completes.
TEST(ProgrammingOperations, EarlyStopKeepsConnectionForTheNextOperation) {
    // Each operation gets its own fake, view and operations object, so the open connection can
    // only come from the early stop made in the same pass.
    for (Op next : {Op::Detect, Op::Write, Op::Erase, Op::Reset}) {
        ScriptedProgrammer fake;
        RecordingView view;
        CodeImage image{};
        ProgrammingOperations ops(fake, view, image);
        // Decodes to "FT930", so the Write below stops at the identity check and leaves the
        // programmer open.
        fake.chipId = kFt930;
        ops.Write();
        // The premise of the test: if the connection were closed here, the next operation would
        // rightly open it and the checks below would mean nothing.
        ASSERT_TRUE(ops.ProgrammerOpen());
        // A supported chip from here on, so that the next operation gets past the identity check
        // and runs to its close.
        fake.chipId = kFt900;
        // Drops the OpenProg of the first Write, so that front() below is the first call of the
        // next operation.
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
        // Must stop the test on an empty list, because front() and back() are undefined on an
        // empty vector.
        ASSERT_FALSE(fake.calls.empty());
        EXPECT_NE(fake.calls.front(), "OpenProg");
        EXPECT_EQ(fake.calls.back(), "CloseProg");
        EXPECT_FALSE(ops.ProgrammerOpen());
        // Two operations have used this view, so the counts are compared with each other instead
        // of with 1.
        EXPECT_EQ(view.disables, view.enables);
    }
}

// Follows one write with the boot file switched on: the image pointer handed to the library, the
// arguments of the load, the gauge's range and the positions shown.
TEST(ProgrammingOperations, WriteSendsTheWholeImageAndShowsProgressDuringTheWrite) {
    ScriptedProgrammer fake;
    // The positions that the fake reports while the load runs. The last one is the full image
    // size, 262144.
    fake.progress = {0, 4096, 131072, 262144};
    RecordingView view;
    CodeImage image{};
    ProgrammingOperations ops(fake, view, image);
    // Switches the third argument of the load from a null name to "forthboot.bin"; the tables
    // above run with the default, which is off.
    ops.SetIncludeBootFile(true);
    ops.Write();
    // Compares addresses: the operation passes the caller's own buffer to the library and makes no
    // copy.
    EXPECT_EQ(fake.writtenImage, image.data());
    // Index 3 is the load, after OpenProg, GetChipID and SetLoadProgressClbk. The checked at()
    // throws when the write stopped earlier, where operator[] would be undefined.
    EXPECT_EQ(fake.calls.at(3), "LoadBinArray 262144 forthboot.bin 0");
    // The range equals kFlashSize, 0x40000, so the library's byte positions go to the gauge
    // without scaling.
    EXPECT_EQ(view.gaugeMax, 262144);
    // 0 before the write, the library's positions while it runs, 0 after.
    EXPECT_EQ(view.gauge, (std::vector<std::int32_t>{0, 0, 4096, 131072, 262144, 0}));
}

// The counterpart of the CrcReadFails row. There the write reports 0x1234, which differs from the
// 0 left by the failed read, and "Verify failed" follows the read error. Here both sides are 0, so
// the comparison finds no difference and only the read's own error is shown.
TEST(ProgrammingOperations, CrcReadThatStoresNothingComparesAgainstZero) {
    ScriptedProgrammer fake;
    fake.fail["GetFlashCRC"] = 4;
    // Sets the CRC that the write reports for the image, in place of the 0x1234 that the other
    // tests rely on.
    fake.imageCrc = 0;
    RecordingView view;
    CodeImage image{};
    ProgrammingOperations ops(fake, view, image);
    ops.Write();
    EXPECT_EQ(view.errors, Strings{"FT_IO_ERROR"}); // no "Verify failed"
}

} // namespace
} // namespace haldrix
