// The Intel HEX reader: applies HEX text to an image, line by line, in one pass.
//
// The text is scanned in place: no line is copied and nothing is allocated per line.
// Hex pairs are decoded through a table indexed by two characters at once. A data
// record made only of hex digits, with a good checksum and a line end right where its
// count says, takes the fast path; every other line goes through the general rules.
#include "image/file_input.h"
#include "image/image_files.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace haldrix {
namespace {

// One entry per pair of characters: the byte they spell, or a flag.
constexpr std::uint16_t kNotHex = 0x100;  // a character other than 0-9, A-F, a-f
constexpr std::uint16_t kLineEnd = 0x200; // a CR or LF inside the pair
constexpr std::uint16_t kFlags = kNotHex | kLineEnd;

using PairTable = std::array<std::uint16_t, 65536>;

int HexDigit(unsigned c) {
    if (c >= '0' && c <= '9') {
        return static_cast<int>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<int>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<int>(c - 'a' + 10);
    }
    return -1;
}

const PairTable& Pairs() {
    static const PairTable table = [] {
        PairTable t{};
        for (unsigned index = 0; index < 65536; ++index) {
            const unsigned first = index & 0xFF;
            const unsigned second = index >> 8;
            const int high = HexDigit(first);
            const int low = HexDigit(second);
            std::uint16_t entry = 0;
            if (high < 0 || low < 0) {
                entry = kNotHex;
                if (first == '\r' || first == '\n' || second == '\r' || second == '\n') {
                    entry |= kLineEnd;
                }
            } else {
                entry = static_cast<std::uint16_t>(high << 4 | low);
            }
            t[index] = entry;
        }
        return t;
    }();
    return table;
}

std::uint16_t PairAt(const PairTable& t, const char* p) {
    return t[static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[1])) << 8];
}

// A two-character field: its value, or 0 when it is not hexadecimal.
unsigned Field2(const PairTable& t, const char* p) {
    const std::uint16_t e = PairAt(t, p);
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
bool FastDataRecord(const PairTable& t, const char* line, unsigned n, CodeImage& image, std::uint32_t base) {
    const std::uint16_t high = PairAt(t, line + 3);
    const std::uint16_t low = PairAt(t, line + 5);
    const std::uint16_t type = PairAt(t, line + 7);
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
        const std::uint16_t e = PairAt(t, data + 2 * j);
        flags |= e;
        sum += e & 0xFFU;
        out[j] = static_cast<std::uint8_t>(e);
    }
    const std::uint16_t checksum = PairAt(t, data + 2 * n);
    return ((flags | checksum) & kFlags) == 0 && ((sum + checksum) & 0xFF) == 0;
}

// The general rules for one line (no line end inside). Returns the failure text or nullptr.
const std::string_view* ApplyLine(const PairTable& t, const char* line, std::size_t length, CodeImage& image,
                                  std::uint32_t& base) {
    if (length == 0 || line[0] == ';') {
        return nullptr;
    }
    if (line[0] != ':' || length < 11) {
        return &kLineMustBeginWithColon;
    }
    const unsigned n = Field2(t, line + 1);
    if (length != 2 * n + 11) {
        return &kLineTooShort;
    }
    // The offset is one four-digit field: a bad digit anywhere makes all of it 0, while the
    // checksum still adds its two pairs one by one.
    const std::uint16_t offsetHigh = PairAt(t, line + 3);
    const std::uint16_t offsetLow = PairAt(t, line + 5);
    const unsigned offset = ((offsetHigh | offsetLow) & kFlags) != 0 ? 0U : (offsetHigh << 8 | offsetLow);
    const unsigned type = Field2(t, line + 7);
    const unsigned checksum = Field2(t, line + length - 2);
    unsigned sum = n + Field2(t, line + 3) + Field2(t, line + 5) + type;
    for (unsigned j = 0; j < n; ++j) {
        sum += Field2(t, line + 9 + 2 * j);
    }
    if ((256 - sum % 256) % 256 != checksum) {
        return &kChecksumError;
    }
    if (type == 0x00) {
        if (std::uint8_t* out = Destination(image, base, offset, n)) {
            for (unsigned j = 0; j < n; ++j) {
                const std::uint16_t e = PairAt(t, line + 9 + 2 * j);
                out[j] = (e & kFlags) != 0 ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(e);
            }
        }
    } else if (type == 0x04) {
        // The groups at positions 10-11 and 12-13 whatever the count; one past the line reads as 0.
        const unsigned upper = Field2(t, line + 9);
        const unsigned lower = length >= 13 ? Field2(t, line + 11) : 0;
        base = upper << 24 | lower << 16;
    }
    return nullptr;
}

} // namespace

ReadResult ApplyHexText(std::string_view text, CodeImage& image) {
    const PairTable& t = Pairs();
    const char* p = text.data();
    const char* end = p + text.size();
    if (const void* nul = std::memchr(p, 0, text.size())) {
        end = static_cast<const char*>(nul); // the text ends at the first NUL
    }
    std::uint32_t base = 0;
    while (p < end) {
        if (*p == ':' && end - p >= 11) {
            const std::uint16_t count = PairAt(t, p + 1);
            if ((count & kFlags) == 0) {
                const auto length = static_cast<std::size_t>(2 * count + 11);
                if (static_cast<std::size_t>(end - p) >= length) {
                    const char* after = p + length;
                    if ((after == end || IsLineEnd(*after)) && FastDataRecord(t, p, count, image, base)) {
                        p = SkipLineEnd(after, end);
                        continue;
                    }
                }
            }
        }
        const char* lineEnd = FindLineEnd(p, end);
        if (const auto* failure = ApplyLine(t, p, static_cast<std::size_t>(lineEnd - p), image, base)) {
            return {ReadStatus::BadFormat, std::string(*failure)};
        }
        p = SkipLineEnd(lineEnd, end);
    }
    return {};
}

ReadResult ReadHexText(std::string_view text, bool clearFirst) {
    auto scratch = detail::MakeScratchImage(clearFirst);
    ReadResult result = ApplyHexText(text, *scratch);
    if (result.ok()) {
        CodeBuffer = *scratch;
    }
    return result;
}

ReadResult ReadHexFile(const std::string& path, bool clearFirst) {
    auto scratch = detail::MakeScratchImage(clearFirst);
    detail::FileText text;
    if (ReadResult read = detail::ReadTextUntilNul(path, text); !read.ok()) {
        return read;
    }
    ReadResult result = ApplyHexText(std::string_view(text.bytes.get(), text.size), *scratch);
    if (result.ok()) {
        CodeBuffer = *scratch;
    }
    return result;
}

} // namespace haldrix
