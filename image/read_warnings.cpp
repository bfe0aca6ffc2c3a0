// What the user is told about a read: the warnings of a good read and the failure of a
// read that stored nothing.
#include "image/image_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace haldrix {
namespace {

// value as "0x" and uppercase hexadecimal digits, at least minDigits of them.
std::string Hex(std::uint64_t value, std::size_t minDigits) {
    // A 64-bit value needs at most 16 digits, so std::to_chars has room and its error code can go
    // unread. It writes no NUL, hence the range from digits to end.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    std::string text(digits, end);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
    // Pads but does not cut: with minDigits 5, 0x20 becomes "0x00020", while 0xFFFFFFF0 keeps its
    // eight digits.
    if (text.size() < minDigits) {
        text.insert(0, minDigits - text.size(), '0');
    }
    return "0x" + text;
}

// An address as "0x40000": at least five digits, as many as the 256 KiB need.
std::string Address(std::uint64_t address) {
    return Hex(address, 5);
}

std::string TypeText(unsigned type) {
    char text[8];
    // A type below 0x10 keeps its leading zero, as in the record itself: 6 gives "06".
    std::snprintf(text, sizeof text, "%02X", type);
    return text;
}

std::string Count(std::uint64_t n, const char* one, const char* many) {
    // An n of 0 would take the plural; the callers here skip that case before calling.
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "line 7" for the one record of a kind, "the first on line 7" for several.
std::string Where(std::uint64_t count, std::uint64_t line) {
    return (count == 1 ? "line " : "the first on line ") + std::to_string(line);
}

// "; 2 more such records" after the first of count records, nothing for one.
std::string MoreSuch(std::uint64_t count) {
    if (count < 2) {
        return {};
    }
    return "; " + std::to_string(count - 1) + " more such " + (count == 2 ? "record" : "records");
}

} // namespace

std::string CrossingNote(const HexNotes& notes) {
    if (notes.crossingRecords == 0) {
        return {};
    }
    return "the record on line " + std::to_string(notes.firstCrossingLine) + " at " +
           Address(notes.firstCrossingAddress) + " crosses the end of the 256 KiB program memory (" +
           std::to_string(notes.firstCrossingOutside) + " of its " + std::to_string(notes.firstCrossingSize) +
           (notes.firstCrossingOutside == 1 ? " bytes lies" : " bytes lie") +
           " outside) and was ignored whole" + MoreSuch(notes.crossingRecords);
}

std::string_view FileNameOf(std::string_view path) {
    const auto separator = path.find_last_of("/\\");
    // The view points into path's own characters, so it lives no longer than they do. A path that
    // ends in a separator gives an empty name, which NoDataMessage leaves out.
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string NoDataMessage(std::string_view fileName, std::optional<std::uint64_t> lowestAddress,
                          DataKind kind) {
    std::string message = "No data for the 256 KiB program memory";
    if (!fileName.empty()) {
        message += " in " + std::string(fileName);
    }
    if (kind == DataKind::RawImage) {
        return message + " (the file is empty)";
    }
    if (!lowestAddress) {
        return message + (kind == DataKind::ElfSegments ? " (no loadable segments)" : " (no data records)");
    }
    return message + " (lowest address " + Hex(*lowestAddress, 8) + ")";
}

std::string DroppedBytesWarning(const ReadResult& result) {
    if (result.droppedBytes == 0) {
        return {};
    }
    return Count(result.droppedBytes, "byte", "bytes") + " outside the 256 KiB program memory " +
           (result.droppedBytes == 1 ? "was" : "were") + " ignored (lowest address " +
           Address(result.lowestDroppedAddress) + ")";
}

std::vector<std::string> ReadWarnings(const ReadResult& result) {
    std::vector<std::string> warnings;
    if (!result.ok()) {
        return warnings;
    }
    const HexNotes& notes = result.notes;
    if (notes.endRecordMissing) {
        warnings.emplace_back("No end-of-file record: the file may be cut short");
    }
    if (notes.recordsAfterEnd != 0) {
        warnings.push_back(Count(notes.recordsAfterEnd, "record follows", "records follow") +
                           " the end-of-file record and " + (notes.recordsAfterEnd == 1 ? "was" : "were") +
                           " applied (" + Where(notes.recordsAfterEnd, notes.firstLineAfterEnd) + ")");
    }
    if (notes.unknownRecords != 0) {
        warnings.push_back(Count(notes.unknownRecords, "record", "records") + " of unknown type " +
                           (notes.unknownRecords == 1 ? "was" : "were") + " ignored (" +
                           Where(notes.unknownRecords, notes.firstUnknownLine) + ", type " +
                           TypeText(notes.firstUnknownType) + ")");
    }
    if (notes.oddAddressRecords != 0) {
        warnings.push_back("The address record on line " + std::to_string(notes.firstOddAddressLine) +
                           " (type " + TypeText(notes.firstOddAddressType) + ") has " +
                           Count(notes.firstOddAddressCount, "data byte", "data bytes") +
                           ", not 2: its address was read from line positions 10 to 13" +
                           MoreSuch(notes.oddAddressRecords));
    }
    if (notes.overlapRecords != 0) {
        warnings.push_back("line " + std::to_string(notes.firstOverlapLine) + " gives other data for " +
                           Count(notes.firstOverlapBytes, "byte", "bytes") + " at " +
                           Address(notes.firstOverlapAddress) + " given on line " +
                           std::to_string(notes.firstOverlapEarlierLine) + MoreSuch(notes.overlapRecords));
    }
    if (std::string crossing = CrossingNote(notes); !crossing.empty()) {
        crossing[0] = 'T';
        warnings.push_back(std::move(crossing));
    }
    if (std::string outside = DroppedBytesWarning(result); !outside.empty()) {
        warnings.push_back(std::move(outside));
    }
    return warnings;
}

} // namespace haldrix
