// Reading files from disk: missing and unreadable files, raw image sizes, and text
// that a NUL ends; every failure leaves the buffer exactly as it was.
#include "image/image_files.h"
#include "testsupport/scratch_folder.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace haldrix {
namespace {

// ApplyHexBlocks on text in memory, fed in blocks of blockSize bytes.
ReadResult ApplyInBlocks(const std::string& text, std::size_t blockSize, CodeImage& image,
                         std::string_view fileName = {}) {
    // Shared with the lambda by reference, so each call goes on where the last one stopped.
    std::size_t at = 0;
    const HexSource source = [&](char* out, std::size_t capacity) {
        // Once the text is used up this is 0, and the source answers with an empty piece and error
        // 0, which stands for the end of the text rather than a failure.
        const std::size_t size = std::min(capacity, text.size() - at);
        std::memcpy(out, text.data() + at, size);
        at += size;
        return TextPiece{size, 0};
    };
    return ApplyHexBlocks(source, blockSize, image, fileName);
}

// Gives each test a buffer with a known, non-uniform content and a copy of it, so that a failed
// read can be shown to have touched nothing. The content also differs from the 0xFF fill where the
// tests look for it: code[1] starts as 14.
class ImageFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (std::uint32_t i = 0; i < CodeBufferSize; ++i) {
            code[i] = static_cast<std::uint8_t>(i * 13 + 1);
        }
        before_ = code;
    }
    bool Unchanged() const { return code == before_; }

    testing::ScratchFolder folder_;
    const std::unique_ptr<CodeImage> owned_ = std::make_unique<CodeImage>();
    // Must stay declared after owned_, because members are initialised in order of declaration and
    // this reference binds to what owned_ points to.
    CodeImage& code = *owned_;
    CodeImage before_{};
};

struct BinCase {
    const char* name;
    std::size_t size;
    ReadStatus status;
    const char* message; // of a failure
};

// Takes the parameter through WithParamInterface, since ImageFilesTest already derives from
// ::testing::Test and TestWithParam would bring in a second copy of that base.
class BinSizeTest : public ImageFilesTest, public ::testing::WithParamInterface<BinCase> {};

TEST_P(BinSizeTest, LoadsUpToBufferSize) {
    const BinCase& c = GetParam();
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) {
        // In the ten-byte case this gives 2, 7, up to 47, none of them 0xFF, so file bytes and
        // fill cannot be confused.
        bytes[i] = static_cast<char>(i * 5 + 2);
    }
    const std::string path = folder_ / "image.bin";
    testing::WriteFileBytes(path, bytes);

    const ReadResult result = ReadBinFile(path, true, code);

    if (c.status != ReadStatus::Ok) {
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(Unchanged());
        return;
    }
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_TRUE(result.ToStatus().ok());
    // Walks the whole buffer, not just the file's length: with ten bytes, addresses 10 to 262143
    // must have lost the fixture's pattern and read 0xFF.
    for (std::size_t i = 0; i < CodeBufferSize; ++i) {
        const std::uint8_t expected = i < c.size ? static_cast<std::uint8_t>(bytes[i]) : 0xFF;
        ASSERT_EQ(code[i], expected) << "at " << i;
    }
}

// The sizes sit on both sides of each limit: 0 is refused and 10 loads, 262144 loads and 262145 is
// refused.
INSTANTIATE_TEST_SUITE_P(Sizes, BinSizeTest,
                         ::testing::Values(BinCase{"Empty", 0, ReadStatus::NoData,
                                                   "No data for the 256 KiB program memory in image.bin "
                                                   "(the file is empty)"},
                                           BinCase{"TenBytes", 10, ReadStatus::Ok, ""},
                                           BinCase{"Full", CodeBufferSize, ReadStatus::Ok, ""},
                                           BinCase{"OneByteTooMany", CodeBufferSize + 1, ReadStatus::TooLarge,
                                                   "File is larger than 262144 bytes!"}),
                         [](const auto& param) { return std::string(param.param.name); });

struct FailureCase {
    const char* name;
    ReadResult (*read)(const std::string&, bool, CodeImage&);
    const char* relativePath; // inside the test folder
    ReadStatus status;
};

class ReadFailureTest : public ImageFilesTest, public ::testing::WithParamInterface<FailureCase> {};

// Every case gets the same folder content, two folders with image names and one plain file; the
// row's path alone decides which obstacle the reader meets.
TEST_P(ReadFailureTest, ReportsAndLeavesBufferUnchanged) {
    const FailureCase& c = GetParam();
    std::filesystem::create_directories(folder_.path() / "folder.hex");
    std::filesystem::create_directories(folder_.path() / "folder.bin");
    testing::WriteFileBytes(folder_ / "file", "x");

    const ReadResult result = c.read(folder_ / c.relativePath, true, code);

    EXPECT_EQ(result.status, c.status);
    if (c.status == ReadStatus::FileNotFound) {
        EXPECT_EQ(result.message, kFileNotFound);
    } else {
        EXPECT_FALSE(result.message.empty());
        EXPECT_NE(result.message, kFileNotFound);
    }
    // The conversion to the common Status must keep the failure and its exact message.
    const Status common = result.ToStatus();
    ASSERT_FALSE(common.ok());
    EXPECT_EQ(common.error().message, result.message);
    EXPECT_TRUE(Unchanged());
}

// HexBelowAFile uses a plain file as if it were a folder. POSIX systems report that with a
// different error from a missing name, yet the reader must give the same FileNotFound.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReadFailureTest,
    ::testing::Values(FailureCase{"HexMissing", ReadHexFile, "missing.hex", ReadStatus::FileNotFound},
                      FailureCase{"BinMissing", ReadBinFile, "missing.bin", ReadStatus::FileNotFound},
                      FailureCase{"HexBelowAFile", ReadHexFile, "file/x.hex", ReadStatus::FileNotFound},
                      FailureCase{"HexIsAFolder", ReadHexFile, "folder.hex", ReadStatus::NotRegularFile},
                      FailureCase{"BinIsAFolder", ReadBinFile, "folder.bin", ReadStatus::NotRegularFile}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ImageFilesTest, HexFileEndsAtFirstNul) {
    const std::string path = folder_ / "text_end.hex";
    // The NUL is appended as a string of its own because a literal passed as const char* would end
    // there. The text after it is no valid record, so the read succeeds only if it stops at the
    // NUL.
    testing::WriteFileBytes(path, ":0100000042BD\r\n" + std::string(1, '\0') + "not a record\r\n");
    ASSERT_TRUE(ReadHexFile(path, true, code).ok());
    EXPECT_EQ(code[0], 0x42);
    EXPECT_EQ(code[1], 0xFF);
}

TEST_F(ImageFilesTest, HexFileWithBadLastLineLeavesBufferUnchanged) {
    CodeImage image;
    image.fill(0x11);
    std::string text = FormatHexText(image);
    // Counted from the end: two checksum digits, CR LF, the 11 characters of the end record and
    // its CR LF make 17. The right checksum here is F1, so 00 is wrong.
    text.replace(text.size() - 17, 2, "00"); // the last data record's checksum
    const std::string path = folder_ / "bad.hex";
    testing::WriteFileBytes(path, text);
    const ReadResult result = ReadHexFile(path, true, code);
    EXPECT_EQ(result.message, "Checksum error! \u2014 line 16388 of bad.hex");
    EXPECT_EQ(result.line, 16388U);
    EXPECT_TRUE(Unchanged());
}

// prefix followed by count copies of c (built by appending: GCC 12 misreads "x" + string).
std::string Repeat(const char* prefix, std::size_t count, char c) {
    std::string text(prefix);
    text.append(count, c);
    return text;
}

// A file is read in 64 KiB blocks: wherever a block ends inside a line or between CR and
// LF, the file must read exactly as the same text in memory.
TEST_F(ImageFilesTest, BlockEdgesFallAnywhereInALine) {
    // Mixes the three line ends, CR LF, CR and LF, with upper and lower case digits. The address
    // line sets the base 0x30000, so the last record lands at 0x3FFF0 and 0x3FFF1.
    const std::string records = ":020000040003F7\r\n:10000000000102030405060708090A0B0C0D0E0F78\r"
                                ":10001000101112131415161718191A1B1C1D1E1F68\n:02FFF000abCD97\r\n";
    const std::string path = folder_ / "edges.hex";
    for (std::size_t shift = 0; shift < records.size() + 2; ++shift) {
        // The comment line takes 1 + (65533 - shift) + 2 = 65536 - shift bytes, so the first block
        // ends exactly shift bytes into the records. Shift 0 cuts right before them, and the last
        // shift cuts one byte into the second copy, which also keeps data behind the cut.
        const std::string text = Repeat(";", 65536 - 3 - shift, 'c') + "\r\n" + records + records;
        ASSERT_TRUE(ReadHexText(text, true, code).ok());
        const CodeImage expected = code;
        // Without this the buffer would still hold the expected bytes from the read in memory.
        code.fill(0);
        testing::WriteFileBytes(path, text);
        const ReadResult result = ReadHexFile(path, true, code);
        ASSERT_TRUE(result.ok()) << "shift " << shift << ": " << result.message;
        ASSERT_TRUE(code == expected) << "shift " << shift;
    }
    EXPECT_EQ(code[0x3FFF1], 0xCD);
}

// Fed in blocks of any size from the smallest up, with the lines cut anywhere, the text
// reads as it does whole; a source that fails gives the system's reason.
TEST_F(ImageFilesTest, BlocksOfAnySizeReadAsTheWholeText) {
    std::string text = ";" + std::string(1500, 'c') + "\r\n";
    for (unsigned k = 0; k < 300; ++k) {
        char line[64];
        // Each record stores k, low byte first, at address k * 2. For k = 299 the line is
        // :020256002B017A, as 0x02 + 0x02 + 0x56 + 0x2B + 0x01 = 0x86 and 0x100 - 0x86 = 0x7A. The
        // outer mask matters at k = 255, where the sum is 0x200 and the checksum must be 00, not
        // 100. The line ends rotate through CR LF, LF and CR.
        std::snprintf(line, sizeof line, ":02%04X00%02X%02X%02X%s", k * 2, k & 0xFF, k >> 8,
                      (0x100 - ((2 + (k * 2 >> 8) + (k * 2 & 0xFF) + (k & 0xFF) + (k >> 8)) & 0xFF)) & 0xFF,
                      k % 3 == 0 ? "\r\n" : (k % 3 == 1 ? "\n" : "\r"));
        text += line;
    }
    // The segment record 0x1000 moves the base to 0x10000, where 0x42 goes. The last record has no
    // line end, so the end of the text must complete it.
    text += ":020000021000EC\r\n:0100000042BD\r\n" + std::string(1100, ';') + "\n:0100010043BB";
    CodeImage whole;
    whole.fill(0xFF);
    ASSERT_TRUE(ApplyHexText(text, whole).ok());
    ASSERT_EQ(whole[0x10000], 0x42);
    for (std::size_t blockSize :
         {kMinHexBlockSize, kMinHexBlockSize + 1, std::size_t{1536}, std::size_t{4093}}) {
        CodeImage image;
        // The same starting content as whole, so that the comparison also covers the addresses no
        // record writes.
        image.fill(0xFF);
        const ReadResult result = ApplyInBlocks(text, blockSize, image);
        ASSERT_TRUE(result.ok()) << "block " << blockSize << ": " << result.message;
        ASSERT_TRUE(image == whole) << "block " << blockSize;
    }
    // A bad last line has the same number wherever the blocks cut the lines, between a CR
    // and its LF too.
    const std::string bad = text + "\r\n:00";
    const ReadResult wholeBad = ApplyHexText(bad, whole);
    ASSERT_EQ(wholeBad.status, ReadStatus::BadFormat);
    // One comment, 300 records, the segment line, a record, a comment and a record make 305 lines;
    // the bad one is the 306th.
    ASSERT_EQ(wholeBad.line, 306U);
    // A hundred neighbouring sizes move the cuts through the short records byte by byte. Only the
    // message is compared, so image needs no fill.
    for (std::size_t blockSize = kMinHexBlockSize; blockSize < kMinHexBlockSize + 100; ++blockSize) {
        CodeImage image;
        const ReadResult result = ApplyInBlocks(bad, blockSize, image, "x.hex");
        ASSERT_EQ(result.message, wholeBad.message + " of x.hex") << "block " << blockSize;
    }
    // A CR LF that ends exactly at a block's end is a whole line end: an LF opening the next
    // block is a line of its own (found by the fuzzer).
    const std::string edge = ";" + std::string(1021, 'c') + "\r\n" + "\n" + "x";
    ASSERT_EQ(ApplyHexText(edge, whole).line, 3U);
    const ReadResult atEdge = ApplyInBlocks(edge, kMinHexBlockSize, whole);
    EXPECT_EQ(atEdge.status, ReadStatus::BadFormat);
    EXPECT_EQ(atEdge.line, 3U);
    CodeImage image;
    int calls = 0;
    const HexSource failing = [&](char* out, std::size_t capacity) {
        const bool firstCall = calls++ == 0; // a whole block of comment, then 3 bytes and the error
        const std::size_t size = firstCall ? capacity : 3;
        std::memset(out, ';', size);
        return TextPiece{size, firstCall ? 0 : EIO};
    };
    // The failing call also delivers bytes, and the error must still win over them.
    const ReadResult result = ApplyHexBlocks(failing, kMinHexBlockSize, image);
    EXPECT_EQ(result.status, ReadStatus::IoError);
    EXPECT_EQ(result.message, std::strerror(EIO));
}

// Records outside the 256 KiB are dropped, the read succeeds, and the result carries what
// the user is told; a file that drops nothing carries no warning.
TEST_F(ImageFilesTest, HexFileWithDataOutsideTheBufferWarns) {
    const std::string path = folder_ / "outside.hex";
    // The first address line sets the base 0x40000, one past the last buffer address 0x3FFFF, so
    // all 16 bytes of its record are dropped. The second sets the base back to 0, and the record
    // after it must still load.
    testing::WriteFileBytes(path, ":020000040004F6\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n"
                                  ":020000040000FA\r\n:0100000042BD\r\n:00000001FF\r\n");
    const ReadResult result = ReadHexFile(path, true, code);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.droppedBytes, 16U);
    EXPECT_EQ(result.lowestDroppedAddress, 0x40000U);
    EXPECT_EQ(DroppedBytesWarning(result),
              "16 bytes outside the 256 KiB program memory were ignored (lowest address 0x40000)");
    EXPECT_EQ(code[0], 0x42);
    EXPECT_EQ(code[1], 0xFF);

    // Replaces the file at the same path: the dropped count belongs to one read and must not carry
    // over.
    testing::WriteFileBytes(path, ":0100000042BD\r\n");
    EXPECT_EQ(DroppedBytesWarning(ReadHexFile(path, true, code)), "");
}

struct LongLineCase {
    const char* name;
    std::string text;
    std::string failure; // empty: reads, with 0x42 at address 0
};

class LongLineTest : public ImageFilesTest, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineTest, LinesLongerThanABlock) {
    const LongLineCase& c = GetParam();
    const std::string path = folder_ / "long.hex";
    testing::WriteFileBytes(path, c.text);
    const ReadResult result = ReadHexFile(path, true, code);
    if (c.failure.empty()) {
        ASSERT_TRUE(result.ok()) << result.message;
        EXPECT_EQ(code[0], 0x42);
    } else {
        EXPECT_EQ(result.message, c.failure);
        EXPECT_TRUE(Unchanged());
    }
}

// Has no line end, so each row below chooses what follows it.
const std::string kRecord42 = ":0100000042BD";

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLineTest,
    ::testing::Values(
        LongLineCase{"LongCommentSkipped", Repeat(";", 200000, 'c') + "\n" + kRecord42, {}},
        LongLineCase{"LongCommentToEndOfFile", kRecord42 + Repeat("\r\n;", 70000, 'c'), {}},
        LongLineCase{"LongTextLine", kRecord42 + Repeat("\n", 100000, 'x'),
                     "Line must begin with \":\" character! \u2014 line 2 of long.hex"},
        LongLineCase{"LongRecordLine", kRecord42 + Repeat("\n:", 100000, '0'),
                     "Line too long! \u2014 line 2 of long.hex"},
        LongLineCase{"LongCtrlZLine", kRecord42 + Repeat("\r\n", 100000, '\x1A') + "\n", {}},
        LongLineCase{"LongCtrlZLineThenText", kRecord42 + Repeat("\r\n", 100000, '\x1A') + "x",
                     "Line must begin with \":\" character! \u2014 line 2 of long.hex"},
        LongLineCase{"LongCommentThenCtrlZ", Repeat(";", 200000, 'c') + "\r\n" + kRecord42 + "\r\n\x1A", {}},
        LongLineCase{"BadLineAfterLongComments",
                     Repeat(";", 70000, 'c') + "\r" + Repeat(";", 70000, 'c') + "\r\n" + kRecord42 +
                         "\r\n:00",
                     "Line must begin with \":\" character! \u2014 line 4 of long.hex"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace haldrix
