// The production bench of the end-to-end tests: the firmware, the board file that the
// simulator takes as the board on the fixture, the records, and helpers to read them.
#pragma once

#include "checksums/sha256.h"
#include "cli/tests/cli_process.h"
#include "image/image_files.h"
#include "testsupport/simulator_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>

namespace haldrix::cli::testing {

using ft9sim::testing::Names;
using ft9sim::testing::ReadBytes;
using ft9sim::testing::ReadLines;
using ft9sim::testing::SetEnv;
using ft9sim::testing::SimulatorScratch;
using ft9sim::testing::UnsetEnv;
using Strings = std::vector<std::string>;

inline constexpr std::uint32_t kSerialAddress = 0x3FF00;

inline std::size_t CountOf(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += word.size()) {
        ++count;
    }
    return count;
}

// A bench: the firmware (data in the first 64 KiB, the serial's place erased), and the
// board file that the simulator takes as the board on the fixture.
class Bench : public ::testing::Test {
  public:
    Bench() : scratch_("bench") {
        image_.fill(0xFF);
        for (std::size_t i = 0; i < 0x10000; ++i) {
            image_[i] = static_cast<std::uint8_t>(i * 13 + 5);
        }
        firmware_ = (scratch_.folder / "fw.hex").string();
        std::ofstream(firmware_, std::ios::binary) << FormatHexText(image_);
        board_ = scratch_.folder / "board";
        SetEnv("FT9SIM_PRESENT", board_.string());
    }
    ~Bench() override { UnsetEnv("FT9SIM_PRESENT"); }

    // Puts board number n on the fixture, with its own flash and any settings of its own.
    void Attach(int n, const std::string& settings = {}) const {
        const auto fresh = scratch_.folder / "board.new";
        std::ofstream(fresh) << "FT9SIM_FLASH=" << Flash(n).string() << "\n" << settings;
        std::filesystem::rename(fresh, board_); // the simulator never sees half a board
    }
    void Detach() const { std::filesystem::remove(board_); }
    // Takes the programmed board off and waits until the run has seen it go (it asks for
    // the next one: the count-th time).
    void Swap(CliProcess& run, std::size_t count) const {
        Detach();
        ASSERT_TRUE(WaitUntil([&] { return CountOf(run.Err(), "connect the next board") >= count; }))
            << run.Err();
    }
    std::filesystem::path Flash(int n) const {
        return scratch_.folder / ("flash" + std::to_string(n) + ".bin");
    }
    std::filesystem::path Path(const char* name) const { return scratch_.folder / name; }
    std::string Db() const { return Path("line.db").string(); }

    // The units of the records, as `units --json` gives them.
    std::vector<nlohmann::json> Units() const {
        const auto listed = RunCli({"--json", "units", "--db", Db()}, scratch_.folder);
        EXPECT_EQ(listed.code, 0) << listed.err;
        std::vector<nlohmann::json> units;
        for (const std::string& line : Lines(listed.out)) {
            units.push_back(nlohmann::json::parse(line));
        }
        return units;
    }

    // The image with serial put at the serial's place.
    std::vector<std::uint8_t> WithSerial(std::uint32_t serial) const {
        std::vector<std::uint8_t> bytes(image_.begin(), image_.end());
        for (std::uint32_t i = 0; i < 4; ++i) {
            bytes[kSerialAddress + i] = static_cast<std::uint8_t>(serial >> (8 * i));
        }
        return bytes;
    }

    SimulatorScratch scratch_;
    CodeImage image_{};
    std::string firmware_;
    std::filesystem::path board_;
};

// Every connection the run opened was closed before the next one and at the end.
inline void ExpectEveryOpenClosed(const Strings& calls) {
    bool open = false;
    for (const std::string& call : calls) {
        if (call.starts_with("FT9_OpenProg -> 0x0")) {
            EXPECT_FALSE(open) << "opened twice";
            open = true;
        } else if (call.starts_with("FT9_CloseProg")) {
            open = false;
        }
    }
    EXPECT_FALSE(open) << "left open at the end";
}

// Splits one CSV line as Python's csv module does for the fields this record holds.
inline Strings CsvFields(const std::string& line) {
    Strings fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back().push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back().push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back().push_back(c);
        }
    }
    return fields;
}

} // namespace haldrix::cli::testing
