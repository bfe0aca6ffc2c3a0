// haldrix-cli job create|list|close --db ...: the line's job in the production records, the
// image every unit of it gets (its SHA-256 and the image itself), its serial plan, who made
// it and when. A write on records with an open job writes only that image, with that plan.
#include "checksums/sha256.h"
#include "cli/device_commands.h"
#include "cli/firmware_file.h"
#include "platform/process_identity.h"
#include "production/serial_choice.h"
#include "records/production_records.h"

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace haldrix::cli {
namespace {

// The text goes to standard error with its control characters escaped and to PrintOutcome as it
// is. The result word follows from the status: ExitUsageError gives "usage error", every other
// status "records failed". The status comes back unchanged, so a caller can return the call
// itself.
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
    // USER wins, USERNAME stands in when USER is unset or empty, and "?" when neither holds a
    // name, so the part before the @ is never blank.
    return std::string(user != nullptr && *user != '\0' ? user : "?") + "@" + platform::HostName();
}

// One job as a --json object: its fields (the image left out) and what the command did.
std::string JobJson(const records::Job& job, const char* result) {
    nlohmann::json object;
    object["command"] = "job";
    object["job"] = job.id;
    object["name"] = job.name;
    object["file"] = job.file;
    object["image_sha256"] = job.imageSha256;
    // A job without a serial plan has an empty string here and shows as null; closed below works
    // the same way, so null there means the job is still open.
    object["plan"] = job.plan.empty() ? nlohmann::json(nullptr) : nlohmann::json(job.plan);
    object["made_by"] = job.madeBy;
    object["made"] = job.made;
    object["closed"] = job.closed.empty() ? nlohmann::json(nullptr) : nlohmann::json(job.closed);
    object["result"] = result;
    object["exit_status"] = ExitSuccess;
    // File and job names may hold bytes that are not UTF-8. The default error handler would throw
    // on them; replace puts U+FFFD in their place. The indent of -1 keeps the object on one line.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int PutJson(const std::string& line) {
    // The flush is part of the check: fputs may only fill the buffer, so a full disk or closed
    // pipe can show up first when the buffer is written out.
    if (std::fputs((line + "\n").c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        return ExitFileError;
    }
    return ExitSuccess;
}

// Two lowercase digits per byte, high half first: 0x3A gives '3' (0x3A >> 4 is 3), then 'a' (0x3A
// & 0xF is 10).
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

// The file and the serial options are checked before UseSerials and CreateJob, so a bad file or
// option leaves no plan or job behind.
int Create(const OutputOptions& output, const JobOptions& options, records::ProductionRecords& records,
           CodeImage& image) {
    const ImageFormat format = FirmwareFormat(options.file, options.from);
    if (format == ImageFormat::None) {
        return RefuseFormat(options.file, "--from");
    }
    const FirmwareLoad loaded = LoadFirmware(options.file, format, false, image);
    if (loaded.exitStatus != ExitSuccess) {
        // LoadFirmware has already printed the reason to standard error, so only the outcome is
        // reported here; Refuse would print it a second time.
        output.PrintOutcome("file error", loaded.exitStatus, loaded.error, {{"file", options.file}});
        return loaded.exitStatus;
    }
    std::string planText;
    if (options.serialOverwrite && options.serial.empty() && options.serialList.empty()) {
        return Refuse(output, "--serial-overwrite needs --serial or --serial-list", ExitUsageError);
    }
    const auto serials = production::ChooseSerials(options.serial, options.serialList, options.encoding,
                                                   image, options.serialOverwrite);
    if (!serials.ok()) {
        return Refuse(output, serials.error().message, ExitUsageError);
    }
    if (serials->Any()) {
        // The records' plan or list: made now, or the same as the one they hold.
        if (const auto used = production::UseSerials(records, *serials); !used.ok()) {
            return Refuse(output, used.error().message, ExitFileError);
        }
        // ProductionRun::Prepare compares this text with the SerialChoiceText of its own serials,
        // character for character, so both must come from the same function.
        planText = production::SerialChoiceText(*serials);
    } else if (const auto held = records.HeldPlan(); !held.ok() || *held) {
        // This branch is taken both when the plan cannot be read and when one is held; held.ok()
        // then picks the message and the status, ExitFileError or ExitUsageError. The list is
        // looked up only after the plan was read and found absent, and is judged the same way.
        return Refuse(
            output,
            held.ok() ? "the records hold the serial plan " + records::ProductionRecords::PlanText(**held) +
                            ": the job needs it, --serial " + records::ProductionRecords::PlanText(**held)
                      : held.error().message,
            held.ok() ? ExitUsageError : ExitFileError);
    } else if (const auto list = records.HeldList(); !list.ok() || *list) {
        return Refuse(output,
                      list.ok()
                          ? "the records give serials from a list (SHA-256 " + (*list)->sha256 +
                                "): the job needs it, --serial-list ADDR:FILE --encoding " + (*list)->encoding
                          : list.error().message,
                      list.ok() ? ExitUsageError : ExitFileError);
    }
    records::Job job;
    // Without a name the job takes the file's last path component: out/fw.hex becomes fw.hex.
    job.name = options.name.empty() ? std::filesystem::path(options.file).filename().string() : options.name;
    job.file = options.file;
    // The hash and the hex text come from the same buffer, before any serial is put in. A write
    // compares its own image's hash with this one.
    job.imageSha256 = Sha256Hex(image.data(), image.size());
    job.image = HexOf(image);
    job.plan = planText;
    job.madeBy = Maker();
    job.made = records::Iso8601Utc(records::Clock::now());
    const auto made = records.CreateJob(job);
    if (!made.ok()) {
        return Refuse(output, made.error().message, ExitFileError);
    }
    // The id exists only once CreateJob has succeeded; it is filled in here for JobJson.
    job.id = *made;
    if (output.json) {
        return PutJson(JobJson(job, "created"));
    }
    std::printf("job %lld (%s): %s, SHA-256 %s, %s\n", static_cast<long long>(*made),
                EscapeControls(job.name).c_str(), EscapeControls(job.file).c_str(), job.imageSha256.c_str(),
                planText.empty() ? "no serial plan" : ("serial plan " + planText).c_str());
    return ExitSuccess;
}

int List(const OutputOptions& output, records::ProductionRecords& records) {
    const auto jobs = records.Jobs();
    if (!jobs.ok()) {
        return Refuse(output, jobs.error().message, ExitFileError);
    }
    if (output.json) {
        for (const records::Job& job : *jobs) {
            // One object per line; the first line that cannot be written ends the listing with its
            // status.
            if (const int put = PutJson(JobJson(job, job.closed.empty() ? "open" : "closed"));
                put != ExitSuccess) {
                return put;
            }
        }
        return ExitSuccess;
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
    // Two levels: the result says whether the records could be read, the optional inside it
    // whether a job is open.
    if (!*open) {
        return Refuse(output, "the records hold no open job", ExitUsageError);
    }
    if (const Status closed = records.CloseJob((*open)->id, records::Iso8601Utc(records::Clock::now()));
        !closed.ok()) {
        return Refuse(output, closed.error().message, ExitFileError);
    }
    if (output.json) {
        // This copy was read before the close and has no closing time. The jobs are read again for
        // the stored row; "now" stays only if that read fails or the id is not found.
        records::Job job = **open;
        job.closed = "now";
        const auto all = records.Jobs();
        for (const records::Job& kept : all.ok() ? *all : std::vector<records::Job>{}) {
            if (kept.id == job.id) {
                job = kept;
            }
        }
        return PutJson(JobJson(job, "closed"));
    }
    std::printf("job %lld (%s) closed: it takes no more units\n", static_cast<long long>((*open)->id),
                EscapeControls((*open)->name).c_str());
    return ExitSuccess;
}

} // namespace

int JobCommand(const OutputOptions& output, const JobOptions& options, CodeImage& image) {
    // Checked before Open, so a create without a file never touches the records.
    if (options.action == "create" && options.file.empty()) {
        return Refuse(output, "job create needs --file FILE: the image every unit of the job gets",
                      ExitUsageError);
    }
    // The second argument is false for list alone, the action that only reads.
    auto opened = records::ProductionRecords::Open(options.db, options.action != "list", {options.dbGroup});
    if (!opened.ok()) {
        return Refuse(output, "the records cannot be opened: " + opened.error().message, ExitFileError);
    }
    // opened owns the records and must outlive this reference, which the action below works on.
    records::ProductionRecords& records = **opened;
    if (options.action == "create") {
        return Create(output, options, records, image);
    }
    if (options.action == "close") {
        return Close(output, records);
    }
    return List(output, records);
}

} // namespace haldrix::cli
