// The Intel HEX writer: the whole buffer as 16384 records of 16 bytes.
#include "image/image_files.h"
#include "platform/atomic_file.h"

#include <array>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace haldrix {
namespace {

// Turns a firmware image into Intel HEX text in one forward pass. Each Put helper writes at the
// given pointer and returns the position after its output, so the formatter chains them without
// bounds checks and relies on a buffer of exactly kHexFileSize bytes. Data bytes go through
// PutData16, in an SSE2 or a table-driven form, which also adds them to the record's checksum. The
// file writer formats everything in memory before handing it to the atomic write.
constexpr std::size_t kDataLineSize = 45;    // ":10AAAA00" + 32 digits + checksum + CR LF
constexpr std::size_t kAddressLineSize = 17; // ":02000004UUUU" + checksum + CR LF
constexpr std::string_view kEndLine = ":00000001FF\r\n";
// With 262144 bytes: 16384 * 45 + 4 * 17 + 13 = 737361. The page count comes from the size alone,
// so it matches the address lines written only while CodeBufferBase lies on a 64 KiB boundary.
static_assert(kHexFileSize == CodeBufferSize / 16 * kDataLineSize +
                                  (CodeBufferSize + 0xFFFF) / 0x10000 * kAddressLineSize + kEndLine.size());

// Two uppercase digits per byte value.
constexpr std::array<char, 512> kDigits = [] {
    std::array<char, 512> digits{};
    constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned value = 0; value < 256; ++value) {
        digits[2 * value] = hex[value >> 4];
        digits[2 * value + 1] = hex[value & 0xF];
    }
    return digits;
}();

// Only the low 8 bits count, so callers may pass a whole address or a checksum of 256, which comes
// out as "00".
char* PutByte(char* out, unsigned value) {
    std::memcpy(out, &kDigits[2 * (value & 0xFF)], 2);
    return out + 2;
}

char* PutAddressLine(char* out, unsigned upper) {
    std::memcpy(out, ":02000004", 9);
    out = PutByte(PutByte(out + 9, upper >> 8), upper);
    // For upper 0x0001 the sum is 7, so the checksum is 256 - 7 = 0xF9.
    const unsigned sum = 2 + 4 + (upper >> 8) + (upper & 0xFF);
    out = PutByte(out, 256 - sum % 256);
    std::memcpy(out, "\r\n", 2);
    return out + 2;
}

#if defined(__SSE2__)
// Sixteen nibbles as uppercase hex digits.
__m128i HexDigits(__m128i nibbles) {
    // Nibbles above 9 get 7 more to skip the characters between '9' and 'A': 10 + 48 + 7 = 65,
    // 'A'.
    const __m128i letters =
        _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '9' - 1));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
}

char* PutData16(char* out, const std::uint8_t* bytes, unsigned& sum) {
    const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i low = _mm_and_si128(data, _mm_set1_epi8(0x0F));
    // The shift works on 16-bit lanes and pulls in bits of the neighbouring byte; the mask removes
    // them.
    const __m128i high = _mm_and_si128(_mm_srli_epi16(data, 4), _mm_set1_epi8(0x0F));
    // Interleaving with high first puts each byte's high digit before its low one.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), HexDigits(_mm_unpacklo_epi8(high, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), HexDigits(_mm_unpackhi_epi8(high, low)));
    // Gives two sums of eight bytes each, one per 64-bit half; word 4 holds the upper one.
    const __m128i sums = _mm_sad_epu8(data, _mm_setzero_si128());
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    return out + 32;
}
#else
char* PutData16(char* out, const std::uint8_t* bytes, unsigned& sum) {
    for (int j = 0; j < 16; ++j) {
        sum += bytes[j];
        out = PutByte(out, bytes[j]);
    }
    return out;
}
#endif

} // namespace

void FormatHexTextInto(const CodeImage& image, char* out) {
    unsigned lastUpper = 0x10000; // no address has these upper bits: the first record gets a 04 line
    for (std::uint32_t index = 0; index < CodeBufferSize; index += 16) {
        const std::uint32_t address = CodeBufferBase + index;
        const unsigned upper = address >> 16;
        if (upper != lastUpper) {
            out = PutAddressLine(out, upper);
            lastUpper = upper;
        }
        std::memcpy(out, ":10", 3);
        out = PutByte(PutByte(out + 3, address >> 8), address);
        out[0] = '0';
        out[1] = '0';
        out += 2;
        // The type byte is 0 and adds nothing. At address 0x0010 with sixteen 0xFF bytes: 32 +
        // 4080 = 4112, remainder 16, checksum 0xF0.
        unsigned sum = 0x10 + (address >> 8 & 0xFF) + (address & 0xFF);
        out = PutData16(out, image.data() + index, sum);
        out = PutByte(out, 256 - sum % 256);
        std::memcpy(out, "\r\n", 2);
        out += 2;
    }
    std::memcpy(out, kEndLine.data(), kEndLine.size());
}

std::string FormatHexText(const CodeImage& image) {
    std::string text(kHexFileSize, '\0');
    FormatHexTextInto(image, text.data());
    return text;
}

Status WriteHexFile(const std::string& path, const CodeImage& image) {
    // The buffer starts uninitialised, as the formatter fills every byte.
    const auto text = std::make_unique_for_overwrite<char[]>(kHexFileSize);
    FormatHexTextInto(image, text.get());
    return platform::WriteFileAtomically(path, text.get(), kHexFileSize);
}

} // namespace haldrix
