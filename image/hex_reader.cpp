// The Intel HEX reader: applies HEX text to an image, line by line, in one pass.
//
// The text is scanned in place: no line is copied and nothing is allocated per line. A
// file is read in blocks of 64 KiB and each block's complete lines are applied before
// the next is read. A data record made only of hex digits, with a good checksum and a
// line end right where its count says, takes the fast path (sixteen data bytes at once
// where the processor allows); every other line goes through the general rules.
#include "image/file_input.h"
#include "image/image_files.h"
#include "image/working_memory.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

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

// A pair of characters decodes to the byte they spell, or to flags.
constexpr std::uint16_t kNotHex = kNotHexChar << 4;   // a character other than 0-9, A-F, a-f
constexpr std::uint16_t kLineEnd = kLineEndChar << 4; // a CR or LF inside the pair
constexpr std::uint16_t kFlags = kNotHex | kLineEnd;

std::uint16_t PairAt(const char* p) {
    const unsigned high = kNibbles[static_cast<unsigned char>(p[0])];
    const unsigned low = kNibbles[static_cast<unsigned char>(p[1])];
    const unsigned flags = (high | low) & (kNotHexChar | kLineEndChar);
    return static_cast<std::uint16_t>(flags != 0 ? flags << 4 : (high << 4 | low));
}

// A two-character field: its value, or 0 when it is not hexadecimal.
unsigned Field2(const char* p) {
    const std::uint16_t e = PairAt(p);
    return (e & kFlags) != 0 ? 0U : e;
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

const char* FindLineEnd(const char* p, const char* end) {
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

constexpr std::uint64_t kLastAddress = std::uint64_t{CodeBufferBase} + CodeBufferSize - 1;

// Where a data record of n bytes at base + offset lands, or nullptr when it is not wholly
// inside the buffer.
std::uint8_t* Destination(CodeImage& image, std::uint32_t base, unsigned offset, unsigned n) {
    const std::uint64_t first = std::uint64_t{base} + offset;
    const std::uint64_t last = first + n - 1;
    if (n == 0 || first < CodeBufferBase || last > kLastAddress) {
        return nullptr;
    }
    return image.data() + (first - CodeBufferBase);
}

#if defined(__SSE2__)
constexpr bool kHaveDecode16 = true;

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

// Decodes 32 hex digits into 16 bytes and adds them to sum; false if any is not a hex digit.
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
constexpr bool kHaveDecode16 = false;
bool Decode16(const char*, std::uint8_t*, unsigned&) {
    return true;
} // the byte loop does the work
#endif

// A type-00 record of only hex digits whose checksum is good. Returns false, having
// possibly stored bytes, when the general rules must look at the line.
bool FastDataRecord(const char* line, unsigned n, CodeImage& image, std::uint32_t base) {
    const std::uint16_t high = PairAt(line + 3);
    const std::uint16_t low = PairAt(line + 5);
    const std::uint16_t type = PairAt(line + 7);
    if (((high | low | type) & kFlags) != 0 || type != 0) {
        return false;
    }
    std::uint8_t sink[256];
    std::uint8_t* out = Destination(image, base, static_cast<unsigned>(high << 8 | low), n);
    if (out == nullptr) {
        out = sink;
    }
    unsigned sum = n + high + low;
    unsigned flags = 0;
    const char* data = line + 9;
    if (n == 16 && !Decode16(data, out, sum)) {
        return false;
    }
    for (unsigned j = n == 16 && kHaveDecode16 ? 16 : 0; j < n; ++j) {
        const std::uint16_t e = PairAt(data + 2 * j);
        flags |= e;
        sum += e & 0xFFU;
        out[j] = static_cast<std::uint8_t>(e);
    }
    const std::uint16_t checksum = PairAt(data + 2 * n);
    return ((flags | checksum) & kFlags) == 0 && ((sum + checksum) & 0xFF) == 0;
}

// The general rules for one line (no line end inside). Returns the failure text or nullptr.
const std::string_view* ApplyLine(const char* line, std::size_t length, CodeImage& image,
                                  std::uint32_t& base) {
    if (length == 0 || line[0] == ';') {
        return nullptr;
    }
    if (line[0] != ':' || length < 11) {
        return &kLineMustBeginWithColon;
    }
    const unsigned n = Field2(line + 1);
    if (length != 2 * n + 11) {
        return &kLineTooShort;
    }
    // The offset is one four-digit field: a bad digit anywhere makes all of it 0, while the
    // checksum still adds its two pairs one by one.
    const std::uint16_t offsetHigh = PairAt(line + 3);
    const std::uint16_t offsetLow = PairAt(line + 5);
    const unsigned offset =
        ((offsetHigh | offsetLow) & kFlags) != 0 ? 0U : static_cast<unsigned>(offsetHigh << 8 | offsetLow);
    const unsigned type = Field2(line + 7);
    const unsigned checksum = Field2(line + length - 2);
    unsigned sum = n + Field2(line + 3) + Field2(line + 5) + type;
    for (unsigned j = 0; j < n; ++j) {
        sum += Field2(line + 9 + 2 * j);
    }
    if ((256 - sum % 256) % 256 != checksum) {
        return &kChecksumError;
    }
    if (type == 0x00) {
        if (std::uint8_t* out = Destination(image, base, offset, n)) {
            for (unsigned j = 0; j < n; ++j) {
                const std::uint16_t e = PairAt(line + 9 + 2 * j);
                out[j] = (e & kFlags) != 0 ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(e);
            }
        }
    } else if (type == 0x04) {
        // The groups at positions 10-11 and 12-13 whatever the count; one past the line reads as 0.
        const unsigned upper = Field2(line + 9);
        const unsigned lower = length >= 13 ? Field2(line + 11) : 0;
        base = upper << 24 | lower << 16;
    }
    return nullptr;
}

// Applies HEX text to an image block by block; remembers the extended linear base and
// a comment line that runs past the end of a block.
class HexApplier {
  public:
    explicit HexApplier(CodeImage& image) : image_(image) {}

    // Applies the complete lines of [p, end); a last line without a line end is complete
    // only when final. Returns where the unapplied text starts. Stops at a bad line.
    const char* Apply(const char* p, const char* end, bool final);

    // The text of an unfinished line that fills a whole block: a comment is skipped up to
    // its line end; any other line is too long to be a record and fails now.
    void ApplyOverlongLine(const char* line, std::size_t length) {
        if (line[0] == ';') {
            inComment_ = true;
        } else {
            failure_ = ApplyLine(line, length, image_, base_);
        }
    }

    const std::string_view* failure() const { return failure_; }

  private:
    CodeImage& image_;
    std::uint32_t base_ = 0;
    bool inComment_ = false;
    const std::string_view* failure_ = nullptr;
};

const char* HexApplier::Apply(const char* p, const char* end, bool final) {
    if (inComment_) {
        const char* lineEnd = FindLineEnd(p, end);
        if (lineEnd == end) {
            return end;
        }
        inComment_ = false;
        p = SkipLineEnd(lineEnd, end);
    }
    while (p < end) {
        if (*p == ':' && end - p >= 11) {
            const std::uint16_t count = PairAt(p + 1);
            if ((count & kFlags) == 0) {
                const auto length = static_cast<std::size_t>(2 * count + 11);
                if (static_cast<std::size_t>(end - p) >= length) {
                    const char* after = p + length;
                    if ((after == end ? final : IsLineEnd(*after)) &&
                        FastDataRecord(p, count, image_, base_)) {
                        p = SkipLineEnd(after, end);
                        continue;
                    }
                }
            }
        }
        const char* lineEnd = FindLineEnd(p, end);
        if (lineEnd == end && !final) {
            return p; // the line goes on in the next block
        }
        failure_ = ApplyLine(p, static_cast<std::size_t>(lineEnd - p), image_, base_);
        if (failure_ != nullptr) {
            return p;
        }
        p = SkipLineEnd(lineEnd, end);
    }
    return p;
}

ReadResult BadLine(const std::string_view* failure) {
    return {ReadStatus::BadFormat, std::string(*failure)};
}

constexpr std::size_t kBlockSize = 64 * 1024;

} // namespace

ReadResult ApplyHexText(std::string_view text, CodeImage& image) {
    const char* end = text.data() + text.size();
    if (const void* nul = std::memchr(text.data(), 0, text.size())) {
        end = static_cast<const char*>(nul); // the text ends at the first NUL
    }
    HexApplier applier(image);
    applier.Apply(text.data(), end, true);
    return applier.failure() != nullptr ? BadLine(applier.failure()) : ReadResult{};
}

ReadResult ReadHexText(std::string_view text, bool clearFirst) {
    detail::ScratchImage scratch(clearFirst);
    ReadResult result = ApplyHexText(text, *scratch);
    if (result.ok()) {
        CodeBuffer = *scratch;
    }
    return result;
}

ReadResult ReadHexFile(const std::string& path, bool clearFirst) {
    detail::ScratchImage scratch(clearFirst);
    detail::InputFile file;
    if (ReadResult opened = file.Open(path); !opened.ok()) {
        return opened;
    }
    detail::TextSpace text(kBlockSize);
    char* const block = text.data();
    HexApplier applier(*scratch);
    std::size_t kept = 0; // the start of an unfinished line, moved to the block's start
    for (;;) {
        errno = 0;
        const std::size_t wanted = kBlockSize - kept;
        const std::size_t got = std::fread(block + kept, 1, wanted, file.get());
        const char* end = block + kept + got;
        bool final = got < wanted;
        if (const void* nul = std::memchr(block + kept, 0, got)) {
            end = static_cast<const char*>(nul); // the text ends at the first NUL
            final = true;
        } else if (final && std::ferror(file.get())) {
            return detail::ReadFailure(errno);
        }
        const char* rest = applier.Apply(block, end, final);
        if (applier.failure() == nullptr && !final) {
            kept = static_cast<std::size_t>(end - rest);
            std::memmove(block, rest, kept);
            if (kept == kBlockSize) {
                applier.ApplyOverlongLine(block, kept);
                kept = 0;
            }
        }
        if (applier.failure() != nullptr) {
            return BadLine(applier.failure());
        }
        if (final) {
            break;
        }
    }
    CodeBuffer = *scratch;
    return {};
}

} // namespace haldrix
