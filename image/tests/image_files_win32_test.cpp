// Firmware files on Windows under names outside the system's ANSI code page, and under paths
// past the system's 260-character limit: written and read back byte for byte, or (a long
// path where the system has long paths disabled, and under Wine) a message that says the name
// is too long, never "Input/output error". Paths kept upper-cased, letter by letter.
#include "image/image_files.h"
#include "image/image_paths.h"
#include "platform/file_path.h"
#include "testsupport/scratch_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace haldrix {
namespace {

struct NamedFolder {
    const char* name;
    std::string folder; // below the scratch folder, UTF-8
};

class FileNames : public ::testing::TestWithParam<NamedFolder> {};

TEST_P(FileNames, WriteAndReadBack) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    testing::ScratchFolder scratch("win32-names");
    const std::string folder = (scratch.path() / "").string() + GetParam().folder;
    std::filesystem::create_directories(platform::FileSystemPath(folder));
    for (std::uint32_t i = 0; i < CodeBufferSize; ++i) {
        code[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const CodeImage written = code;
    for (const char* name : {"\\fw.hex", "\\fw.bin"}) {
        const std::string path = folder + name;
        const bool hex = std::string(name).ends_with(".hex");
        const Status saved = hex ? WriteHexFile(path, code) : WriteBinFile(path, code);
        code.fill(0);
        const ReadResult read = hex ? ReadHexFile(path, true, code) : ReadBinFile(path, true, code);
        if (path.size() > 259 && !saved.ok()) {
            // Long paths disabled: both sides say so.
            EXPECT_NE(saved.error().message.find("too long"), std::string::npos) << saved.error().message;
            EXPECT_EQ(read.status, ReadStatus::IoError);
            EXPECT_NE(read.message.find("too long"), std::string::npos) << read.message;
            continue;
        }
        ASSERT_TRUE(saved.ok()) << path << ": " << saved.error().message;
        ASSERT_TRUE(read.ok()) << path << ": " << read.message;
        EXPECT_TRUE(code == written) << path;
        EXPECT_TRUE(std::filesystem::exists(platform::FileSystemPath(path))) << path;
    }
}

std::string LongFolder() {
    std::string folder;
    for (int i = 0; i < 30; ++i) {
        folder += "abcdefghij\\";
    }
    return folder + "end";
}

INSTANTIATE_TEST_SUITE_P(Table, FileNames,
                         ::testing::Values(NamedFolder{"Chinese", "\xE5\x9B\xBA\xE4\xBB\xB6"},
                                           NamedFolder{"CyrillicAndGreek",
                                                       "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x88\xD0"
                                                       "\xB8\xD0\xB2\xCE\xBA\xCE\xB1 b"},
                                           NamedFolder{"PastTheLengthLimit", LongFolder()}),
                         [](const auto& row) { return std::string(row.param.name); });

// The window keeps paths upper-cased: letters outside ASCII too, every other character as it is.
TEST(PathCase, UpperCasesEveryLetter) {
    EXPECT_EQ(NormalisePathCase("c:\\fw\\\xD0\xBF\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2\xD0\xBA\xD0\xB0 "
                                "\xC3\xA9 \xE5\x9B\xBA\xE4\xBB\xB6\\a-b.hex"),
              "C:\\FW\\\xD0\x9F\xD0\xA0\xD0\x9E\xD0\xA8\xD0\x98\xD0\x92\xD0\x9A\xD0\x90 "
              "\xC3\x89 \xE5\x9B\xBA\xE4\xBB\xB6\\A-B.HEX");
}

} // namespace
} // namespace haldrix
