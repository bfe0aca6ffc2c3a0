// The Intel HEX reader: applies HEX text to an image, line by line, in one pass.
//
// The parser takes text already in memory and scans it in place: no line is copied and
// nothing is allocated per line. Every line goes the same way: find its end, check its
// shape, decode its pairs (sixteen at a time where the processor allows), check the sum,
// act on the type. A file is read in blocks; a line cut by a block's end is carried over
// to the next block.
#include "image/file_input.h"
#include "image/image_files.h"
#include "image/scratch_image.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace haldrix {
namespace {

// Each character's digit value, or flags for the others.
constexpr std::uint8_t kNotHexChar = 0x10;  // not 0-9, A-F, a-f
constexpr std::uint8_t kLineEndChar = 0x20; // CR or LF
constexpr std::array<std::uint8_t, 256> kNibbles = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9') {
            t[c] = static_cast<std::uint8_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
        } else {
            t[c] = c == '\r' || c == '\n' ? kNotHexChar | kLineEndChar : kNotHexChar;
        }
    }
    return t;
}();

// A pair of characters decodes to the byte they spell, or to kNotHex.
constexpr std::uint16_t kNotHex = 0x100;

std::uint16_t PairAt(const char* p) {
    const unsigned high = kNibbles[static_cast<unsigned char>(p[0])];
    const unsigned low = kNibbles[static_cast<unsigned char>(p[1])];
    return ((high | low) & (kNotHexChar | kLineEndChar)) != 0 ? kNotHex
                                                              : static_cast<std::uint16_t>(high << 4 | low);
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, lf)));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    while (p < end && !IsLineEnd(*p)) {
        ++p;
    }
    return p;
}

// Steps over one line ending (CR LF, CR or LF) at p.
const char* SkipLineEnd(const char* p, const char* end) {
    if (p < end && *p == '\r') {
        ++p;
        if (p < end && *p == '\n') {
            ++p;
        }
    } else if (p < end && *p == '\n') {
        ++p;
    }
    return p;
}

#if defined(__SSE2__)
// The nibble values of 16 characters, and in valid 0xFF where a character is a hex digit.
__m128i Nibbles(__m128i c, __m128i& valid) {
    const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
    const __m128i isDigit =
        _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
    const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                           _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
    valid = _mm_or_si128(isDigit, isLetter);
    const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i letter = _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10));
    return _mm_or_si128(_mm_and_si128(isDigit, digit), _mm_andnot_si128(isDigit, letter));
}

// Decodes 32 hex digits into 16 bytes and adds them to sum; false, storing nothing, if any
// character is not a hex digit.
bool Decode16(const char* chars, std::uint8_t* out, unsigned& sum) {
    __m128i valid0;
    __m128i valid1;
    const __m128i n0 = Nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars)), valid0);
    const __m128i n1 = Nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16)), valid1);
    if (_mm_movemask_epi8(_mm_and_si128(valid0, valid1)) != 0xFFFF) {
        return false;
    }
    // Each 16-bit lane holds the high digit in its low byte and the low digit in its high byte.
    const __m128i byteMask = _mm_set1_epi16(0x00FF);
    const __m128i v0 = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(n0, 4), _mm_srli_epi16(n0, 8)), byteMask);
    const __m128i v1 = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(n1, 4), _mm_srli_epi16(n1, 8)), byteMask);
    const __m128i bytes = _mm_packus_epi16(v0, v1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const __m128i sums = _mm_sad_epu8(bytes, _mm_setzero_si128());
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    return true;
}
#else
bool Decode16(const char*, std::uint8_t*, unsigned&) {
    return false; // the pair loop does the work
}
#endif

// Decodes n data pairs into out and adds their values to sum. False at the first pair that
// is not hexadecimal.
bool DecodeData(const char* chars, unsigned n, std::uint8_t* out, unsigned& sum) {
    unsigned j = 0;
    for (; j + 16 <= n; j += 16) {
        if (!Decode16(chars + 2 * j, out + j, sum)) {
            break;
        }
    }
    for (; j < n; ++j) {
        const std::uint16_t e = PairAt(chars + 2 * j);
        if (e == kNotHex) {
            return false;
        }
        out[j] = static_cast<std::uint8_t>(e);
        sum += e;
    }
    return true;
}

// One bit for each address of the image: set where a record of the file stored a byte.
class GivenBytes {
  public:
    // True when a byte of [index, index + n) was given.
    bool Any(std::size_t index, unsigned n) const {
        bool any = false;
        ForWords(index, n,
                 [&](std::size_t word, std::uint64_t mask) { any = any || (bits_[word] & mask) != 0; });
        return any;
    }
    bool At(std::size_t index) const { return (bits_[index / 64] >> (index % 64) & 1U) != 0; }
    void Set(std::size_t index, unsigned n) {
        ForWords(index, n, [&](std::size_t word, std::uint64_t mask) { bits_[word] |= mask; });
    }

  private:
    // Calls f(word, mask) for each word that holds bits of [index, index + n).
    template <class F> static void ForWords(std::size_t index, unsigned n, F f) {
        const std::size_t end = index + n;
        while (index < end) {
            const auto bit = static_cast<unsigned>(index % 64);
            const std::size_t span = std::min<std::size_t>(64 - bit, end - index);
            const std::uint64_t mask = (span == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << span) - 1)
                                       << bit;
            f(index / 64, mask);
            index += span;
        }
    }
    std::array<std::uint64_t, CodeBufferSize / 64> bits_{};
};

// A data record that was stored: where, how many bytes, and its line.
struct StoredRecord {
    std::uint32_t index;
    std::uint32_t size;
    std::uint64_t line;
};

constexpr std::uint64_t kLastAddress = std::uint64_t{CodeBufferBase} + CodeBufferSize - 1;

constexpr char kCtrlZ = '\x1A'; // the DOS end of file

bool AllCtrlZ(const char* line, std::size_t length) {
    return std::all_of(line, line + length, [](char c) { return c == kCtrlZ; });
}

// The rules for whole lines, with the reader's state: the base address, the line count,
// what the user is told afterwards, and a line that runs past the end of a block.
class HexParser {
  public:
    explicit HexParser(CodeImage& image) : image_(image) {}

    // Applies the complete lines of [p, end); a last line without a line end is complete
    // only when final. Returns where the unapplied text starts. Stops at a bad line.
    const char* Feed(const char* p, const char* end, bool final);

    // The text of an unfinished line that fills a whole block (longer than any record): a
    // comment is skipped up to its line end, a line of Ctrl-Z is checked up to it; any other
    // line fails now.
    void FeedOverlongLine(const char* line, std::size_t length) {
        if (line[0] == ';' && ctrlZLine_ == 0) {
            ++line_;
            continuing_ = Continuing::Comment;
        } else {
            failure_ = ApplyLine(line, length);
            if (failure_ == nullptr) {
                continuing_ = Continuing::CtrlZ; // the only longer lines that pass
            }
        }
    }

    const std::string_view* failure() const { return failure_; }

    // The outcome; fileName (when not empty) is named in a failure's message.
    ReadResult Result(std::string_view fileName) const;

  private:
    // One line (no line end inside). Returns the failure text or nullptr.
    const std::string_view* ApplyLine(const char* line, std::size_t length);
    const std::string_view* ApplyRecord(const char* line, std::size_t length);
    // The failure of a line with a character that is not a hexadecimal digit at or after
    // index from: notes its column.
    const std::string_view* NotHexDigit(const char* line, std::size_t from);
    // Stores a data record wholly inside the image, decoded into bytes, and notes the bytes
    // that an earlier record gave other values.
    void StoreData(std::size_t index, const std::uint8_t* bytes, unsigned n, bool decodedInPlace);
    // Steps over the line end at p; a CR that ends the block may have its LF in the next.
    const char* EndLine(const char* p, const char* end, bool final);

    CodeImage& image_;
    std::uint32_t base_ = 0;
    std::uint64_t line_ = 0;           // the number of the line being applied
    std::uint64_t column_ = 0;         // of a character that is not a hex digit, 0 for other failures
    GivenBytes given_;                 // what the file's data records stored
    std::vector<StoredRecord> stored_; // each stored record, to name the line an overlap replaces
    std::uint64_t ctrlZLine_ = 0;      // the line of Ctrl-Z that ended the text, 0 before
    std::uint64_t storedBytes_ = 0;
    std::uint64_t lowestData_ = UINT64_MAX; // of every data record with bytes
    std::uint64_t droppedBytes_ = 0;
    std::uint64_t lowestDropped_ = UINT64_MAX;
    bool endSeen_ = false;
    HexNotes notes_;
    // A line longer than a block goes on at the start of the next one.
    enum class Continuing { No, Comment, CtrlZ } continuing_ = Continuing::No;
    bool lfMayFollow_ = false; // the last block ended with a CR
    const std::string_view* failure_ = nullptr;
};

ReadResult HexParser::Result(std::string_view fileName) const {
    ReadResult result;
    if (failure_ != nullptr) {
        result.status = ReadStatus::BadFormat;
        result.message = std::string(*failure_) + " \u2014 line " + std::to_string(line_);
        if (column_ != 0) {
            result.message += ", column " + std::to_string(column_);
        }
        if (!fileName.empty()) {
            result.message += " of " + std::string(fileName);
        }
        result.line = line_;
        result.column = column_;
        return result;
    }
    if (storedBytes_ == 0) {
        result.status = ReadStatus::NoData;
        result.message = NoDataMessage(
            fileName, lowestData_ != UINT64_MAX ? std::optional<std::uint64_t>(lowestData_) : std::nullopt,
            DataKind::HexRecords);
        if (notes_.crossingRecords != 0) {
            // The data is there, only placed across the end: say so, not just where it starts.
            result.message += ": " + CrossingNote(notes_);
        }
        return result;
    }
    result.droppedBytes = droppedBytes_;
    result.lowestDroppedAddress = droppedBytes_ != 0 ? lowestDropped_ : 0;
    result.notes = notes_;
    result.notes.endRecordMissing = !endSeen_;
    return result;
}

const std::string_view* HexParser::ApplyLine(const char* line, std::size_t length) {
    ++line_;
    if (ctrlZLine_ != 0) {
        // After the DOS end of file only empty lines and more Ctrl-Z may follow; anything else
        // makes the Ctrl-Z line a line that is not a record, as it always was.
        if (length == 0 || AllCtrlZ(line, length)) {
            return nullptr;
        }
        line_ = ctrlZLine_;
        return &kLineMustBeginWithColon;
    }
    if (length == 0 || line[0] == ';') {
        return nullptr;
    }
    if (line[0] == kCtrlZ && AllCtrlZ(line, length)) {
        ctrlZLine_ = line_;
        return nullptr;
    }
    return ApplyRecord(line, length);
}

const std::string_view* HexParser::NotHexDigit(const char* line, std::size_t from) {
    while ((kNibbles[static_cast<unsigned char>(line[from])] & kNotHexChar) == 0) {
        ++from;
    }
    column_ = from + 1;
    return &kNotHexDigit;
}

const std::string_view* HexParser::ApplyRecord(const char* line, std::size_t length) {
    if (line[0] != ':' || length < 11) {
        return &kLineMustBeginWithColon;
    }
    const std::uint16_t count = PairAt(line + 1);
    if (count == kNotHex) {
        return NotHexDigit(line, 1);
    }
    const unsigned n = count;
    if (length != 2 * n + 11) {
        return length < 2 * n + 11 ? &kLineTooShort : &kLineTooLong;
    }
    // Every field is checked left to right, so the first character that is not a digit is
    // the one named.
    const std::uint16_t offsetHigh = PairAt(line + 3);
    const std::uint16_t offsetLow = PairAt(line + 5);
    const std::uint16_t type = PairAt(line + 7);
    if (offsetHigh == kNotHex || offsetLow == kNotHex || type == kNotHex) {
        return NotHexDigit(line, 3);
    }
    const unsigned offset = static_cast<unsigned>(offsetHigh << 8 | offsetLow);

    // Data bytes go straight to their place when the record lies wholly inside the image and
    // no earlier record stored a byte there.
    const std::uint64_t first = std::uint64_t{base_} + offset;
    const bool inside = n != 0 && first >= CodeBufferBase && first + n - 1 <= kLastAddress;
    const auto index = static_cast<std::size_t>(first - CodeBufferBase); // used only when inside
    const bool store = type == 0x00 && inside;
    const bool inPlace = store && !given_.Any(index, n);
    std::uint8_t sink[256];
    std::uint8_t* out = inPlace ? image_.data() + index : sink;
    unsigned sum = n + offsetHigh + offsetLow + type;
    if (!DecodeData(line + 9, n, out, sum)) {
        return NotHexDigit(line, 9);
    }
    const std::uint16_t checksum = PairAt(line + length - 2);
    if (checksum == kNotHex) {
        return NotHexDigit(line, length - 2);
    }
    if (((sum + checksum) & 0xFF) != 0) {
        return &kChecksumError;
    }
    if (endSeen_ && notes_.recordsAfterEnd++ == 0) {
        notes_.firstLineAfterEnd = line_;
    }
    if (type == 0x00 && n != 0) {
        lowestData_ = std::min(lowestData_, first);
        if (inside) {
            StoreData(index, out, n, inPlace);
            storedBytes_ += n;
        } else if (first <= kLastAddress) {
            // Crosses the end: dropped whole, and only its bytes past the end lie outside.
            const auto outside = static_cast<unsigned>(first + n - 1 - kLastAddress);
            if (notes_.crossingRecords++ == 0) {
                notes_.firstCrossingLine = line_;
                notes_.firstCrossingAddress = first;
                notes_.firstCrossingSize = n;
                notes_.firstCrossingOutside = outside;
            }
            droppedBytes_ += outside;
            lowestDropped_ = std::min(lowestDropped_, kLastAddress + 1);
        } else {
            droppedBytes_ += n;
            lowestDropped_ = std::min(lowestDropped_, first);
        }
    } else if (type == 0x01) {
        endSeen_ = true;
    } else if (type == 0x02 || type == 0x04) {
        // The groups at positions 10-11 and 12-13 whatever the count (with fewer than two data
        // bytes they include the checksum; one past the line reads as 0), and a count other
        // than 2 is told. Type 04 gives the upper 16 address bits, type 02 a paragraph number.
        const std::uint16_t low = length >= 13 ? PairAt(line + 11) : std::uint16_t{0};
        const unsigned value = static_cast<unsigned>(PairAt(line + 9) << 8 | low);
        base_ = type == 0x04 ? value << 16 : value << 4;
        if (n != 2 && notes_.oddAddressRecords++ == 0) {
            notes_.firstOddAddressLine = line_;
            notes_.firstOddAddressType = type;
            notes_.firstOddAddressCount = n;
        }
    } else if (type > 0x05 && notes_.unknownRecords++ == 0) {
        notes_.firstUnknownLine = line_;
        notes_.firstUnknownType = type;
    }
    return nullptr;
}

void HexParser::StoreData(std::size_t index, const std::uint8_t* bytes, unsigned n, bool decodedInPlace) {
    if (!decodedInPlace) {
        unsigned differing = 0;
        std::size_t firstDiffering = 0;
        for (unsigned j = 0; j < n; ++j) {
            if (given_.At(index + j) && image_[index + j] != bytes[j] && differing++ == 0) {
                firstDiffering = index + j;
            }
        }
        if (differing != 0 && notes_.overlapRecords++ == 0) {
            notes_.firstOverlapLine = line_;
            notes_.firstOverlapAddress = CodeBufferBase + firstDiffering;
            notes_.firstOverlapBytes = differing;
            // The last record before this one that stored the byte gave it.
            const auto giver = std::find_if(stored_.rbegin(), stored_.rend(), [&](const StoredRecord& r) {
                return r.index <= firstDiffering && firstDiffering < std::uint64_t{r.index} + r.size;
            });
            notes_.firstOverlapEarlierLine = giver != stored_.rend() ? giver->line : 0;
        }
        std::memcpy(image_.data() + index, bytes, n); // the later record wins
    }
    given_.Set(index, n);
    stored_.push_back({static_cast<std::uint32_t>(index), n, line_});
}

const char* HexParser::EndLine(const char* p, const char* end, bool final) {
    const char* next = SkipLineEnd(p, end);
    // Only a CR that is the block's last character may have its LF in the next block; a
    // whole CR LF ending the block does not swallow an LF that opens the next one.
    lfMayFollow_ = !final && p + 1 == end && *p == '\r';
    return next;
}

const char* HexParser::Feed(const char* p, const char* end, bool final) {
    if (lfMayFollow_) {
        lfMayFollow_ = false;
        if (p < end && *p == '\n') {
            ++p; // the rest of a CR LF cut by the block's end
        }
    }
    if (continuing_ != Continuing::No) {
        const char* lineEnd = FindLineEnd(p, end);
        if (continuing_ == Continuing::CtrlZ && !AllCtrlZ(p, static_cast<std::size_t>(lineEnd - p))) {
            line_ = ctrlZLine_;
            failure_ = &kLineMustBeginWithColon;
            return p;
        }
        if (lineEnd == end) {
            return end;
        }
        continuing_ = Continuing::No;
        p = EndLine(lineEnd, end, final);
    }
    while (p < end) {
        const char* lineEnd = FindLineEnd(p, end);
        if (lineEnd == end && !final) {
            return p; // the line goes on in the next block
        }
        failure_ = ApplyLine(p, static_cast<std::size_t>(lineEnd - p));
        if (failure_ != nullptr) {
            return p;
        }
        p = EndLine(lineEnd, end, final);
    }
    return p;
}

// The text ends at its first NUL.
const char* TextEnd(const char* p, std::size_t size) {
    const void* nul = std::memchr(p, 0, size);
    return nul != nullptr ? static_cast<const char*>(nul) : p + size;
}

} // namespace

ReadResult ApplyHexText(std::string_view text, CodeImage& image) {
    HexParser parser(image);
    parser.Feed(text.data(), TextEnd(text.data(), text.size()), true);
    return parser.Result({});
}

ReadResult ApplyHexBlocks(const HexSource& source, std::size_t blockSize, CodeImage& image,
                          std::string_view fileName) {
    blockSize = std::max(blockSize, kMinHexBlockSize);
    const auto block = std::make_unique_for_overwrite<char[]>(blockSize);
    HexParser parser(image);
    std::size_t kept = 0; // the start of an unfinished line, moved to the block's start
    for (;;) {
        const std::size_t wanted = blockSize - kept;
        const TextPiece piece = source(block.get() + kept, wanted);
        const char* end = TextEnd(block.get() + kept, piece.size);
        const bool final = piece.size < wanted || end < block.get() + kept + piece.size;
        if (final && piece.error != 0 && end == block.get() + kept + piece.size) {
            return detail::ReadFailure(piece.error > 0 ? piece.error : 0);
        }
        const char* rest = parser.Feed(block.get(), end, final);
        if (parser.failure() == nullptr && !final) {
            kept = static_cast<std::size_t>(end - rest);
            std::memmove(block.get(), rest, kept);
            if (kept == blockSize) {
                parser.FeedOverlongLine(block.get(), kept);
                kept = 0;
            }
        }
        if (parser.failure() != nullptr || final) {
            return parser.Result(fileName);
        }
    }
}

ReadResult ReadHexText(std::string_view text, bool clearFirst, CodeImage& image) {
    const auto scratch = detail::NewScratchImage(clearFirst, image);
    ReadResult result = ApplyHexText(text, *scratch);
    if (result.ok()) {
        image = *scratch;
    }
    return result;
}

ReadResult detail::ApplyHexStream(std::FILE* file, CodeImage& image, std::string_view name) {
    const HexSource fromFile = [file](char* out, std::size_t capacity) {
        errno = 0;
        const std::size_t got = std::fread(out, 1, capacity, file);
        const int error = errno;
        return TextPiece{got, got < capacity && std::ferror(file) ? (error != 0 ? error : -1) : 0};
    };
    return ApplyHexBlocks(fromFile, kHexFileBlockSize, image, name);
}

ReadResult ApplyHexFile(const std::string& path, CodeImage& image) {
    detail::InputFile file;
    if (ReadResult opened = file.Open(path); !opened.ok()) {
        return opened;
    }
    return detail::ApplyHexStream(file.get(), image, FileNameOf(path));
}

ReadResult ReadHexFile(const std::string& path, bool clearFirst, CodeImage& image) {
    const auto scratch = detail::NewScratchImage(clearFirst, image);
    ReadResult result = ApplyHexFile(path, *scratch);
    if (result.ok()) {
        image = *scratch;
    }
    return result;
}

} // namespace haldrix
