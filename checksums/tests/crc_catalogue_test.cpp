// The catalogue: every entry gives its published check value, names and aliases find it.
#include "checksums/crc_catalogue.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace haldrix {
namespace {

// Checks the catalogue table through its public functions: the computed CRCs, the uniqueness of
// its entries and the name lookup. The check input is nine characters without a terminating zero,
// since Bytes passes on just the view's length.
constexpr std::string_view kCheckInput = "123456789";

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc16Catalogue, EveryEntryGivesItsCheckValue) {
    for (const Crc16Algorithm& algorithm : Crc16Catalogue()) {
        EXPECT_EQ(ComputeCrc16(algorithm, Bytes(kCheckInput)), algorithm.check) << algorithm.name;
    }
}

TEST(Crc16Catalogue, HoldsTheThirtyOneCrc16EntriesUnderDistinctNamesAndParameters) {
    std::set<std::string_view> names;
    // The check value is left out: two entries with equal parameters would be the same algorithm,
    // and learning could never tell them apart.
    std::set<std::tuple<int, int, bool, bool, int>> parameters;
    for (const Crc16Algorithm& algorithm : Crc16Catalogue()) {
        EXPECT_TRUE(algorithm.name.starts_with("CRC-16/")) << algorithm.name;
        names.insert(algorithm.name);
        parameters.insert(
            {algorithm.poly, algorithm.init, algorithm.refin, algorithm.refout, algorithm.xorout});
    }
    EXPECT_EQ(Crc16Catalogue().size(), 31u);
    // A set drops duplicates, so equal sizes prove that no name occurs twice; the next line does
    // the same for the parameters.
    EXPECT_EQ(names.size(), Crc16Catalogue().size());
    EXPECT_EQ(parameters.size(), Crc16Catalogue().size());
}

TEST(Crc16Catalogue, FindsEntriesByNameOrAliasInAnyCase) {
    struct Case {
        std::string_view asked;
        std::string_view found; // empty: none
    };
    // "CRC-16/" and "CRC-16/IBM" are only beginnings of names and must find nothing. The empty
    // name must not match an entry whose alias list is empty.
    for (const Case& c :
         {Case{"CRC-16/IBM-3740", "CRC-16/IBM-3740"}, Case{"crc-16/ccitt-false", "CRC-16/IBM-3740"},
          Case{"CRC-16/X-25", "CRC-16/IBM-SDLC"}, Case{"XMODEM", "CRC-16/XMODEM"},
          Case{"CRC-16/MAXIM", "CRC-16/MAXIM-DOW"}, Case{"MODBUS", "CRC-16/MODBUS"},
          Case{"CRC-16", "CRC-16/ARC"}, Case{"CRC-16/", ""}, Case{"CRC-32", ""}, Case{"", ""},
          Case{"CRC-16/IBM", ""}}) {
        const Crc16Algorithm* found = FindCrc16(c.asked);
        EXPECT_EQ(found == nullptr ? std::string_view() : found->name, c.found) << c.asked;
    }
}

} // namespace
} // namespace haldrix
