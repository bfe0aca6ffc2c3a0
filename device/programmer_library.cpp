// Finding and binding the programmer library: the safe search and the 27 entry points.
#include "device/programmer_library.h"

#include "platform/file_path.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace haldrix {

// Finds the programmer library, opens it and fills a table of function pointers from it. The
// search settles on one opened module, and binding makes that a usable result only if every entry
// point resolves; the simulator's mark is looked up last and may be absent. The names below and
// the steps in ResolveEntryPoints are matched by position alone, so both must change together and
// keep the same order.
const char* const kEntryPointNames[kEntryPointCount] = {
    "FT9_SetLoadProgressClbk",
    "FT9_EnableDebug",
    "FT9_GetTube",
    "FT9_SetTube",
    "FT9_WriteReg",
    "FT9_ReadRegs",
    "FT9_ReadPM",
    "FT9_WritePM",
    "FT9_SetBrk",
    "FT9_Execute",
    "FT9_Continue",
    "FT9_Reset",
    "FT9_EraseChip",
    "FT9_LoadBinFile",
    "FT9_LoadHexFile",
    "FT9_WriteRAMBlock",
    "FT9_ReadRAMBlock",
    "FT9_OpenProg",
    "FT9_CloseProg",
    "FT9_IsBinBtlZoneFree",
    "FT9_IsHexBtlZoneFree",
    "FT9_GetChipID",
    "FT9_HWReset",
    "FT9_ReadEFuse",
    "FT9_WriteEFuseBit",
    "FT9_LoadBinArray",
    "FT9_GetFlashCRC",
};

namespace {

// Overwrites the slot even when the symbol is missing, leaving it null. The cast checks no
// signature: the slot's type must agree with the library's function, or calling through it is
// undefined.
template <typename Fn> bool Resolve(const platform::DynamicLibrary& module, const char* name, Fn& slot) {
    // The generic procedure type converts to any function pointer type.
    slot = reinterpret_cast<Fn>(module.Symbol(name));
    return slot != nullptr;
}

} // namespace

std::string ProgrammerLibraryFileName() {
    return platform::SharedLibraryFileName("FT9DebugLib");
}

std::string SimulatedLibraryFileName() {
    return platform::SharedLibraryFileName("FT9DebugLib-simulated");
}

// Tries every slot even after a failure and returns the first missing name in table order; an
// empty string means that all are bound.
std::string ResolveEntryPoints(const platform::DynamicLibrary& module, ProgrammerLibrary& e) {
    // Each line binds one slot to the name at the same position of kEntryPointNames.
    std::string missing;
    // The index advances whether or not a name resolves, so one gap does not shift later slots. It
    // starts at 0 with FT9_SetLoadProgressClbk and the last step uses 26, FT9_GetFlashCRC.
    int i = 0;
    auto step = [&](auto& slot) {
        const char* name = kEntryPointNames[i++];
        if (!Resolve(module, name, slot) && missing.empty()) {
            missing = name;
        }
    };
    step(e.FT9_SetLoadProgressClbk);
    step(e.FT9_EnableDebug);
    step(e.FT9_GetTube);
    step(e.FT9_SetTube);
    step(e.FT9_WriteReg);
    step(e.FT9_ReadRegs);
    step(e.FT9_ReadPM);
    step(e.FT9_WritePM);
    step(e.FT9_SetBrk);
    step(e.FT9_Execute);
    step(e.FT9_Continue);
    step(e.FT9_Reset);
    step(e.FT9_EraseChip);
    step(e.FT9_LoadBinFile);
    step(e.FT9_LoadHexFile);
    step(e.FT9_WriteRAMBlock);
    step(e.FT9_ReadRAMBlock);
    step(e.FT9_OpenProg);
    step(e.FT9_CloseProg);
    step(e.FT9_IsBinBtlZoneFree);
    step(e.FT9_IsHexBtlZoneFree);
    step(e.FT9_GetChipID);
    step(e.FT9_HWReset);
    step(e.FT9_ReadEFuse);
    step(e.FT9_WriteEFuseBit);
    step(e.FT9_LoadBinArray);
    step(e.FT9_GetFlashCRC);
    return missing;
}

namespace {

// Binds a loaded module: every entry point, and the simulator's mark.
Result<LoadedProgrammerLibrary> Bind(LoadedProgrammerLibrary loaded) {
    // Checked before the simulator's symbol is called, so a module with an incomplete interface is
    // refused without running any of its entry points.
    const std::string missing = ResolveEntryPoints(loaded.module, loaded.entries);
    if (!missing.empty()) {
        return Fail("The programmer library " + loaded.path + " lacks the entry point " + missing + ".");
    }
    FT9SIM_SimulatorName_t name = nullptr;
    if (Resolve(loaded.module, kSimulatorSymbol, name)) {
        loaded.simulated = true;
        const char* text = name();
        // A null answer gets a stock text, because a std::string must not be built from a null
        // pointer.
        loaded.simulatorName = text != nullptr ? text : "simulated target";
    }
    return loaded;
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(platform::FileSystemPath(path), error);
}

// found: whether a file of that name was there anywhere (loadable or not).
Result<LoadedProgrammerLibrary> LoadFrom(const std::vector<std::string>& folders, const std::string& fileName,
                                         bool trySystemPath, bool& found) {
    LoadedProgrammerLibrary loaded;
    std::string searched;
    std::string reasons;
    found = false;
    auto note = [&](const std::string& place, const std::string& reason) {
        searched += searched.empty() ? place : ", " + place;
        reasons += "\n  " + place + ": " + reason;
    };
    for (const std::string& folder : folders) {
        if (folder.empty()) {
            continue; // an unknown folder is never taken to mean the current one
        }
        const std::string path = platform::JoinPath(folder, fileName);
        found = found || FileExists(path);
        Result<platform::DynamicLibrary> module = platform::DynamicLibrary::OpenPath(path);
        if (module.ok()) {
            loaded.module = std::move(module).value();
            loaded.path = path;
            break;
        }
        note(folder, module.error().message);
    }
    if (!loaded.module.IsLoaded() && trySystemPath) {
        found = found || platform::DynamicLibrary::OnSystemPath(fileName);
        Result<platform::DynamicLibrary> module = platform::DynamicLibrary::OpenFromSystemPath(fileName);
        if (module.ok()) {
            loaded.module = std::move(module).value();
            loaded.path = fileName + " (from " + platform::SystemLibraryPathDescription() + ")";
        } else {
            note(platform::SystemLibraryPathDescription(), module.error().message);
        }
    }
    if (!loaded.module.IsLoaded()) {
        return Fail("The programmer library " + fileName + (found ? " cannot be loaded" : " was not found") +
                    ". Searched: " + searched + "." + reasons);
    }
    return Bind(std::move(loaded));
}

} // namespace

Result<LoadedProgrammerLibrary> LoadProgrammerLibraryFrom(const std::vector<std::string>& folders,
                                                          const std::string& fileName, bool trySystemPath) {
    bool found = false;
    return LoadFrom(folders, fileName, trySystemPath, found);
}

Result<LoadedProgrammerLibrary>
LoadProgrammerLibraryInOrder(const std::string& named, const std::string& programFolder, bool trySystemPath) {
    if (!named.empty()) {
        if (!platform::FileSystemPath(named).is_absolute()) {
            return Fail(
                std::string(kLibraryVariable) + " names " + named +
                ", which is not an absolute path; the programmer library is loaded by absolute path only.");
        }
        Result<platform::DynamicLibrary> module = platform::DynamicLibrary::OpenPath(named);
        if (!module.ok()) {
            return Fail("The programmer library " + named + " (named by " + kLibraryVariable +
                        ") cannot be loaded: " + module.error().message);
        }
        LoadedProgrammerLibrary loaded;
        loaded.module = std::move(module).value();
        loaded.path = named;
        return Bind(std::move(loaded));
    }
    bool found = false;
    Result<LoadedProgrammerLibrary> vendor =
        LoadFrom({programFolder}, ProgrammerLibraryFileName(), trySystemPath, found);
    if (vendor.ok() || found) {
        return vendor; // a vendor library that fails is never replaced by the simulator
    }
    Result<LoadedProgrammerLibrary> simulated =
        LoadProgrammerLibraryFrom({programFolder}, SimulatedLibraryFileName(), false);
    if (simulated.ok()) {
        return simulated;
    }
    return Fail(vendor.error().message + "\nNor is the simulated target there: " + simulated.error().message);
}

Result<LoadedProgrammerLibrary> LoadProgrammerLibrary() {
    const char* named = std::getenv(kLibraryVariable);
    // An unset variable yields null and is passed as an empty string, so unset and empty alike
    // lead to the ordinary search.
    return LoadProgrammerLibraryInOrder(named != nullptr ? named : "", platform::ExecutableFolder(), true);
}

} // namespace haldrix
