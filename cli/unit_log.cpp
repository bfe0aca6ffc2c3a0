// CSV formatting of the per-unit record and its durable append.
#include "cli/unit_log.h"

#include "device/target_operations.h"
#include "platform/durable_append.h"
#include "platform/file_path.h"
#include "records/production_records.h"

#include <cstdio>
#include <fstream>

namespace haldrix::cli {

namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t Utf8Length(std::string_view text) {
    // Reads text[0] without a size check, so text must not be empty; ValidUtf8 calls this only
    // after its own empty check. The cast matters where char is signed, since the range tests
    // below need 0 to 255.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 with a second byte under A0 would be an overlong form of a character that fits in two
        // bytes, so E0 80 80 is refused.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        // F4 8F BF BF is U+10FFFF, the last code point; F4 90 and up would go past it.
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this test also keeps the loop
    // below inside text.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty()) {
        // ASCII, nearly every cell, is copied a run at a time.
        std::size_t ascii = 0;
        while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) {
            ++ascii;
        }
        valid.append(text.substr(0, ascii));
        text.remove_prefix(ascii);
        if (text.empty()) {
            break;
        }
        const std::size_t length = Utf8Length(text);
        if (length == 0) {
            char code[8];
            // A lone byte 0xE9 becomes the four characters \xE9. Without the cast a signed char
            // would widen to a negative int and print as FFFFFFE9.
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(text[0]));
            valid += code;
            // Only the bad byte is consumed, so valid text right after it is kept: E2 followed by
            // "A" gives \xE2A.
            text.remove_prefix(1);
        } else {
            valid.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return valid;
}

std::string CsvField(std::string_view raw) {
    // Cleaning comes first, so the tests below see the text that will be written: a cell with an
    // invalid first byte starts with a backslash by then.
    std::string text = ValidUtf8(raw);
    // A spreadsheet would take a cell starting with one of these as a formula.
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    if (formula) {
        text.insert(0, 1, '\'');
    }
    bool quoted = formula;
    for (std::size_t i = 0; i < text.size() && !quoted; ++i) { // not find_first_of: a memchr a byte
        quoted = text[i] == ',' || text[i] == '"' || text[i] == '\r' || text[i] == '\n';
    }
    if (!quoted) {
        return text;
    }
    std::string cell = "\"";
    // A quote inside the cell is doubled: 5" disc becomes "5"" disc".
    for (const char c : text) {
        if (c == '"') {
            cell.push_back('"');
        }
        cell.push_back(c);
    }
    cell.push_back('"');
    return cell;
}

namespace {

constexpr std::string_view kUntracedHeader = "time,file,image_sha256,chip,serial,crc,result,duration_s,error";

} // namespace

std::string CsvHeader() {
    return std::string(kUntracedHeader) + ",operator,work_order,lot,board_id\r\n";
}

bool HasUntracedHeader(const std::string& path) {
    std::ifstream file(platform::FileSystemPath(path), std::ios::binary);
    std::string first;
    // The file is opened in binary, so getline can leave the CR of a CR LF ending in place; hence
    // the two comparisons. A missing or empty file gives false.
    return file && std::getline(file, first) &&
           (first == kUntracedHeader || first == std::string(kUntracedHeader) + "\r");
}

std::string CsvLine(const UnitReport& report, std::chrono::system_clock::time_point when, bool traced) {
    const std::string crc = report.crc ? CrcText(*report.crc) : std::string();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", report.seconds);
    std::string error;
    // A CR LF in the error becomes one space, which keeps the unit on one physical line.
    for (const char c : report.error) {
        if (c != '\r') {
            error.push_back(c == '\n' ? ' ' : c);
        }
    }
    std::string line = records::Iso8601Utc(when);
    // The order has to follow kUntracedHeader, whose first column, time, is already in line. A
    // missing CRC still adds its empty cell, so later cells stay under their headings.
    for (const std::string& field : {report.file, report.imageSha256, ChipName(report.chipIdentity),
                                     report.serial ? std::to_string(*report.serial) : report.serialValue, crc,
                                     report.result, std::string(seconds), error}) {
        line += ",";
        line += CsvField(field);
    }
    if (traced) {
        for (const std::string* field :
             {&report.operatorName, &report.workOrder, &report.lot, &report.boardId}) {
            line += ",";
            line += CsvField(*field);
        }
    }
    line += "\r\n";
    return line;
}

Status AppendUnitRecord(const std::string& path, const UnitReport& report,
                        std::chrono::system_clock::time_point when) {
    // Leaves traced at its default, so the line has all the columns of CsvHeader.
    return AppendUnitLine(path, CsvLine(report, when), {});
}

Status AppendUnitLine(const std::string& path, const std::string& line,
                      const platform::RecordsAccess& access) {
    // A refusal returns before this function creates or appends anything.
    if (Status owned = platform::CheckRecordsFile(path, access); !owned.ok()) {
        return owned;
    }
    if (const Result<bool> made = platform::CreateRecordsFile(path, access); !made.ok()) {
        return made.error();
    }
    const Status written = platform::AppendDurably(path, CsvHeader(), line);
    if (!written.ok()) {
        return Fail(path + ": " + written.error().message);
    }
    return {};
}

} // namespace haldrix::cli
