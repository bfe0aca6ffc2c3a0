// haldrix-cli as a script runs it: convert round trips, help, and every failure's exit
// status and message, with the output file left alone on failure.
#include "image/image_files.h"
#include "testsupport/elf_file.h"
#include "testsupport/scratch_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace haldrix {
namespace {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Runs haldrix-cli with the words, each quoted for the shell, in the folder.
CliRun RunCli(const testing::ScratchFolder& folder, const std::vector<std::string>& words) {
    // The && keeps the program from running in the wrong folder when cd fails. The single quotes
    // pass spaces and shell characters through untouched, so neither the folder path nor a word
    // may itself contain a single quote.
    std::string command = "cd '" + folder.path().string() + "' && '" HALDRIX_CLI_PATH "'";
    for (const auto& word : words) {
        command += " '" + word + "'";
    }
    const std::string out = folder / ".stdout";
    const std::string err = folder / ".stderr";
    // std::system returns a wait status, not the exit code: an exit with 3 has to be unpacked by
    // WEXITSTATUS. Anything but a normal exit becomes -1, which no test expects.
    const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
    CliRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::ReadFileBytes(out),
               testing::ReadFileBytes(err)};
    // Both captures sit in the test's own folder. Left there, they would raise the entry count
    // that the failure test checks from 7 to 9.
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

class ConvertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The image must be filled before it is formatted: the tests treat image_ and in.hex as
        // the same content in two forms.
        Randomise(image_);
        testing::WriteFileBytes(folder_ / "in.hex", FormatHexText(image_));
    }
    testing::ScratchFolder folder_;
    CodeImage image_{};
};

TEST_F(ConvertTest, HexToBinToHexRoundTrips) {
    const CliRun toBin = RunCli(folder_, {"convert", "in.hex", "Out.Bin"});
    ASSERT_EQ(toBin.status, 0) << toBin.err;
    EXPECT_EQ(toBin.err, "");
    EXPECT_EQ(testing::ReadFileBytes(folder_ / "Out.Bin"),
              std::string(reinterpret_cast<const char*>(image_.data()), image_.size()));

    // The second conversion reads the first one's output, so the ASSERT on toBin must stop the
    // test before this point if that failed. The mixed-case names also check that the extension's
    // case does not matter.
    const CliRun toHex = RunCli(folder_, {"convert", "Out.Bin", "back.HEX"});
    ASSERT_EQ(toHex.status, 0) << toHex.err;
    EXPECT_EQ(testing::ReadFileBytes(folder_ / "back.HEX"), testing::ReadFileBytes(folder_ / "in.hex"));
}

TEST_F(ConvertTest, ShortRawImageIsPaddedWithErasedBytes) {
    testing::WriteFileBytes(folder_ / "short.bin", "\x01\x02\x03");
    ASSERT_EQ(RunCli(folder_, {"convert", "short.bin", "out.bin"}).status, 0);
    const std::string out = testing::ReadFileBytes(folder_ / "out.bin");
    ASSERT_EQ(out.size(), CodeBufferSize);
    EXPECT_EQ(out.substr(0, 4), std::string("\x01\x02\x03\xFF"));
    // The search starts at index 3, just after the three input bytes, so npos means that every
    // byte from there to the end is 0xFF.
    EXPECT_EQ(out.find_first_not_of('\xFF', 3), std::string::npos);
}

// Each name's last extension gives its format, in any case; --from and --to name it
// whatever the name is.
TEST_F(ConvertTest, FormatsByLastExtensionOrOption) {
    const std::string image(reinterpret_cast<const char*>(image_.data()), image_.size());
    const std::string hex = testing::ReadFileBytes(folder_ / "in.hex");
    testing::WriteFileBytes(folder_ / "main.ihx", hex);
    testing::WriteFileBytes(folder_ / "app.IHEX", hex);
    testing::WriteFileBytes(folder_ / "raw.img", image);
    // An FT32 executable: its segments' bytes at their load addresses, never its header.
    const std::string elf = testing::MakeElf(
        {.segments = {{.loadAddress = 0, .bytes = testing::Pattern(64, 1)},
                      {.loadAddress = 0x40, .bytes = testing::Pattern(8, 0xD0), .runAddress = 0x800000}}});
    testing::WriteFileBytes(folder_ / "fw.elf", elf);
    testing::WriteFileBytes(folder_ / "fw.out", elf);
    // The expected image is built without the converter: 1 to 64 at 0x00 to 0x3F, 0xD0 to 0xD7 at
    // 0x40 to 0x47, and 0xFF elsewhere. The second segment's run address, 0x800000, must have no
    // effect on where its bytes land.
    std::string elfImage(CodeBufferSize, '\xFF');
    for (std::size_t i = 0; i < 64; ++i) {
        elfImage[i] = static_cast<char>(1 + i);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        elfImage[0x40 + i] = static_cast<char>(0xD0 + i);
    }
    struct Row {
        std::vector<std::string> words;
        const char* out;
        // A reference, so that the rows share the large strings; each one must be a named string
        // that outlives the table.
        const std::string& expected;
    };
    // The order matters: the fourth row reads a.bin, which the first row writes. In the sixth row
    // --to bin wins over the name out.hex, so the file holds raw bytes.
    const Row rows[] = {
        {{"convert", "main.ihx", "a.bin"}, "a.bin", image},
        {{"convert", "app.IHEX", "b.BIN"}, "b.BIN", image},
        {{"convert", "in.hex", "fw.hex.bin"}, "fw.hex.bin", image},
        {{"convert", "a.bin", "fw.bin.ihx"}, "fw.bin.ihx", hex},
        {{"convert", "--from", "BIN", "raw.img", "--to", "hex", "out.txt"}, "out.txt", hex},
        {{"convert", "--from", "hex", "main.ihx", "--to", "bin", "out.hex"}, "out.hex", image},
        {{"convert", "fw.elf", "elf.bin"}, "elf.bin", elfImage},
        {{"convert", "--from", "ELF", "fw.out", "elf2.bin"}, "elf2.bin", elfImage},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(folder_, row.words);
        ASSERT_EQ(run.status, 0) << row.out << ": " << run.err;
        EXPECT_EQ(run.err, "");
        // Compared inside EXPECT_TRUE so that a mismatch prints the file name and not two whole
        // images.
        EXPECT_TRUE(testing::ReadFileBytes(folder_ / row.out) == row.expected) << row.out;
    }
}

// The name becomes part of the GoogleTest test name, so it must be unique in the table and hold
// only letters and digits.
struct FailureCase {
    const char* name;
    std::vector<std::string> words;
    int status;
    std::string errContains;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in FailureCase's
// namespace.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertFailureTest : public ConvertTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConvertFailureTest, ExitsWithStatusAndLeavesOutputAlone) {
    const FailureCase& c = GetParam();
    testing::WriteFileBytes(folder_ / "bad.hex", ":0100000042BD\r\n:0100000042BE\r\n");
    testing::WriteFileBytes(folder_ / "big.bin", std::string(CodeBufferSize + 1, '\x5A'));
    // One valid record without an end-of-file record: it gives only a warning, which --strict
    // turns into a refusal.
    testing::WriteFileBytes(folder_ / "cut.hex", ":0100000042BD\r\n");
    testing::WriteFileBytes(folder_ / "out.bin", "previous");
    testing::WriteFileBytes(folder_ / "out.hex", "previous");
    testing::WriteFileBytes(folder_ / "elf.bin",
                            testing::MakeElf({.segments = {{.loadAddress = 0, .bytes = {1}}}}));

    const CliRun run = RunCli(folder_, c.words);

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(testing::ReadFileBytes(folder_ / "out.bin"), "previous");
    EXPECT_EQ(testing::ReadFileBytes(folder_ / "out.hex"), "previous");
    // Seven is in.hex from SetUp plus the six files written above; seeding another file means
    // changing this number. A leftover temporary file would show up here too.
    EXPECT_EQ(folder_.EntryCount(), 7U) << "a file was created";
}

// Status 2 rows fail on their words or file names alone: in.hex.txt does not even exist, yet its
// name is refused first. Status 3 rows fail on the files themselves. The --strict row expects two
// whole lines, so it also fixes the warning's place before the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertFailureTest,
    ::testing::Values(
        FailureCase{"NoCommand", {}, 2, "usage: haldrix-cli"},
        FailureCase{"UnknownCommand", {"frobnicate"}, 2, "unknown command: frobnicate"},
        FailureCase{"MissingOut", {"convert", "in.hex"}, 2, "usage: haldrix-cli convert IN OUT"},
        FailureCase{"ExtraWord", {"convert", "in.hex", "out.bin", "x"}, 2, "too many words"},
        FailureCase{
            "OutWithoutHexOrBin",
            {"convert", "in.hex", "out.img"},
            2,
            "out.img: not a firmware file: the name must end in .hex, .ihx or .ihex (Intel HEX) or .bin "
            "(raw image), or --to hex|bin names the format"},
        FailureCase{
            "InWithAnotherExtension", {"convert", "in.hex.txt", "out.bin"}, 2, "in.hex.txt: not a firmware"},
        FailureCase{
            "HexOnlyInAFolderName", {"convert", "a.hex/in", "out.bin"}, 2, "a.hex/in: not a firmware"},
        FailureCase{
            "UnknownFormatWord", {"convert", "--to", "elf", "in.hex", "out.img"}, 2, "--to: elf not in"},
        FailureCase{"MissingIn", {"convert", "missing.hex", "out.bin"}, 3, "missing.hex: File not found !"},
        FailureCase{"ElfReadAsRaw",
                    {"convert", "elf.bin", "out.hex"},
                    3,
                    "elf.bin: elf.bin is an ELF file: use --from elf"},
        FailureCase{"ElfReadAsHex",
                    {"convert", "--from", "hex", "elf.bin", "out.bin"},
                    3,
                    "is an ELF file: use --from elf"},
        FailureCase{"ElfIsNeverWritten", {"convert", "in.hex", "out.elf"}, 2, "out.elf: not a firmware file"},
        FailureCase{"ChecksumError",
                    {"convert", "bad.hex", "out.bin"},
                    3,
                    "bad.hex: Checksum error! \u2014 line 2 of bad.hex"},
        FailureCase{"StrictRefusesAWarning",
                    {"convert", "--strict", "cut.hex", "out.bin"},
                    3,
                    "haldrix-cli: warning: cut.hex: No end-of-file record: the file may be cut short\n"
                    "haldrix-cli: cut.hex: refused by --strict: 1 warning\n"},
        FailureCase{
            "RawTooLarge", {"convert", "big.bin", "out.hex"}, 3, "big.bin: File is larger than 262144"},
        FailureCase{
            "InIsAFolder", {"convert", "--from", "bin", ".", "out.bin"}, 3, ".: Not a regular file !"},
        FailureCase{"OutFolderMissing",
                    {"convert", "in.hex", "none/out.bin"},
                    3,
                    "none/out.bin: No such file or directory"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CliHelp, ListsCommandsAndExitStatuses) {
    testing::ScratchFolder folder;
    for (const auto& words : {std::vector<std::string>{"--help"}, {"convert", "--help"}}) {
        const CliRun run = RunCli(folder, words);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("convert IN OUT"), std::string::npos) << run.out;
        // The leading spaces and the number tie each text to its row in the status list. For 5
        // only the number is checked, so its wording may change freely.
        for (const char* line : {"  0  success", "  2  usage", "  3  a file cannot be read or written",
                                 "  4  no programmer", "  5  ", "  6  CRC mismatch"}) {
            EXPECT_NE(run.out.find(line), std::string::npos) << line;
        }
    }
}

} // namespace
} // namespace haldrix
