// The 27 entry points of the simulated FT9DebugLib, plus the symbol that marks it as simulated.
//
// A simulated FT900 with 256 KiB of flash (kept in a file), 64 KiB of RAM, 32 registers,
// four breakpoints and 128 eFuse bits. Every call first honours FT9SIM_FAIL, then does its
// work and appends one line to the call log. Calls that need the target answer
// FT_DEVICE_NOT_OPENED until FT9_OpenProg; null addresses answer FT_INVALID_PARAMETER.
// No exception leaves an entry point.
#include "device/ft9_entry_points.h"
#include "simulator/sim_crc.h"
#include "simulator/sim_image_file.h"
#include "simulator/sim_target.h"
#include "simulator/sim_write_hold.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>

#if defined(_WIN32)
// C linkage keeps each exported name unmangled, so the program can look the function up by its
// plain name.
#define FT9SIM_EXPORT extern "C" __declspec(dllexport)
#else
#define FT9SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace ft9sim {
namespace {

// These are the status numbers the bodies below return. kFlashSize and kInvalidImageSize are used
// here too but come from the included headers.
constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kDeviceNotOpened = 3;
constexpr std::uint32_t kIoError = 4;
constexpr std::uint32_t kInvalidParameter = 6;
constexpr std::uint32_t kFailedToWriteDevice = 10;
// This is the answer Call gives when it has caught an exception.
constexpr std::uint32_t kOtherError = 18;

constexpr std::uint32_t kRamSize = 0x10000;
constexpr std::uint32_t kRegisterCount = 32;
constexpr std::uint32_t kBreakpointCount = 4;
constexpr std::uint32_t kEFuseBits = 128;
// Flash is programmed in steps of this size: 256 KiB makes 64 steps. The flash size must stay a
// multiple of it, or the last progress report would fall short of the full size.
constexpr std::uint32_t kProgressStep = 4096;
// The boot loader lives in the top 4 KiB of flash.
constexpr std::uint32_t kBootLoaderZone = kFlashSize - 0x1000;
// The bit that FT9SIM_CORRUPT gets wrong.
constexpr std::uint32_t kCorruptByte = 0x100;

// This state lives in process memory and is gone when the process ends. The flash is not part of
// it: the calls below reach it through LoadFlash and StoreFlash.
struct Target {
    bool open = false;
    bool debug = false;
    FT9_LoadProgressFn progress = nullptr;
    std::uint32_t tube = 0;
    std::array<std::uint32_t, kRegisterCount> registers{};
    std::array<std::uint32_t, kBreakpointCount> breakpoints{};
    // The 128 bits are packed into 16 bytes, with bit n in byte n / 8.
    std::array<std::uint8_t, kEFuseBits / 8> efuse{};
    // The vector is spelt out because a member initialiser cannot use plain parentheses, and
    // braces would list two elements instead of giving a count.
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(kRamSize, 0);
};

// One target, created on first use, is shared by the entry points. There is no lock around it.
Target& Sim() {
    static Target target;
    return target;
}

std::string Hex(std::uint32_t value) {
    // The longest result, "0xFFFFFFFF", takes 11 characters with its terminator, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string Ptr(const void* p) {
    // Only null or not null is logged. Real addresses change from run to run and would make two
    // logs hard to compare.
    return p != nullptr ? "ptr" : "null";
}

std::string Name(const char* text) {
    // Null is handled before the append, which needs a real string. The quotes keep an empty name,
    // logged as "", distinct from null.
    if (text == nullptr) {
        return "null";
    }
    std::string quoted = "\"";
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

// Runs one entry point: the configured failure wins, then the body; one log line either way.
template <typename Body>
std::uint32_t Call(const char* name, const std::string& arguments, Body body) noexcept {
    // The body must return std::uint32_t on each path, as its lambda's return type is deduced and
    // every return must agree. The name has to be the exported one, because it selects the
    // configured failure and starts the log line.
    std::uint32_t status = kOtherError;
    try {
        if (auto failure = ConfiguredFailure(name)) {
            // With a configured failure the body does not run, so neither the target state nor the
            // caller's outputs change.
            status = *failure;
        } else {
            status = body();
        }
        // A call without arguments gets no extra blank: "FT9_Continue -> 0x0" against "FT9_Execute
        // address=0x100 -> 0x0". Logging sits inside the try, so an exception from it also yields
        // kOtherError, although the body's work is already done.
        Log(std::string(name) + (arguments.empty() ? "" : " " + arguments) + " -> " + Hex(status));
    } catch (...) {
        status = kOtherError;
    }
    return status;
}

bool InFlash(std::uint32_t address, std::uint32_t length) {
    // The length is compared with the room left because address + length can wrap: 0xFFFFFFFF plus
    // 2 is 1 in 32 bits. A zero length exactly at the end of flash is accepted.
    return address <= kFlashSize && length <= kFlashSize - address;
}

// Programs a whole image (shorter images are padded with the erased value), reporting
// progress and the CRC of what was meant to be written.
std::uint32_t Program(const std::uint8_t* image, std::uint32_t length, std::uint16_t* crc) {
    // The size is checked before the copy below, which would otherwise run past the end of the
    // buffer.
    if (length > kFlashSize) {
        return kInvalidImageSize;
    }
    Flash flash(kFlashSize, 0xFF);
    std::copy(image, image + length, flash.begin());
    // The CRC covers the full flash size including the 0xFF padding, and it is taken before the
    // corruption step can change the buffer.
    const std::uint16_t imageCrc = Crc16(flash.data(), flash.size());

    const unsigned kibps = ConfiguredKibPerSecond();
    // One step is 4 KiB, so at 64 KiB per second it lasts 4,000,000 / 64 = 62,500 microseconds and
    // the 64 steps take about 4 seconds. A rate of 0 means no delay and is handled apart to avoid
    // a division by zero.
    const auto stepTime = kibps == 0 ? std::chrono::microseconds(0)
                                     : std::chrono::microseconds(1000000ull * (kProgressStep / 1024) / kibps);
    // The pointer is copied once, so a callback registered while programming runs is used from the
    // next load on.
    FT9_LoadProgressFn progress = Sim().progress;
    if (progress != nullptr) {
        progress(0);
    }
    // done is the end of the current step, so the reports run 0, 4096, 8192 and so on up to the
    // flash size, which is included.
    for (std::uint32_t done = kProgressStep; done <= kFlashSize; done += kProgressStep) {
        // The wait comes before the step is reported, and it is given the step's start and end
        // offset.
        WaitWhileWriteHeld(done - kProgressStep, done);
        if (stepTime.count() > 0) {
            std::this_thread::sleep_for(stepTime);
        }
        if (progress != nullptr) {
            progress(static_cast<std::int32_t>(done));
        }
    }
    if (ConfiguredCorrupt()) {
        // One bit is flipped after the CRC was taken. The caller receives the CRC of the intended
        // image while the stored flash differs, so a later FT9_GetFlashCRC exposes the mismatch.
        flash[kCorruptByte] ^= 0x01;
    }
    // The flash is stored in one go after the last progress report; until then the earlier content
    // stays in place. The caller's CRC is set only if the store succeeds.
    if (!StoreFlash(flash)) {
        return kFailedToWriteDevice;
    }
    *crc = imageCrc;
    return kOk;
}

bool ZoneFree(const Flash& image) {
    // The image must be kFlashSize bytes long, as the loop indexes up to its end. One byte other
    // than 0xFF among the last 4096 makes the zone count as occupied.
    for (std::uint32_t i = kBootLoaderZone; i < kFlashSize; ++i) {
        if (image[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

bool Open() {
    return Sim().open;
}

constexpr std::uint32_t kTimeoutError = 0x800;

// The guard shared by the calls that need the target: the programmer must be open and a
// board attached (a call to a board that is not there times out).
std::uint32_t TargetGuard() {
    // The programmer is tested first, so a closed one answers kDeviceNotOpened whether or not a
    // board is attached.
    if (!Open()) {
        return kDeviceNotOpened;
    }
    return TargetAttached() ? kOk : kTimeoutError;
}

} // namespace
} // namespace ft9sim

using namespace ft9sim;

// This call bypasses Call, so it cannot be made to fail and leaves no log line. The text is a
// literal that the caller must not free.
FT9SIM_EXPORT const char* FT9_CALL FT9SIM_SimulatorName(void) {
    return "simulated FT900 (256 KiB flash)";
}

// No guard applies, so the callback can be set before FT9_OpenProg. It stays registered across
// close and reopen; null turns the reports off.
FT9SIM_EXPORT Ft9Status FT9_CALL FT9_SetLoadProgressClbk(FT9_LoadProgressFn callback) {
    return Call("FT9_SetLoadProgressClbk", "callback=" + Ptr(reinterpret_cast<const void*>(callback)), [&] {
        Sim().progress = callback;
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_EnableDebug(std::uint8_t enable) {
    // std::to_string takes the byte as an int, so the log shows a number and not a character.
    return Call("FT9_EnableDebug", "enable=" + std::to_string(enable), [&] {
        Sim().debug = enable != 0;
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_GetTube(std::uint32_t* value) {
    return Call("FT9_GetTube", "value=" + Ptr(value), [&] {
        // The guard comes before the argument check, here and in the other calls that need the
        // target: a null address on a closed programmer is answered with kDeviceNotOpened.
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        if (value == nullptr) {
            return kInvalidParameter;
        }
        *value = Sim().tube;
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_SetTube(std::uint32_t value) {
    return Call("FT9_SetTube", "value=" + Hex(value), [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        // The value is only remembered, for FT9_GetTube to return; a reset does not clear it.
        Sim().tube = value;
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_WriteReg(std::uint32_t reg, std::uint32_t value) {
    return Call("FT9_WriteReg", "reg=" + std::to_string(reg) + " value=" + Hex(value), [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        // Valid registers are 0 to 31; the check keeps the index inside the array.
        if (reg >= kRegisterCount) {
            return kInvalidParameter;
        }
        Sim().registers[reg] = value;
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_ReadRegs(std::uint32_t* values, std::uint32_t count) {
    return Call("FT9_ReadRegs", "values=" + Ptr(values) + " count=" + std::to_string(count), [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        // A count of 32 is the largest accepted. A count of 0 copies nothing, yet the address must
        // still not be null.
        if (values == nullptr || count > kRegisterCount) {
            return kInvalidParameter;
        }
        std::copy(Sim().registers.begin(), Sim().registers.begin() + count, values);
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_ReadPM(std::uint32_t address, std::uint8_t* data, std::uint32_t length) {
    return Call("FT9_ReadPM",
                "address=" + Hex(address) + " data=" + Ptr(data) + " length=" + std::to_string(length), [&] {
                    if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
                        return guard;
                    }
                    if (data == nullptr || !InFlash(address, length)) {
                        return kInvalidParameter;
                    }
                    // The flash is loaded again for each read, so the answer reflects what is
                    // stored now. If loading fails, the caller's buffer stays untouched.
                    Flash flash;
                    if (!LoadFlash(flash)) {
                        return kIoError;
                    }
                    std::copy(flash.data() + address, flash.data() + address + length, data);
                    return kOk;
                });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_WritePM(std::uint32_t address, const std::uint8_t* data,
                                             std::uint32_t length) {
    return Call("FT9_WritePM",
                "address=" + Hex(address) + " data=" + Ptr(data) + " length=" + std::to_string(length), [&] {
                    if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
                        return guard;
                    }
                    if (data == nullptr || !InFlash(address, length)) {
                        return kInvalidParameter;
                    }
                    // Flash is stored as a whole, so a partial write loads it, replaces the range
                    // and stores everything again. The bytes are simply overwritten: unlike in
                    // real flash, a bit can go from 0 to 1 without an erase.
                    Flash flash;
                    if (!LoadFlash(flash)) {
                        return kIoError;
                    }
                    std::copy(data, data + length, flash.data() + address);
                    return StoreFlash(flash) ? kOk : kFailedToWriteDevice;
                });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_SetBrk(std::uint32_t index, std::uint32_t address) {
    return Call("FT9_SetBrk", "index=" + std::to_string(index) + " address=" + Hex(address), [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        // Breakpoints are numbered 0 to 3. The address is recorded without a range check.
        if (index >= kBreakpointCount) {
            return kInvalidParameter;
        }
        Sim().breakpoints[index] = address;
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_Execute(std::uint32_t address) {
    return Call("FT9_Execute", "address=" + Hex(address), [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        // Nothing is executed; only the address is judged. It has to lie inside flash, so one
        // equal to kFlashSize is refused, although InFlash accepts it for an empty range.
        return address < kFlashSize ? kOk : kInvalidParameter;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_Continue(void) {
    // There is no running state to resume, so the guard's status is the whole answer.
    return Call("FT9_Continue", "", [&] { return TargetGuard(); });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_Reset(std::uint8_t flag) {
    return Call("FT9_Reset", "flag=" + std::to_string(flag), [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        // Only the registers are cleared. RAM, breakpoints, eFuses, the tube value and the flash
        // survive, and the flag has no effect beyond its log entry.
        Sim().registers.fill(0);
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_EraseChip(void) {
    return Call("FT9_EraseChip", "", [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        // Erasing stores a full image of 0xFF, the same value that Program uses for padding.
        return StoreFlash(Flash(kFlashSize, 0xFF)) ? kOk : kFailedToWriteDevice;
    });
}

namespace {
// FT9_LoadBinFile and FT9_LoadHexFile: program the flash from an image file on disk.
Ft9Status LoadFileEntry(const char* name, bool hex, const char* path, const char* bootFile,
                        std::uint32_t reserved, std::uint16_t* crc) {
    // bootFile and reserved are only logged. The name is passed in so that the log line and the
    // configured failure belong to the export that was called, not to this helper.
    return Call(name,
                "path=" + Name(path) + " bootFile=" + Name(bootFile) + " value=" + Hex(reserved) +
                    " crc=" + Ptr(crc),
                [&] {
                    if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
                        return guard;
                    }
                    if (path == nullptr || crc == nullptr) {
                        return kInvalidParameter;
                    }
                    Flash image;
                    // A status from the image loader goes back to the caller unchanged, before any
                    // progress is reported or flash is touched.
                    if (const std::uint32_t status = LoadImageFile(path, hex, image); status != kOk) {
                        return status;
                    }
                    // The full flash size is passed as the length, so this relies on LoadImageFile
                    // having filled the image to that size.
                    return Program(image.data(), kFlashSize, crc);
                });
}
} // namespace

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_LoadBinFile(const char* path, const char* bootFile,
                                                 std::uint32_t reserved, std::uint16_t* crc) {
    return LoadFileEntry("FT9_LoadBinFile", false, path, bootFile, reserved, crc);
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_LoadHexFile(const char* path, const char* bootFile,
                                                 std::uint32_t reserved, std::uint16_t* crc) {
    return LoadFileEntry("FT9_LoadHexFile", true, path, bootFile, reserved, crc);
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_WriteRAMBlock(std::uint32_t address, const std::uint8_t* data,
                                                   std::uint32_t length) {
    return Call("FT9_WriteRAMBlock",
                "address=" + Hex(address) + " data=" + Ptr(data) + " length=" + std::to_string(length), [&] {
                    if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
                        return guard;
                    }
                    // This is the same wrap-proof range test as InFlash, measured against the 64
                    // KiB of RAM: address 0xFFFF allows a length of 1 at most.
                    if (data == nullptr || address > kRamSize || length > kRamSize - address) {
                        return kInvalidParameter;
                    }
                    std::copy(data, data + length, Sim().ram.data() + address);
                    return kOk;
                });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_ReadRAMBlock(std::uint32_t address, std::uint8_t* data,
                                                  std::uint32_t length) {
    return Call("FT9_ReadRAMBlock",
                "address=" + Hex(address) + " data=" + Ptr(data) + " length=" + std::to_string(length), [&] {
                    if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
                        return guard;
                    }
                    if (data == nullptr || address > kRamSize || length > kRamSize - address) {
                        return kInvalidParameter;
                    }
                    // RAM contents last as long as the process, so data written earlier is still
                    // there after a close and reopen or a reset.
                    std::copy(Sim().ram.data() + address, Sim().ram.data() + address + length, data);
                    return kOk;
                });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_OpenProg(void) {
    return Call("FT9_OpenProg", "", [&] {
        // Opening succeeds without a board and may be repeated. A missing board shows only later,
        // when TargetGuard answers with the timeout.
        Sim().open = true;
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_CloseProg(void) {
    return Call("FT9_CloseProg", "", [&] {
        // A second close is an error, unlike a second open. Closing clears just this flag and
        // keeps the rest of the target state.
        if (!Open()) {
            return kDeviceNotOpened;
        }
        Sim().open = false;
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_IsBinBtlZoneFree(const char* path, std::uint8_t* isFree) {
    return Call("FT9_IsBinBtlZoneFree", "path=" + Name(path) + " isFree=" + Ptr(isFree), [&] {
        // The question concerns a file and not the board, so there is no guard and the programmer
        // may be closed. The result is written only when the file could be loaded.
        if (path == nullptr || isFree == nullptr) {
            return kInvalidParameter;
        }
        Flash image;
        if (const std::uint32_t status = LoadImageFile(path, false, image); status != kOk) {
            return status;
        }
        *isFree = ZoneFree(image) ? 1 : 0;
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_IsHexBtlZoneFree(const char* path, std::uint8_t* isFree) {
    return Call("FT9_IsHexBtlZoneFree", "path=" + Name(path) + " isFree=" + Ptr(isFree), [&] {
        if (path == nullptr || isFree == nullptr) {
            return kInvalidParameter;
        }
        Flash image;
        // This differs from the binary variant only in the flag that makes the loader read the
        // file as HEX.
        if (const std::uint32_t status = LoadImageFile(path, true, image); status != kOk) {
            return status;
        }
        *isFree = ZoneFree(image) ? 1 : 0;
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_GetChipID(std::uint32_t* identity) {
    return Call("FT9_GetChipID", "identity=" + Ptr(identity), [&] {
        // Only the programmer has to be open. TargetGuard is not used because a missing board is
        // no error here: the call succeeds with identity 0.
        if (!Open()) {
            return kDeviceNotOpened;
        }
        if (identity == nullptr) {
            return kInvalidParameter;
        }
        *identity = TargetAttached() ? ConfiguredChipId() : 0; // no board: no chip answers
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_HWReset(void) {
    return Call("FT9_HWReset", "", [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        // The effect equals that of FT9_Reset: the registers go to 0 and the rest is kept.
        Sim().registers.fill(0);
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_ReadEFuse(std::uint32_t index, std::uint8_t* value) {
    return Call("FT9_ReadEFuse", "index=" + std::to_string(index) + " value=" + Ptr(value), [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        // The index counts bytes, 0 to 15, whereas FT9_WriteEFuseBit counts bits, 0 to 127.
        if (value == nullptr || index >= Sim().efuse.size()) {
            return kInvalidParameter;
        }
        *value = Sim().efuse[index];
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_WriteEFuseBit(std::uint32_t bit) {
    return Call("FT9_WriteEFuseBit", "bit=" + std::to_string(bit), [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        if (bit >= kEFuseBits) {
            return kInvalidParameter;
        }
        // Bit 10 lands in byte 1 with mask 0x04. The OR can only set bits, as with real fuses, and
        // no entry point clears them again. The cast is needed because the operands are promoted
        // to int or wider.
        Sim().efuse[bit / 8] = static_cast<std::uint8_t>(Sim().efuse[bit / 8] | (1u << (bit % 8)));
        return kOk;
    });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_LoadBinArray(const std::uint8_t* image, std::uint32_t length,
                                                  const char* bootFile, std::uint32_t reserved,
                                                  std::uint16_t* crc) {
    return Call("FT9_LoadBinArray",
                "image=" + Ptr(image) + " length=" + std::to_string(length) + " bootFile=" + Name(bootFile) +
                    " value=" + Hex(reserved) + " crc=" + Ptr(crc),
                [&] {
                    if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
                        return guard;
                    }
                    if (image == nullptr || crc == nullptr) {
                        return kInvalidParameter;
                    }
                    // The upper limit on length is checked inside Program, which copies the image
                    // into a buffer of its own. The caller's array is not modified.
                    return Program(image, length, crc);
                });
}

FT9SIM_EXPORT Ft9Status FT9_CALL FT9_GetFlashCRC(std::uint16_t* crc) {
    return Call("FT9_GetFlashCRC", "crc=" + Ptr(crc), [&] {
        if (const std::uint32_t guard = TargetGuard(); guard != kOk) {
            return guard;
        }
        if (crc == nullptr) {
            return kInvalidParameter;
        }
        // The CRC is computed over the entire stored flash, erased bytes included. After an
        // undisturbed load it equals the CRC that load returned, provided the same algorithm is
        // still selected.
        Flash flash;
        if (!LoadFlash(flash)) {
            return kIoError;
        }
        *crc = Crc16(flash.data(), flash.size());
        return kOk;
    });
}

// Every export keeps the exact type the program binds it with: the nine entry points the
// program calls, the eighteen it only resolves, and the simulator's own symbol.
static_assert(std::is_same_v<decltype(&FT9_SetLoadProgressClbk), FT9_SetLoadProgressClbk_t>);
// The program binds these functions by name at run time, where a differing signature would go
// unnoticed. Comparing the types here turns such a difference into a compile error, so a changed
// export and its _t type have to be edited together.
static_assert(std::is_same_v<decltype(&FT9_Reset), FT9_Reset_t>);
static_assert(std::is_same_v<decltype(&FT9_EraseChip), FT9_EraseChip_t>);
static_assert(std::is_same_v<decltype(&FT9_OpenProg), FT9_OpenProg_t>);
static_assert(std::is_same_v<decltype(&FT9_CloseProg), FT9_CloseProg_t>);
static_assert(std::is_same_v<decltype(&FT9_GetChipID), FT9_GetChipID_t>);
static_assert(std::is_same_v<decltype(&FT9_HWReset), FT9_HWReset_t>);
static_assert(std::is_same_v<decltype(&FT9_LoadBinArray), FT9_LoadBinArray_t>);
static_assert(std::is_same_v<decltype(&FT9_GetFlashCRC), FT9_GetFlashCRC_t>);
static_assert(std::is_same_v<decltype(&FT9_EnableDebug), FT9_EnableDebug_t>);
static_assert(std::is_same_v<decltype(&FT9_GetTube), FT9_GetTube_t>);
static_assert(std::is_same_v<decltype(&FT9_SetTube), FT9_SetTube_t>);
static_assert(std::is_same_v<decltype(&FT9_WriteReg), FT9_WriteReg_t>);
static_assert(std::is_same_v<decltype(&FT9_ReadRegs), FT9_ReadRegs_t>);
static_assert(std::is_same_v<decltype(&FT9_ReadPM), FT9_ReadPM_t>);
static_assert(std::is_same_v<decltype(&FT9_WritePM), FT9_WritePM_t>);
static_assert(std::is_same_v<decltype(&FT9_SetBrk), FT9_SetBrk_t>);
static_assert(std::is_same_v<decltype(&FT9_Execute), FT9_Execute_t>);
static_assert(std::is_same_v<decltype(&FT9_Continue), FT9_Continue_t>);
static_assert(std::is_same_v<decltype(&FT9_LoadBinFile), FT9_LoadBinFile_t>);
static_assert(std::is_same_v<decltype(&FT9_LoadHexFile), FT9_LoadHexFile_t>);
static_assert(std::is_same_v<decltype(&FT9_WriteRAMBlock), FT9_WriteRAMBlock_t>);
static_assert(std::is_same_v<decltype(&FT9_ReadRAMBlock), FT9_ReadRAMBlock_t>);
static_assert(std::is_same_v<decltype(&FT9_IsBinBtlZoneFree), FT9_IsBinBtlZoneFree_t>);
static_assert(std::is_same_v<decltype(&FT9_IsHexBtlZoneFree), FT9_IsHexBtlZoneFree_t>);
static_assert(std::is_same_v<decltype(&FT9_ReadEFuse), FT9_ReadEFuse_t>);
static_assert(std::is_same_v<decltype(&FT9_WriteEFuseBit), FT9_WriteEFuseBit_t>);
static_assert(std::is_same_v<decltype(&FT9SIM_SimulatorName), FT9SIM_SimulatorName_t>);
