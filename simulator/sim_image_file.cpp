// The simulated library's image files: Intel HEX text or a raw binary.
#include "simulator/sim_image_file.h"

#include "platform/ascii_digits.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace ft9sim {
namespace {

// Turns a programming file into a full flash image of kFlashSize bytes, 0xFF wherever the file
// gives no data. LoadImageFile reads the whole file into memory, then either hands the text to
// ParseHex or copies the raw bytes from address 0. Errors travel as status numbers, with kOk for
// success. A failed read leaves the caller's image untouched, while a HEX error leaves it erased
// and perhaps partly filled, so the image counts only when the status is kOk.
constexpr std::uint32_t kOk = 0;

std::uint32_t ReadWholeFile(const char* path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return kFileNotExist;
    }
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? kFileReadError : kOk;
}

// Subtracts instead of adding, so a huge address cannot wrap round and pass. Address 0x3FFFF with
// length 1 fits; with length 2 it does not.
bool InFlash(std::uint32_t address, std::uint32_t length) {
    return address <= kFlashSize && length <= kFlashSize - address;
}

} // namespace

std::uint32_t ParseHex(const std::string& text, Flash& image) {
    image.assign(kFlashSize, 0xFF);
    std::uint32_t upper = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) {
            continue;
        }
        if (line[0] != ':' || line.size() < 11 || (line.size() - 1) % 2 != 0) {
            return kFileReadError;
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
            const int hi = haldrix::platform::DigitValue(line[i]);
            const int lo = haldrix::platform::DigitValue(line[i + 1]);
            if (hi < 0 || lo < 0) {
                return kFileReadError;
            }
            bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        if (bytes.size() != bytes[0] + 5u) {
            return kFileReadError;
        }
        std::uint8_t sum = 0;
        for (std::uint8_t b : bytes) {
            sum = static_cast<std::uint8_t>(sum + b);
        }
        if (sum != 0) {
            return kHexFileInvalidCrc;
        }
        const std::uint32_t offset = static_cast<std::uint32_t>(bytes[1] << 8 | bytes[2]);
        const std::uint8_t type = bytes[3];
        if ((type == 0x02 || type == 0x04) && bytes[0] < 2) {
            return kFileReadError; // the address record has no 16-bit value
        }
        switch (type) {
        case 0x00: {
            const std::uint32_t address = upper + offset;
            if (!InFlash(address, bytes[0])) {
                return kInvalidImageSize;
            }
            std::copy(bytes.begin() + 4, bytes.end() - 1, image.data() + address);
            break;
        }
        case 0x01:
            return kOk;
        case 0x02:
            upper = static_cast<std::uint32_t>((bytes[4] << 8 | bytes[5]) << 4);
            break;
        case 0x04:
            upper = static_cast<std::uint32_t>((bytes[4] << 8 | bytes[5]) << 16);
            break;
        default:
            break;
        }
    }
    return kOk;
}

std::uint32_t LoadImageFile(const char* path, bool hex, Flash& image) {
    std::string contents;
    if (const std::uint32_t status = ReadWholeFile(path, contents); status != kOk) {
        return status;
    }
    if (hex) {
        return ParseHex(contents, image);
    }
    if (contents.size() > kFlashSize) {
        return kInvalidImageSize;
    }
    image.assign(kFlashSize, 0xFF);
    std::copy(contents.begin(), contents.end(), image.begin());
    return kOk;
}

} // namespace ft9sim
