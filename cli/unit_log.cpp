// CSV formatting of the per-unit record and its durable append.
#include "cli/unit_log.h"

#include "platform/durable_append.h"

#include <cstdio>

namespace haldrix::cli {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string Iso8601Utc(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{floor<milliseconds>(when - day)};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lld.%03lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()), static_cast<long long>(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count()));
    return text;
}

std::string CsvHeader() {
    return "time,file,image_sha256,chip,serial,crc,result,duration_s,error\r\n";
}

std::string CsvLine(const UnitReport& report, std::chrono::system_clock::time_point when) {
    char crc[16] = "";
    if (report.crc) {
        std::snprintf(crc, sizeof crc, "0x%04X", *report.crc);
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", report.seconds);
    std::string error;
    for (const char c : report.error) {
        if (c != '\r') {
            error.push_back(c == '\n' ? ' ' : c);
        }
    }
    std::string line = Iso8601Utc(when);
    for (const std::string& field : {report.file, report.imageSha256, ChipName(report.chipIdentity),
                                     report.serial ? std::to_string(*report.serial) : std::string(),
                                     std::string(crc), report.result, std::string(seconds), error}) {
        line += ",";
        line += CsvField(field);
    }
    line += "\r\n";
    return line;
}

Status AppendUnitRecord(const std::string& path, const UnitReport& report,
                        std::chrono::system_clock::time_point when) {
    const Status written = platform::AppendDurably(path, CsvHeader(), CsvLine(report, when));
    if (!written.ok()) {
        return Fail(path + ": " + written.error().message);
    }
    return {};
}

} // namespace haldrix::cli
