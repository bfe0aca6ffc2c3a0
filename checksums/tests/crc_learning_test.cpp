// Learning the library's CRC from good writes: images x algorithms.
#include "checksums/crc_learning.h"

#include <boost/crc.hpp>
#include <gtest/gtest.h>
#include <vector>

namespace haldrix {
namespace {

using Image = std::vector<std::uint8_t>;

// A firmware-like image: bytes of a counting pattern, then the erased rest.
Image FirmwareImage(std::size_t size, std::uint8_t seed) {
    // For 4096 bytes the pattern fills the first 1365, and the other 2731 stay 0xFF.
    Image image(size, 0xFF);
    for (std::size_t i = 0; i < size / 3; ++i) {
        // i * 7 repeats modulo 256 after every 256 bytes; adding i >> 8 shifts each such block by
        // one. With seed 1, byte 0 is 1 and byte 256 is 2.
        image[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    }
    return image;
}

// The erased 256 KiB image with "HALD" at 0 and 0x17 0xC9 at the end: CRC-16/IBM-3740 and
// CRC-16/ARC both give 0x1365 for it (found by trying every value of the last two bytes).
Image ImageWhereIbm3740AndArcAgree() {
    Image image(0x40000, 0xFF);
    image[0] = 'H';
    image[1] = 'A';
    image[2] = 'L';
    image[3] = 'D';
    image[0x3FFFE] = 0x17;
    image[0x3FFFF] = 0xC9;
    return image;
}

// The names come in catalogue order, because learning keeps that order. The views point into the
// catalogue and so outlive the knowledge passed in.
std::vector<std::string_view> Names(const CrcKnowledge& known) {
    std::vector<std::string_view> names;
    for (const Crc16Algorithm* algorithm : known.candidates) {
        names.push_back(algorithm->name);
    }
    return names;
}

// Holds only because no two algorithms agree on any of these three images. A changed pattern could
// bring in a chance match and fail this test with the learning code unchanged.
TEST(CrcLearning, OneGoodWriteDecidesForEveryAlgorithmAndImage) {
    const std::vector<Image> images = {FirmwareImage(4096, 1), FirmwareImage(4096, 2), Image(4096, 0xFF)};
    for (const Crc16Algorithm& algorithm : Crc16Catalogue()) {
        for (std::size_t i = 0; i < images.size(); ++i) {
            const CrcKnowledge known = LearnFromGoodWrite({}, images[i], ComputeCrc16(algorithm, images[i]));
            ASSERT_NE(known.Learned(), nullptr) << algorithm.name << ", image " << i;
            EXPECT_EQ(known.Learned()->name, algorithm.name) << "image " << i;
        }
    }
}

TEST(CrcLearning, TheWholeImageDecidesToo) {
    const Image image = FirmwareImage(0x40000, 9);
    const Crc16Algorithm& modbus = *FindCrc16("CRC-16/MODBUS");
    const CrcKnowledge known = LearnFromGoodWrite({}, image, ComputeCrc16(modbus, image));
    // Comparing addresses is enough, since candidates point at the catalogue's own elements.
    EXPECT_EQ(known.Learned(), &modbus);
}

TEST(CrcLearning, AWriteWhereTwoAlgorithmsAgreeLeavesBothUntilTheNextWrite) {
    const Image agreeing = ImageWhereIbm3740AndArcAgree();
    const Crc16Algorithm& ibm = *FindCrc16("CRC-16/IBM-3740");
    const Crc16Algorithm& arc = *FindCrc16("CRC-16/ARC");
    // These two checks establish the collision that the rest of the test depends on.
    ASSERT_EQ(ComputeCrc16(ibm, agreeing), 0x1365);
    ASSERT_EQ(ComputeCrc16(arc, agreeing), 0x1365);

    // The first write is the same in both rounds; only the second write's CRC differs, so it alone
    // must decide, and for either algorithm.
    for (const Crc16Algorithm* actual : {&ibm, &arc}) {
        const CrcKnowledge first = LearnFromGoodWrite({}, agreeing, 0x1365);
        EXPECT_EQ(Names(first), (std::vector<std::string_view>{"CRC-16/ARC", "CRC-16/IBM-3740"}));
        EXPECT_EQ(first.Learned(), nullptr);
        EXPECT_FALSE(first.Unlisted());

        const Image next = FirmwareImage(4096, 3);
        const CrcKnowledge second = LearnFromGoodWrite(first, next, ComputeCrc16(*actual, next));
        EXPECT_EQ(second.Learned(), actual) << actual->name;
    }
}

TEST(CrcLearning, AnImageOfZerosLeavesEveryAlgorithmWithoutInitialValueOrFinalXor) {
    // All of them give 0 for any run of zero bytes: such a write cannot tell them apart.
    const Image zeros(4096, 0x00);
    // With an initial value of 0, zero bytes never change the register, so the result is 0
    // whatever the polynomial or reflection.
    const CrcKnowledge known = LearnFromGoodWrite({}, zeros, 0x0000);
    std::size_t expected = 0;
    for (const Crc16Algorithm& algorithm : Crc16Catalogue()) {
        expected += algorithm.init == 0 && algorithm.xorout == 0 ? 1 : 0;
    }
    // The count comes from the table, currently 10 entries. Equality also shows that no entry with
    // another initial value or a final XOR happens to give 0 here.
    EXPECT_EQ(known.candidates.size(), expected);
    EXPECT_GT(expected, 2u);
    EXPECT_EQ(known.Learned(), nullptr);
}

TEST(CrcLearning, AnUnlistedCrcIsNeverLearned) {
    // Polynomial 0x8005 from the initial value 0x1D0F with a final XOR 0x5555: in no catalogue.
    auto unlisted = [](const Image& image) {
        boost::crc_optimal<16, 0x8005, 0x1D0F, 0x5555, false, false> crc;
        crc.process_bytes(image.data(), image.size());
        return static_cast<std::uint16_t>(crc.checksum());
    };
    // Carried from write to write: the first one already empties the candidates, and the later
    // ones must not bring any back.
    CrcKnowledge known;
    for (const Image& image : {FirmwareImage(4096, 1), Image(0x40000, 0xFF), FirmwareImage(0x40000, 5)}) {
        known = LearnFromGoodWrite(known, image, unlisted(image));
        EXPECT_EQ(known.Learned(), nullptr);
        EXPECT_TRUE(known.Unlisted());
    }
}

TEST(CrcLearning, ALearnedAlgorithmThatALaterWriteContradictsIsDropped) {
    const Image first = FirmwareImage(4096, 1);
    const Crc16Algorithm& xmodem = *FindCrc16("CRC-16/XMODEM");
    const CrcKnowledge learned = LearnFromGoodWrite({}, first, ComputeCrc16(xmodem, first));
    ASSERT_EQ(learned.Learned(), &xmodem);

    const Image later = FirmwareImage(4096, 2);
    // Flipping one bit guarantees a CRC different from XMODEM's, whatever the image. Other
    // algorithms are not tried again, so the set ends up empty even if one of them gives this
    // value.
    const auto other = static_cast<std::uint16_t>(ComputeCrc16(xmodem, later) ^ 0x0100);
    const CrcKnowledge after = LearnFromGoodWrite(learned, later, other);
    EXPECT_EQ(after.Learned(), nullptr);
    EXPECT_TRUE(after.Unlisted());
}

TEST(CrcLearning, KnowledgeSurvivesItsTextAndRefusesForeignText) {
    const Image agreeing = ImageWhereIbm3740AndArcAgree();
    // The four states are nothing seen yet, two candidates left, none left and exactly one left.
    // The first and third both have no candidates, so the text must preserve the learning flag
    // too.
    for (const CrcKnowledge& known :
         {CrcKnowledge{}, LearnFromGoodWrite({}, agreeing, 0x1365), CrcKnowledge{true, {}},
          CrcKnowledge{true, {FindCrc16("CRC-16/KERMIT")}}}) {
        const auto parsed = ParseCrcKnowledge(FormatCrcKnowledge(known));
        ASSERT_TRUE(parsed.has_value()) << FormatCrcKnowledge(known);
        EXPECT_EQ(*parsed, known) << FormatCrcKnowledge(known);
    }
    // The header line is not required, and a carriage return at the end must not become part of
    // the last name.
    EXPECT_EQ(ParseCrcKnowledge("candidates CRC-16/KERMIT\r\n")->Learned(), FindCrc16("CRC-16/KERMIT"));
    // One text for each refusal: an unknown algorithm, an unknown key, and a repeated candidates
    // line even though both lines agree.
    for (const std::string_view foreign :
         {"candidates CRC-16/NONE\n", "crc 0x1234\n", "candidates CRC-16/ARC\ncandidates CRC-16/ARC\n"}) {
        EXPECT_FALSE(ParseCrcKnowledge(foreign).has_value()) << foreign;
    }
}

} // namespace
} // namespace haldrix
