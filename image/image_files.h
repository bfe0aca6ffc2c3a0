// Reading and writing firmware image files: Intel HEX text and raw BIN images.
//
// Readers
//   ReadHexFile(path, clearFirst, image) and ReadBinFile(path, clearFirst, image) build a
//   scratch image (all 0xFF, or a copy of image when clearFirst is false), apply the
//   file to it and copy it over image only when the whole file was good. On any
//   failure image is unchanged byte for byte.
//
//   HEX rules: a line ends at CR LF, a lone CR or a lone LF; the text ends at the
//   first NUL, or at a line of Ctrl-Z bytes (0x1A, the DOS end of file) after which only
//   empty lines and more Ctrl-Z follow. Empty lines and lines starting with ';' are
//   skipped. A record line is ':' NN AAAA TT data.. CC and has exactly 2*NN + 11
//   characters. Every character after the ':' must be a hexadecimal digit: any other
//   fails the line with its column ("Not a hexadecimal digit! — line 3, column 5"), as a
//   typo must never pass the checksum as a 0. The checksum makes the sum of all bytes
//   between ':' and itself 0 modulo 256.
//   Type 00 stores data (a record not wholly inside the buffer is dropped whole, without
//   error, and counted in the result; a record that gives other values for bytes an
//   earlier record gave wins, and is told), type 04 sets the base to the value of the groups
//   at line positions 10-11 and 12-13 times 0x10000, type 02 to the same value times 16
//   (the last 02 or 04 record sets the base of the data records after it, as SRecord and
//   python-intelhex read them; GNU objcopy adds the two bases instead), every other type
//   is checked and ignored (01 does not end reading). The first bad line stops the read
//   with one of the line messages below and its line number: "Checksum error! — line 7
//   of fw.hex" (lines count from 1, every line ending counts).
//
//   A read that stores no byte at all in the buffer fails (NoData): "No data for the
//   256 KiB program memory in fw.hex (lowest address 0x08000000)", naming a record that
//   crosses the end when there is one. A good read tells what the user should know before
//   writing (ReadWarnings): no end-of-file record, records after it, records of unknown
//   types, address records whose count is not 2, records that overlap with other data, a
//   record crossing the end of the buffer, and the bytes outside the buffer.
//
//   BIN rules: up to CodeBufferSize bytes, byte i at address CodeBufferBase + i;
//   a longer file is refused, and so is an empty one (NoData).
//
//   A missing file gives FileNotFound; anything but a regular file (a FIFO, socket,
//   device or folder) gives NotRegularFile at once, without waiting on it; a file that
//   exists but cannot be opened or read gives IoError with the system's reason.
//
// Writers
//   WriteHexFile(path, image) writes all 16384 data records of 16 bytes (uppercase digits,
//   CR LF after every line, a type-04 record before each 64 KiB page, ":00000001FF"
//   last): 737361 bytes for the whole buffer. WriteBinFile(path, image) writes the 262144
//   raw bytes. Both write a temporary file in the same folder and rename it over the
//   target only when complete; a failure leaves any previous file as it was and gives
//   the system's reason. Neither changes the image.
#pragma once

#include "code_buffer.h"
#include "image/image_paths.h"
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace haldrix {

// The reader's failure texts, as the user sees them.
inline constexpr std::string_view kFileNotFound = "File not found !";
inline constexpr std::string_view kNotRegularFile = "Not a regular file !";
inline constexpr std::string_view kLineMustBeginWithColon = "Line must begin with \":\" character!";
inline constexpr std::string_view kLineTooShort = "Line too short!";
inline constexpr std::string_view kLineTooLong = "Line too long!";
inline constexpr std::string_view kChecksumError = "Checksum error!";
inline constexpr std::string_view kNotHexDigit = "Not a hexadecimal digit!";
inline constexpr std::string_view kFileTooLarge = "File is larger than 262144 bytes!";

// Size of the text that FormatHexText and WriteHexFile produce.
inline constexpr std::size_t kHexFileSize = 737361;

enum class ReadStatus {
    Ok,
    FileNotFound, // message is kFileNotFound
    BadFormat,    // message is one of the HEX line messages
    TooLarge,     // raw image over CodeBufferSize bytes; message is kFileTooLarge
    IoError,      // the file exists but could not be opened or read; message names the reason
    // a FIFO, socket, device or folder, refused before any read; message is kNotRegularFile
    NotRegularFile,
    NoData, // the file put no byte into the buffer; message names the file (NoDataMessage)
    // the file begins with the ELF magic but was to be read as HEX or raw (ElfByContent::Refuse)
    ElfFile,
};

// A loadable segment of an ELF file (ReadResult::segments).
struct ElfSegment {
    unsigned index = 0;            // in the program header table
    std::uint64_t offset = 0;      // of its bytes in the file
    std::uint64_t loadAddress = 0; // where its bytes go in the program memory (p_paddr)
    std::uint64_t runAddress = 0;  // where the program finds them (p_vaddr)
    std::uint64_t fileSize = 0;    // bytes in the file
    std::uint64_t memorySize = 0;  // bytes at run time (the rest is zeroed by the program)
    std::uint32_t flags = 0;       // 4 read, 2 write, 1 execute
};

// What a good HEX read met that the user should know before the image is written. Lines
// count from 1. All zero for a raw image.
struct HexNotes {
    bool endRecordMissing = false;     // no type 01 record (the file may be cut short)
    std::uint64_t recordsAfterEnd = 0; // records after the first end-of-file record (applied)
    std::uint64_t firstLineAfterEnd = 0;
    std::uint64_t unknownRecords = 0; // records of types above 05 (ignored)
    std::uint64_t firstUnknownLine = 0;
    unsigned firstUnknownType = 0;
    std::uint64_t crossingRecords = 0; // data records that cross the end of the buffer
    std::uint64_t firstCrossingLine = 0;
    std::uint64_t firstCrossingAddress = 0;
    unsigned firstCrossingSize = 0;    // its bytes
    unsigned firstCrossingOutside = 0; // of them, the bytes past the end of the buffer
    // Type 02 or 04 records whose count is not 2 (their base is read from line positions
    // 10 to 13 all the same).
    std::uint64_t oddAddressRecords = 0;
    std::uint64_t firstOddAddressLine = 0;
    unsigned firstOddAddressType = 0;
    unsigned firstOddAddressCount = 0;
    // Data records that give other values for bytes that an earlier record of the file gave
    // (the later record wins); of the first, the line, the bytes that differ, the address of
    // the first of them and the line that gave it before.
    std::uint64_t overlapRecords = 0;
    std::uint64_t firstOverlapLine = 0;
    unsigned firstOverlapBytes = 0;
    std::uint64_t firstOverlapAddress = 0;
    std::uint64_t firstOverlapEarlierLine = 0;
};

struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    std::string message;      // empty on success
    std::uint64_t line = 0;   // BadFormat: the number of the bad line
    std::uint64_t column = 0; // BadFormat: the column of a character that is not a hex digit, else 0
    // On success: the bytes of dropped data records whose addresses lie outside the buffer
    // (the bytes of a crossing record that lie inside are not counted), and the lowest
    // such address (meaningful only when droppedBytes is not 0).
    std::uint64_t droppedBytes = 0;
    std::uint64_t lowestDroppedAddress = 0;
    HexNotes notes{};
    std::vector<ElfSegment> segments{}; // an ELF file's loadable segments, in file order
    bool ok() const { return status == ReadStatus::Ok; }
    // The outcome in the core's common form: the message on failure (the status and the
    // dropped bytes stay here).
    Status ToStatus() const { return ok() ? Status() : Status(Fail(message)); }
};

// The warning for a read that dropped records outside the buffer, as the window and the
// command line show it: "N bytes outside the 256 KiB program memory were ignored (lowest
// address 0x40000)". Empty when nothing was dropped.
std::string DroppedBytesWarning(const ReadResult& result);

// Every warning of a good read, one text each, in this order: no end-of-file record,
// records after it, unknown record types, address records whose count is not 2, records
// that overlap with other data, a record crossing the end of the buffer, bytes outside
// the buffer. Empty for a clean file.
std::vector<std::string> ReadWarnings(const ReadResult& result);

// The first record that crosses the end of the buffer, as the warning and a no-data
// failure tell it: "the record on line 2 at 0x3FFF7 crosses the end of the 256 KiB program
// memory (7 of its 16 bytes lie outside) and was ignored whole". Empty when none did.
std::string CrossingNote(const HexNotes& notes);

// What a file holds its data in, as a no-data failure names it.
enum class DataKind { HexRecords, RawImage, ElfSegments };

// The failure of a read that stored no byte: "No data for the 256 KiB program memory in
// NAME (lowest address 0x08000000)", or "(no data records)", "(no loadable segments)", or
// "(the file is empty)" for a raw image. lowestAddress is that of the lowest data byte in
// the file, when it has one; an empty name leaves out "in NAME".
std::string NoDataMessage(std::string_view fileName, std::optional<std::uint64_t> lowestAddress,
                          DataKind kind);

// The last part of a path, after its last '/' or '\\', as the read messages name the file.
std::string_view FileNameOf(std::string_view path);

// What a reader does with a file that begins with the ELF magic when another format was
// named: read it as ELF (the window, which knows a file by its content), or refuse it with
// ElfFile (haldrix-cli, where the name or --from says the format).
enum class ElfByContent { Read, Refuse };

// Reads the file at path as format (Hex, Bin or Elf) into image, which is modified even on
// failure; a file that begins with the ELF magic is read as ELF or refused, as elf says.
ReadResult ApplyFirmwareFile(const std::string& path, ImageFormat format, ElfByContent elf, CodeImage& image);
// The same on a scratch image (a copy of image, or all 0xFF when clearFirst) that replaces
// image only on success.
ReadResult ReadFirmwareFile(const std::string& path, ImageFormat format, ElfByContent elf, bool clearFirst,
                            CodeImage& image);

ReadResult ReadHexFile(const std::string& path, bool clearFirst, CodeImage& image);
ReadResult ReadBinFile(const std::string& path, bool clearFirst, CodeImage& image);

// ReadHexFile on text already in memory: the same scratch image and whole-buffer rule.
ReadResult ReadHexText(std::string_view text, bool clearFirst, CodeImage& image);

// Applies HEX text to an image, as ReadHexFile does after reading the file. The image
// is modified even on failure; callers that need all-or-nothing pass a scratch copy.
ReadResult ApplyHexText(std::string_view text, CodeImage& image);

// A piece of text given by a HexSource: size bytes, fewer than asked at the end of the
// text; error is not 0 when the text could not be read: the system's error number, or -1
// when the system gave none.
struct TextPiece {
    std::size_t size = 0;
    int error = 0;
};
using HexSource = std::function<TextPiece(char* out, std::size_t capacity)>;

// The smallest block ApplyHexBlocks takes: twice the longest record line (521 characters).
inline constexpr std::size_t kMinHexBlockSize = 1024;
// The block ReadHexFile reads a file in.
inline constexpr std::size_t kHexFileBlockSize = 64 * 1024;

// Applies HEX text that source gives block by block (blockSize bytes, at least
// kMinHexBlockSize) to an image: a line cut by a block's end is carried over to the next
// block. The same result as ApplyHexText on the whole text; a read error gives IoError.
// fileName, when given, is named in the failure messages ("— line 7 of fw.hex").
ReadResult ApplyHexBlocks(const HexSource& source, std::size_t blockSize, CodeImage& image,
                          std::string_view fileName = {});

// The file readers without the whole-buffer rule: apply the file at path to image, which
// is modified even on failure (a raw image fills it from index 0). ReadHexFile and
// ReadBinFile are these on a scratch image that replaces their image on success.
ReadResult ApplyHexFile(const std::string& path, CodeImage& image);
ReadResult ApplyBinFile(const std::string& path, CodeImage& image);

// Formats the whole image as the HEX text that WriteHexFile writes (kHexFileSize bytes).
std::string FormatHexText(const CodeImage& image);
// The same into out, which must hold kHexFileSize bytes.
void FormatHexTextInto(const CodeImage& image, char* out);

// A failure's message is the system's reason.
Status WriteHexFile(const std::string& path, const CodeImage& image);
Status WriteBinFile(const std::string& path, const CodeImage& image);

} // namespace haldrix
