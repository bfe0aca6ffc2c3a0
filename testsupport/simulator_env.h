// Environment and scratch-folder helpers for the tests that drive the simulated target.
#pragma once

#include "testsupport/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ft9sim::testing {

inline void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The first word of each line: the entry point's name.
inline std::vector<std::string> Names(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}

// A fresh scratch folder with the simulator's flash file and log inside, set up through
// the environment (on POSIX also the state folder, XDG_STATE_HOME, where the programs keep
// the library's learned CRC); removed (and the settings cleared) at the end.
class SimulatorScratch {
  public:
    explicit SimulatorScratch(const std::string& tag) : scratch_("ft9sim-" + tag) {
        ClearSettings();
        SetEnv("FT9SIM_FLASH", flash.string());
        SetEnv("FT9SIM_LOG", log.string());
        SetEnv("FT9SIM_KIBPS", "0");
#ifndef _WIN32
        // What the programs learn about the library's CRC stays in the scratch folder.
        SetEnv("XDG_STATE_HOME", (folder / "state").string());
#endif
    }
    ~SimulatorScratch() {
        ClearSettings();
        UnsetEnv("XDG_STATE_HOME");
    }
    SimulatorScratch(const SimulatorScratch&) = delete;
    SimulatorScratch& operator=(const SimulatorScratch&) = delete;

  private:
    static void ClearSettings() {
        for (const char* name : {"FT9SIM_FLASH", "FT9SIM_LOG", "FT9SIM_KIBPS", "FT9SIM_FAIL",
                                 "FT9SIM_CORRUPT", "FT9SIM_CHIPID", "FT9SIM_CRC", "FT9SIM_PRESENT", "FT9SIM_HOLD"}) {
            UnsetEnv(name);
        }
    }
    haldrix::testing::ScratchFolder scratch_;

  public:
    const std::filesystem::path folder = scratch_.path();
    const std::filesystem::path flash = folder / "flash.bin";
    const std::filesystem::path log = folder / "calls.log";
};

} // namespace ft9sim::testing
