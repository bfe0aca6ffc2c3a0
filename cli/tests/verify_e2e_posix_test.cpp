// verify, blank and write --skip-identical end to end: haldrix-cli against the simulated
// library under several CRC algorithms (FT9SIM_CRC), one unlisted. Each run learns the
// library's CRC in a scratch state folder (XDG_STATE_HOME), never the user's.
#include "checksums/crc_catalogue.h"
#include "cli/tests/cli_process.h"
#include "testsupport/simulator_env.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

namespace haldrix::cli {
namespace {

using ft9sim::testing::Names;
using ft9sim::testing::ReadLines;
using ft9sim::testing::SetEnv;
using ft9sim::testing::SimulatorScratch;
using testing::CliRun;
using testing::RunCli;
using Image = std::vector<std::uint8_t>;

// Runs haldrix-cli as a user would and judges each run by its exit code, its output and the
// library calls the simulator logged. Flash contents and the learned CRC last from one run to the
// next within a scratch folder, so the order of the runs is part of each test. Exit 7 means that
// the flash was compared and differs, 8 that no comparison was possible because the algorithm is
// not known, and 2 that the words were refused.
constexpr const char* kNotKnown = "haldrix-cli: the library's CRC is not known yet: write once with this "
                                  "library, or name it with --crc NAME\n";

// The two names need not match: crc-16/x-25 is an alias in lower case, while the name learned and
// printed is the catalogue's own, CRC-16/IBM-SDLC.
struct Variant {
    const char* setting; // FT9SIM_CRC; "" leaves it unset (the simulator's default)
    const char* learned; // the catalogue name learned; nullptr for the unlisted CRC
};

void PrintTo(const Variant& variant, std::ostream* out) {
    *out << (*variant.setting != '\0' ? variant.setting : "(default)");
}

// Gives four digits with leading zeros, as the command line prints them: 0x1A becomes 0x001A. The
// text takes 7 of the 8 bytes with its terminator.
std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// A 256 KiB image of the file: random bytes, then erased.
Image Padded(const Image& file) {
    // The flash CRC covers all 262144 bytes, so an expected CRC must be taken over the padded
    // image, not the file. The file must not be longer than that, or the copy would run past the
    // end.
    Image image(0x40000, 0xFF);
    std::copy(file.begin(), file.end(), image.begin());
    return image;
}

// Each test gets a new fixture and with it a new scratch folder, so it starts with nothing
// learned.
class FlashChecks : public ::testing::TestWithParam<Variant> {
  protected:
    void SetUp() override {
        // A fixed seed gives the same bytes in each run. Both files draw on one generator, so the
        // second continues the sequence and differs from the first.
        std::mt19937 random(24);
        for (Image* file : {&first_, &second_}) {
            file->resize(20000);
            for (auto& byte : *file) {
                byte = static_cast<std::uint8_t>(random());
            }
        }
        // An empty setting is not passed on, so that row tests the simulator's own default.
        if (*GetParam().setting != '\0') {
            SetEnv("FT9SIM_CRC", GetParam().setting);
        }
        for (const auto& [name, bytes] :
             {std::pair{"first.bin", &first_}, std::pair{"second.bin", &second_}}) {
            // The temporary stream closes at the end of the statement, so the file is complete
            // before a run reads it.
            std::ofstream(scratch_.folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()),
                       static_cast<std::streamsize>(bytes->size()));
        }
    }

    CliRun Cli(std::vector<std::string> words) {
        // The log is removed first, so Calls() and Called() speak of the latest run alone.
        std::filesystem::remove(scratch_.log);
        for (std::string& word : words) {
            // Bare image names are turned into scratch paths. Other files, such as units.csv, have
            // to be given through Path().
            if (word.ends_with(".bin")) {
                word = (scratch_.folder / word).string();
            }
        }
        return RunCli(words, scratch_.folder);
    }
    std::vector<std::string> Calls() const { return Names(ReadLines(scratch_.log)); }
    bool Called(const char* name) const {
        const auto calls = Calls();
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }
    std::string Path(const char* name) const { return (scratch_.folder / name).string(); }
    // Looks the algorithm up by its learned name and dereferences the result, so the unlisted
    // variant, whose name is null, must be dealt with before this is called.
    std::string Crc(const Image& image) const {
        return Hex4(ComputeCrc16(*FindCrc16(GetParam().learned), image));
    }

    SimulatorScratch scratch_{"verify"};
    Image first_;
    Image second_;
};

// One long sequence in which each step relies on the flash the last one left: first.bin is written
// and checked, second.bin replaces it, and an erase ends it.
TEST_P(FlashChecks, LearnsFromTheFirstWriteThenVerifiesBlankChecksAndSkips) {
    const Variant& variant = GetParam();

    // Nothing learned yet: the programmer is not even opened.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"verify", "first.bin"}, {"blank"}}) {
        const CliRun unknown = Cli(words);
        EXPECT_EQ(unknown.code, 8) << unknown.err;
        EXPECT_NE(unknown.err.find(kNotKnown), std::string::npos) << unknown.err;
        EXPECT_FALSE(Called("FT9_OpenProg"));
    }

    // An assertion that stops the test, since what follows needs the CRC that this write teaches.
    ASSERT_EQ(Cli({"write", "first.bin"}).code, 0);

    if (variant.learned == nullptr) {
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"verify", "first.bin"}, {"blank"}}) {
            const CliRun unlisted = Cli(words);
            EXPECT_EQ(unlisted.code, 8) << unlisted.err;
            EXPECT_NE(unlisted.err.find("the library's CRC is none of the catalogued CRC-16 algorithms"),
                      std::string::npos)
                << unlisted.err;
            // Never for good without a way out: the state file to delete is named.
            EXPECT_NE(unlisted.err.find("to learn it again from the next good writes"), std::string::npos)
                << unlisted.err;
            EXPECT_NE(unlisted.err.find("/crc-"), std::string::npos) << unlisted.err;
        }
        // Without an algorithm there is no file CRC to compare, yet skipping is just a saving: the
        // run writes the image instead of ending with 8 as verify does.
        const CliRun skipped = Cli({"write", "first.bin", "--skip-identical"});
        EXPECT_EQ(skipped.code, 0) << skipped.err;
        EXPECT_TRUE(Called("FT9_LoadBinArray")) << "not known: the image is written";
        return;
    }

    const std::string firstCrc = Crc(Padded(first_));
    const std::string secondCrc = Crc(Padded(second_));
    const std::string erasedCrc = Crc(Image(0x40000, 0xFF));

    const CliRun matches = Cli({"verify", "first.bin"});
    EXPECT_EQ(matches.code, 0) << matches.err;
    EXPECT_NE(matches.out.find("flash matches " + Path("first.bin") + " (" + variant.learned + " " +
                               firstCrc + ")"),
              std::string::npos)
        << matches.out;
    // The whole list is compared, so a verify that loaded or erased anything would fail here.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"FT9_OpenProg", "FT9_GetChipID", "FT9_GetFlashCRC",
                                                 "FT9_CloseProg"}));

    const CliRun differs = Cli({"verify", "second.bin"});
    EXPECT_EQ(differs.code, 7);
    // The flash still holds first.bin, so its CRC stands on the flash side.
    EXPECT_NE(differs.err.find("flash differs from " + Path("second.bin") + " (flash " + firstCrc +
                               ", file " + secondCrc + ")"),
              std::string::npos)
        << differs.err;

    const CliRun notBlank = Cli({"blank"});
    EXPECT_EQ(notBlank.code, 7);
    EXPECT_NE(notBlank.err.find("flash is not blank (flash " + firstCrc + ", erased " + erasedCrc + ")"),
              std::string::npos)
        << notBlank.err;

    const CliRun identical = Cli({"write", "first.bin", "--skip-identical"});
    EXPECT_EQ(identical.code, 0) << identical.err;
    EXPECT_NE(identical.out.find("identical, not written"), std::string::npos) << identical.out;
    // The flash CRC alone settles it: it is read and the load is left out.
    EXPECT_TRUE(Called("FT9_GetFlashCRC"));
    EXPECT_FALSE(Called("FT9_LoadBinArray"));

    // A production run records the unit as identical.
    const CliRun unit = Cli(
        {"write", "first.bin", "--skip-identical", "--repeat", "--count", "1", "--log", Path("units.csv")});
    EXPECT_EQ(unit.code, 0) << unit.err;
    // The size is that of the padded image, 262144 bytes, not the 20000 bytes of the file.
    EXPECT_NE(
        unit.out.find("unit 1: FT900 rev 2: " + Path("first.bin") + " (262144 bytes) identical, not written"),
        std::string::npos)
        << unit.out;
    // The result holds a comma, so its CSV field is quoted.
    EXPECT_NE(testing::ReadText(scratch_.folder / "units.csv").find(",\"identical, not written\","),
              std::string::npos)
        << testing::ReadText(scratch_.folder / "units.csv");
    EXPECT_FALSE(Called("FT9_LoadBinArray"));

    const CliRun different = Cli({"write", "second.bin", "--skip-identical"});
    EXPECT_EQ(different.code, 0) << different.err;
    EXPECT_NE(different.out.find("wrote"), std::string::npos) << different.out;
    EXPECT_TRUE(Called("FT9_LoadBinArray"));

    // The flash holds second.bin at this point, so the blank check can pass only if the erase took
    // effect.
    ASSERT_EQ(Cli({"erase"}).code, 0);
    const CliRun blank = Cli({"--json", "blank"});
    EXPECT_EQ(blank.code, 0) << blank.err;
    const auto object = nlohmann::json::parse(blank.out);
    EXPECT_EQ(object["result"], "ok");
    EXPECT_EQ(object["crc_algorithm"], variant.learned);
    // One is the CRC worked out for erased flash, the other the CRC read from the chip; on a blank
    // chip they agree.
    EXPECT_EQ(object["crc"], erasedCrc);
    EXPECT_EQ(object["flash_crc"], erasedCrc);
    EXPECT_EQ(object["exit_status"], 0);
}

// No write comes first, so the simulated flash is still erased and the name alone has to be
// enough.
TEST_P(FlashChecks, ANamedCrcNeedsNoLearning) {
    const Variant& variant = GetParam();
    if (variant.learned == nullptr) {
        const CliRun named = Cli({"blank", "--crc", "CRC-16/IBM-3740"});
        // A named algorithm that does not fit the library shows up as a difference, 7, and not as
        // an unknown CRC, 8.
        EXPECT_EQ(named.code, 7) << "the unlisted CRC of the erased flash is not IBM-3740's";
        return;
    }
    const CliRun named = Cli({"blank", "--crc", variant.learned});
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_NE(named.out.find(std::string("flash is blank (") + variant.learned + " " +
                             Crc(Image(0x40000, 0xFF)) + ")"),
              std::string::npos)
        << named.out;
}

INSTANTIATE_TEST_SUITE_P(Crcs, FlashChecks,
                         ::testing::Values(Variant{"", "CRC-16/IBM-3740"},
                                           Variant{"CRC-16/XMODEM", "CRC-16/XMODEM"},
                                           Variant{"CRC-16/MODBUS", "CRC-16/MODBUS"},
                                           Variant{"crc-16/x-25", "CRC-16/IBM-SDLC"},
                                           Variant{"unlisted", nullptr}));

// A write rules out the algorithms that do not give the CRC the library reported. The first leaves
// two standing, so nothing is settled; other.bin tells them apart.
TEST(FlashCheckLearning, AWriteWhereTwoAlgorithmsAgreeLeavesTheCrcUnknownUntilTheNextWrite) {
    SimulatorScratch scratch("verify_two");
    // The erased image with "HALD" at 0 and 0x17 0xC9 at the end: CRC-16/IBM-3740 (the
    // simulator's default) and CRC-16/ARC both give 0x1365.
    Image agreeing(0x40000, 0xFF);
    agreeing[0] = 'H';
    agreeing[1] = 'A';
    agreeing[2] = 'L';
    agreeing[3] = 'D';
    agreeing[0x3FFFE] = 0x17;
    agreeing[0x3FFFF] = 0xC9;
    Image other(100, 0x5A);
    for (const auto& [name, bytes] : {std::pair{"agreeing.bin", &agreeing}, std::pair{"other.bin", &other}}) {
        std::ofstream(scratch.folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    const std::string agreeingPath = (scratch.folder / "agreeing.bin").string();

    ASSERT_EQ(RunCli({"write", agreeingPath}, scratch.folder).code, 0);
    const CliRun undecided = RunCli({"verify", agreeingPath}, scratch.folder);
    EXPECT_EQ(undecided.code, 8);
    EXPECT_NE(undecided.err.find(kNotKnown), std::string::npos) << undecided.err;

    ASSERT_EQ(RunCli({"write", (scratch.folder / "other.bin").string()}, scratch.folder).code, 0);
    // The flash holds other.bin, so 7 is the right answer, and getting it rather than 8 shows that
    // the algorithm is now known.
    const CliRun decided = RunCli({"blank"}, scratch.folder);
    EXPECT_EQ(decided.code, 7);
    EXPECT_NE(decided.err.find("flash is not blank"), std::string::npos) << decided.err;
    // The name given here takes precedence over the learned one for this run; the next verify uses
    // IBM-3740 again.
    const CliRun verified = RunCli({"verify", agreeingPath, "--crc", "CRC-16/ARC"}, scratch.folder);
    EXPECT_EQ(verified.code, 7) << "ARC was the other candidate; the flash now holds other.bin";
    const CliRun learned = RunCli({"verify", (scratch.folder / "other.bin").string()}, scratch.folder);
    EXPECT_EQ(learned.code, 0) << learned.err;
    EXPECT_NE(learned.out.find("(CRC-16/IBM-3740 0x"), std::string::npos) << learned.out;
}

TEST(FlashCheckWords, AnUnknownCrcNameOrSkipIdenticalWithSerialIsAUsageError) {
    SimulatorScratch scratch("verify_words");
    // The rows are a name not in the catalogue, a CRC that is not 16 bits wide, skipping together
    // with a serial, and --crc on a plain write.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"blank", "--crc", "CRC-16/NOPE"},
          {"verify", "fw.bin", "--crc", "CRC-32/ISO-HDLC"},
          {"write", "fw.bin", "--skip-identical", "--serial", "0x3FF00:1"},
          {"write", "fw.bin", "--crc", "CRC-16/ARC"}}) {
        const CliRun run = RunCli(words, scratch.folder);
        // The message reads words[2], so a new row needs at least three words.
        EXPECT_EQ(run.code, 2) << words[0] << " " << words[2];
        // The log is not removed between rows, so a row that opened the programmer would make the
        // later ones fail too.
        EXPECT_FALSE(std::filesystem::exists(scratch.log)) << "the programmer was opened";
    }
}

} // namespace
} // namespace haldrix::cli
