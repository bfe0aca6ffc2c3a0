// The texts about operations: result lines of every operation and outcome, durations, the
// progress of a write, the status while one runs, the end-program question and the advice
// that error boxes add.
#include "ui/operation_report.h"

#include <gtest/gtest.h>
#include <string>

namespace haldrix::ui {
namespace {

// Pins the exact wording of the operation texts by filling reports and states by hand and
// comparing the strings that come back; no device takes part. The helper sets the fields the
// result rows share, and a test adds just what its row needs, such as a CRC, a first error or a
// reset mode. The running text and the end-program question read one state that is changed step by
// step, so their expectations depend on the order of the assignments.
OperationReport Report(OperationKind kind, OperationOutcome outcome, double seconds) {
    OperationReport report;
    report.kind = kind;
    report.result.outcome = outcome;
    // The Detect row shows this identity as FT900 rev 2. The other rows carry it too, even the one
    // where no chip answered, but their texts leave it out.
    report.result.chipIdentity = 0x09000002;
    report.written = "fw.hex";
    report.seconds = seconds;
    return report;
}

TEST(OperationReportTest, ResultLines) {
    OperationReport wrote = Report(OperationKind::Write, OperationOutcome::Success, 2.31);
    wrote.crc = 0x3A7C;
    OperationReport verify = Report(OperationKind::Write, OperationOutcome::VerifyFailed, 2.3);
    verify.firstError = "Verify failed";
    OperationReport noProgrammer = Report(OperationKind::Erase, OperationOutcome::NoProgrammer, 0.12);
    // The result line takes just the part before the line break, so the advice must not appear in
    // the row for this report.
    noProgrammer.firstError = "FT_DEVICE_NOT_FOUND\nNo programmer found: connect it and try again";
    OperationReport hardware = Report(OperationKind::Reset, OperationOutcome::Success, 0.1);
    hardware.resetMode = ResetMode::Hardware;
    // No row sets a byte count, yet the write rows expect 262144. The plain Reset row relies on
    // software being the mode of a fresh report.
    const std::pair<OperationReport, std::string> rows[] = {
        {wrote, "Wrote fw.hex (262144 bytes), CRC 0x3A7C verified, 2.3 s"},
        {verify, "Write of fw.hex (262144 bytes) failed: Verify failed, 2.3 s"},
        {Report(OperationKind::Write, OperationOutcome::NoChip, 0.5),
         "Write of fw.hex (262144 bytes) failed: no FT90x chip answered, 0.5 s"},
        {Report(OperationKind::Erase, OperationOutcome::Success, 0.14), "Erased, 0.1 s"},
        {noProgrammer, "Erase failed: FT_DEVICE_NOT_FOUND, 0.1 s"},
        {Report(OperationKind::Detect, OperationOutcome::Success, 0.05), "Detected FT900 rev 2, 0.1 s"},
        {Report(OperationKind::Reset, OperationOutcome::Success, 0.1), "Reset by software, 0.1 s"},
        {hardware, "Reset by hardware, 0.1 s"},
        {Report(OperationKind::Reset, OperationOutcome::Failed, 75), "Reset failed, 1 min 15 s"},
    };
    for (const auto& [report, expected] : rows) {
        EXPECT_EQ(ResultText(report), expected);
    }
    EXPECT_EQ(WrittenName({}), "the empty buffer");
    EXPECT_EQ(WrittenName({BufferContent::File, "/x/fw.bin", {}}), "fw.bin");
}

TEST(OperationReportTest, DurationsAndProgress) {
    // Short times keep one decimal and longer ones drop it. Minutes run on past 60 without an
    // hours unit: 3725 s is 62 * 60 + 5.
    EXPECT_EQ(DurationText(0.04), "0.0 s");
    EXPECT_EQ(DurationText(9.94), "9.9 s");
    EXPECT_EQ(DurationText(12.4), "12 s");
    EXPECT_EQ(DurationText(3725), "62 min 5 s");
    EXPECT_EQ(ProgressText(0, 262144, 0.0), "0 %");
    EXPECT_EQ(ProgressText(65536, 262144, 0.1), "25 %"); // too early for a speed
    EXPECT_EQ(ProgressText(131072, 262144, 1.0), "50 %, 128 KiB/s, 1.0 s left");
    EXPECT_EQ(ProgressText(65536, 262144, 16.0), "25 %, 4 KiB/s, 48 s left");
    // The percentage is cut, not rounded: 2048 of 262144 is 0.78 %. The 260096 bytes left at 1024
    // per second take 254 s, which is 4 min 14 s.
    EXPECT_EQ(ProgressText(2048, 262144, 2.0), "0 %, 1 KiB/s, 4 min 14 s left");
    EXPECT_EQ(ProgressText(262144, 262144, 2.0), "100 %, 128 KiB/s");
}

TEST(OperationReportTest, RunningTextAndTheEndProgramQuestion) {
    RunningState state;
    state.kind = OperationKind::Erase;
    state.seconds = 3.0;
    EXPECT_EQ(RunningText(state), "Erasing, 3.0 s");
    state.kind = OperationKind::Write;
    state.written = "fw.hex";
    state.progress = "50 %, 128 KiB/s, 1.0 s left";
    state.closePending = true;
    EXPECT_EQ(RunningText(state),
              "Writing fw.hex: 50 %, 128 KiB/s, 1.0 s left. The window closes when it ends.");
    // The silence clause was absent above, while this field had its initial value. The 70 s of run
    // time show up only in the question, as 1 min 10 s.
    state.quietSeconds = 65;
    state.seconds = 70;
    EXPECT_EQ(RunningText(state),
              "Writing fw.hex: 50 %, 128 KiB/s, 1.0 s left; no answer from the programmer library "
              "for 1 min 5 s. The window closes when it ends.");
    const std::string question = EndProgramQuestion(state);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The checks after it accept their fragment anywhere.
    EXPECT_EQ(question.rfind("Write of fw.hex has been running for 1 min 10 s (50 %", 0), 0U) << question;
    EXPECT_NE(question.find("has not answered for 1 min 5 s"), std::string::npos);
    EXPECT_NE(question.find("cannot be cancelled"), std::string::npos);
    EXPECT_NE(question.find("half written"), std::string::npos);
}

TEST(OperationReportTest, ErrorBoxesSayWhatToDo) {
    EXPECT_EQ(ErrorBoxText("FT_DEVICE_NOT_FOUND"),
              "FT_DEVICE_NOT_FOUND\nNo programmer found: connect it and try again");
    EXPECT_EQ(ErrorBoxText("Verify failed"),
              "Verify failed\nThe flash does not hold the image: erase the chip and write again");
    EXPECT_EQ(ErrorBoxText("TIMEOUT_ERROR").rfind("TIMEOUT_ERROR\nThe target did not answer", 0), 0U);
    // A text that already says what to do stays as it is.
    EXPECT_EQ(ErrorBoxText("Target communication error!\n\rCheck connection and try again."),
              "Target communication error!\n\rCheck connection and try again.");
}

} // namespace
} // namespace haldrix::ui
