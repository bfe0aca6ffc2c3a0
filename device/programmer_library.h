// The programmer library binding: the 27 entry points of FT9DebugLib and how they are found.
//
// LoadProgrammerLibrary takes, in this order:
//   1. the library file that HALDRIX_LIBRARY names by its absolute path (nothing else then);
//   2. the vendor's library (FT9DebugLib.dll on Windows, libFT9DebugLib.so elsewhere) in the
//      folder of the running executable, then on the system's library path;
//   3. only when no vendor library was found anywhere: our simulated target, which has a name
//      of its own (FT9DebugLib-simulated.dll, libFT9DebugLib-simulated.so) beside the
//      executable, so it never hides a vendor library and no package owns the vendor's name.
// A vendor library that is found but cannot be loaded is a failure, never the simulator.
// Never in the current folder, where anyone could plant a library. Every entry point is
// resolved by name and a library that lacks one is refused, naming it. The loaded library
// stays loaded for as long as the LoadedProgrammerLibrary that owns it lives.
//
// The entry points themselves are declared in device/ft9_entry_points.h.
//
// A library that also exports FT9SIM_SimulatorName is our simulated target; any other
// library is treated as real hardware.
#pragma once

#include "device/ft9_entry_points.h"
#include "platform/dynamic_library.h"
#include "platform/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace haldrix {

using ProgrammerStatus = std::uint32_t;

// The resolved entry points, in resolution order.
struct ProgrammerLibrary {
    FT9_SetLoadProgressClbk_t FT9_SetLoadProgressClbk = nullptr;
    FT9_EnableDebug_t FT9_EnableDebug = nullptr;
    FT9_GetTube_t FT9_GetTube = nullptr;
    FT9_SetTube_t FT9_SetTube = nullptr;
    FT9_WriteReg_t FT9_WriteReg = nullptr;
    FT9_ReadRegs_t FT9_ReadRegs = nullptr;
    FT9_ReadPM_t FT9_ReadPM = nullptr;
    FT9_WritePM_t FT9_WritePM = nullptr;
    FT9_SetBrk_t FT9_SetBrk = nullptr;
    FT9_Execute_t FT9_Execute = nullptr;
    FT9_Continue_t FT9_Continue = nullptr;
    FT9_Reset_t FT9_Reset = nullptr;
    FT9_EraseChip_t FT9_EraseChip = nullptr;
    FT9_LoadBinFile_t FT9_LoadBinFile = nullptr;
    FT9_LoadHexFile_t FT9_LoadHexFile = nullptr;
    FT9_WriteRAMBlock_t FT9_WriteRAMBlock = nullptr;
    FT9_ReadRAMBlock_t FT9_ReadRAMBlock = nullptr;
    FT9_OpenProg_t FT9_OpenProg = nullptr;
    FT9_CloseProg_t FT9_CloseProg = nullptr;
    FT9_IsBinBtlZoneFree_t FT9_IsBinBtlZoneFree = nullptr;
    FT9_IsHexBtlZoneFree_t FT9_IsHexBtlZoneFree = nullptr;
    FT9_GetChipID_t FT9_GetChipID = nullptr;
    FT9_HWReset_t FT9_HWReset = nullptr;
    FT9_ReadEFuse_t FT9_ReadEFuse = nullptr;
    FT9_WriteEFuseBit_t FT9_WriteEFuseBit = nullptr;
    FT9_LoadBinArray_t FT9_LoadBinArray = nullptr;
    FT9_GetFlashCRC_t FT9_GetFlashCRC = nullptr;
};

// The 27 entry-point names, in resolution order.
inline constexpr int kEntryPointCount = 27;
extern const char* const kEntryPointNames[kEntryPointCount];

// Name of the symbol that marks our simulated library.
inline constexpr const char* kSimulatorSymbol = "FT9SIM_SimulatorName";

// "FT9DebugLib.dll" on Windows, "libFT9DebugLib.so" elsewhere: the vendor's library.
std::string ProgrammerLibraryFileName();

// "FT9DebugLib-simulated.dll" on Windows, "libFT9DebugLib-simulated.so" elsewhere: ours.
std::string SimulatedLibraryFileName();

// The variable that names a programmer library file by its absolute path.
inline constexpr const char* kLibraryVariable = "HALDRIX_LIBRARY";

// A loaded programmer library. Move-only; the entry points are valid while it lives.
struct LoadedProgrammerLibrary {
    platform::DynamicLibrary module;
    ProgrammerLibrary entries;
    std::string path;          // where it was found ("system library path: NAME" when by name)
    bool simulated = false;    // it exports kSimulatorSymbol
    std::string simulatorName; // the simulator's own description when simulated
};

// Loads the programmer library in the order above. A failure's message is a sentence naming
// the library, the places searched, and the missing entry point when one is missing.
Result<LoadedProgrammerLibrary> LoadProgrammerLibrary();

// The same order with its inputs given: named (HALDRIX_LIBRARY, empty when unset), the
// program's folder and whether the system's library path is searched. For tests and tools.
Result<LoadedProgrammerLibrary>
LoadProgrammerLibraryInOrder(const std::string& named, const std::string& programFolder, bool trySystemPath);

// Loads the library file fileName from the given folders in order and then, when
// trySystemPath is true, from the system's library path. For tests and tools.
Result<LoadedProgrammerLibrary> LoadProgrammerLibraryFrom(const std::vector<std::string>& folders,
                                                          const std::string& fileName, bool trySystemPath);

// Resolves the entry points from an already loaded module; returns the name of the first
// missing entry point, or an empty string when all 27 are present.
std::string ResolveEntryPoints(const platform::DynamicLibrary& module, ProgrammerLibrary& entries);

} // namespace haldrix
