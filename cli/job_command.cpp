// haldrix-cli job create|list|close --db ...: the line's job in the production records, the
// image every unit of it gets (its SHA-256 and the image itself), its serial plan, who made
// it and when. A write on records with an open job writes only that image, with that plan.
#include "checksums/sha256.h"
#include "cli/device_commands.h"
#include "cli/firmware_file.h"
#include "platform/process_identity.h"
#include "production/serial_numbers.h"
#include "records/production_records.h"

#include <cstdlib>
#include <filesystem>

namespace haldrix::cli {
namespace {

int Refuse(const OutputOptions& output, const std::string& text, int status) {
    std::fputs(ErrorLines(EscapeControls(text)).c_str(), stderr);
    output.PrintOutcome(status == ExitUsageError ? "usage error" : "records failed", status, text);
    return status;
}

// "ana@bench-1"
std::string Maker() {
    const char* user = std::getenv("USER");
    if (user == nullptr || *user == '\0') {
        user = std::getenv("USERNAME");
    }
    return std::string(user != nullptr && *user != '\0' ? user : "?") + "@" + platform::HostName();
}

std::string HexOf(const CodeImage& image) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(image.size() * 2);
    for (const std::uint8_t byte : image) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

int Create(const OutputOptions& output, const JobOptions& options, records::ProductionRecords& records,
           CodeImage& image) {
    const ImageFormat format = FirmwareFormat(options.file, options.from);
    if (format == ImageFormat::None) {
        return RefuseFormat(options.file, "--from");
    }
    const FirmwareLoad loaded = LoadFirmware(options.file, format, false, image);
    if (loaded.exitStatus != ExitSuccess) {
        output.PrintOutcome("file error", loaded.exitStatus, loaded.error, {{"file", options.file}});
        return loaded.exitStatus;
    }
    std::string planText;
    if (!options.serial.empty()) {
        const auto plan = production::ParseSerialPlan(options.serial);
        if (!plan.ok()) {
            return Refuse(output, plan.error().message, ExitUsageError);
        }
        if (const Status placed = production::CheckSerialPlace(*plan, image, options.serialOverwrite);
            !placed.ok()) {
            return Refuse(output, placed.error().message, ExitUsageError);
        }
        // The records' plan: made now, or the same as the one they hold.
        const auto used = records.UsePlan(*plan);
        if (!used.ok()) {
            return Refuse(output, used.error().message, ExitFileError);
        }
        planText = records::ProductionRecords::PlanText(*plan);
    } else if (const auto held = records.HeldPlan(); !held.ok() || *held) {
        return Refuse(
            output,
            held.ok() ? "the records hold the serial plan " + records::ProductionRecords::PlanText(**held) +
                            ": the job needs it, --serial " + records::ProductionRecords::PlanText(**held)
                      : held.error().message,
            held.ok() ? ExitUsageError : ExitFileError);
    }
    records::Job job;
    job.name = options.name.empty() ? std::filesystem::path(options.file).filename().string() : options.name;
    job.file = options.file;
    job.imageSha256 = Sha256Hex(image.data(), image.size());
    job.image = HexOf(image);
    job.plan = planText;
    job.madeBy = Maker();
    job.made = records::Iso8601Utc(records::Clock::now());
    const auto made = records.CreateJob(job);
    if (!made.ok()) {
        return Refuse(output, made.error().message, ExitFileError);
    }
    std::printf("job %lld (%s): %s, SHA-256 %s, %s\n", static_cast<long long>(*made),
                EscapeControls(job.name).c_str(), EscapeControls(job.file).c_str(), job.imageSha256.c_str(),
                planText.empty() ? "no serial plan" : ("serial plan " + planText).c_str());
    return ExitSuccess;
}

int List(records::ProductionRecords& records) {
    const auto jobs = records.Jobs();
    if (!jobs.ok()) {
        std::fputs(ErrorLines(EscapeControls(jobs.error().message)).c_str(), stderr);
        return ExitFileError;
    }
    std::printf("job  name  file  sha256  plan  made_by  made  closed\n");
    for (const records::Job& job : *jobs) {
        std::printf("%lld  %s  %s  %s  %s  %s  %s  %s\n", static_cast<long long>(job.id),
                    EscapeControls(job.name).c_str(), EscapeControls(job.file).c_str(),
                    job.imageSha256.c_str(), job.plan.empty() ? "-" : job.plan.c_str(),
                    EscapeControls(job.madeBy).c_str(), job.made.c_str(),
                    job.closed.empty() ? "open" : job.closed.c_str());
    }
    return ExitSuccess;
}

int Close(const OutputOptions& output, records::ProductionRecords& records) {
    const auto open = records.OpenJob(false);
    if (!open.ok()) {
        return Refuse(output, open.error().message, ExitFileError);
    }
    if (!*open) {
        return Refuse(output, "the records hold no open job", ExitUsageError);
    }
    if (const Status closed = records.CloseJob((*open)->id, records::Iso8601Utc(records::Clock::now()));
        !closed.ok()) {
        return Refuse(output, closed.error().message, ExitFileError);
    }
    std::printf("job %lld (%s) closed: it takes no more units\n", static_cast<long long>((*open)->id),
                EscapeControls((*open)->name).c_str());
    return ExitSuccess;
}

} // namespace

int JobCommand(const OutputOptions& output, const JobOptions& options, CodeImage& image) {
    if (options.action == "create" && options.file.empty()) {
        return Refuse(output, "job create needs --file FILE: the image every unit of the job gets",
                      ExitUsageError);
    }
    auto opened = records::ProductionRecords::Open(options.db, options.action != "list", {options.dbGroup});
    if (!opened.ok()) {
        return Refuse(output, "the records cannot be opened: " + opened.error().message, ExitFileError);
    }
    records::ProductionRecords& records = **opened;
    if (options.action == "create") {
        return Create(output, options, records, image);
    }
    if (options.action == "close") {
        return Close(output, records);
    }
    return List(records);
}

} // namespace haldrix::cli
