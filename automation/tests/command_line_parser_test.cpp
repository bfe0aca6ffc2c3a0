// The command-line parser from a table of command lines, under Windows and POSIX path rules.
#include "automation/command_line_parser.h"
#include "platform/command_line.h"
#include "testsupport/scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <set>

// Expected records name only the fields they set; the rest keep their defaults.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace haldrix {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of TCmdRec; moved into the unnamed namespace below, it would no longer be found and a failed
// comparison would not print the record in this form. A field that is compared but not printed
// here gives a failure whose two records look the same, so a new field of the record belongs in
// this list too.
void PrintTo(const TCmdRec& r, std::ostream* os) {
    *os << "{active=" << r.bActive << " MCU='" << r.sMCU << "' HEX='" << r.sHEX << "' HEXcode=" << r.bHEXcode
        << " R=" << r.bREAD << " W=" << r.bWRITE << " V=" << r.bVERIFY << " E=" << r.bERASE
        << " B=" << r.bBLANKCHK << " U=" << r.iCODEPROT << " DBG=" << r.bDEBUG << " TON=" << r.bTimeBench
        << " O=" << r.bOPTIONS << " Q=" << r.bQUIT << "}";
}

namespace {

// The fake file system: these paths exist, compared byte for byte.
const std::set<std::string> kFiles = {
    R"(C:\FW\APP.HEX)", R"(C:\MY FILES\A-B.HEX)",         R"(C:\LAST.HEX)",
    "/home/me/fw.hex",  "/home/me/My Firmware/app-1.hex", "/home/me/last.bin",
};

// One row of the table. The member order matters: short rows fill name, text and expected by
// position, and rows with designated initializers must name their members in the order declared
// here. The later members have defaults, so a row gives only what differs from a Windows start
// with no file to reload.
struct ParseCase {
    const char* name;
    const char* text;
    // The whole record the parse must give, not just the fields of interest: a field left out of a
    // row is expected to hold its default.
    TCmdRec expected;
    // The fallback to currentFile needs this flag, a text that names no file, and a currentFile
    // that exists in kFiles. When no file results, the write flag is expected to be dropped as
    // well: "haldrix -w" without a reload gives a record with only bActive set.
    bool autoReload = false;
    std::string currentFile;
    // A POSIX row has to name kPosixPathRules, or its path comes back upper-cased: under the
    // default, /home/me/fw.hex becomes /HOME/ME/FW.HEX.
    PathRules rules = kWindowsPathRules;
    // The name by which a bare first word is recognised as the program. The match ignores case and
    // a missing extension, so a text that begins with "haldrix" also fits this default.
    const char* program = "Haldrix.exe";
};

// Both names are also in kFiles, so a fallback to them succeeds. They must be defined above
// kCases, whose rows copy them while the globals of this source are initialised from top to
// bottom; placed below it, they would be copied before they were constructed.
const std::string kWinLast = R"(C:\LAST.HEX)";
const std::string kPosixLast = "/home/me/last.bin";

// Full program path in quotes, as Windows reports its own command line.
#define PROG R"("C:\Program Files\Haldrix\Haldrix.exe" )"

// Many results follow from the words being sorted before they are applied, so the last in sorted
// order wins, not the last typed. DBG sets bDEBUG and DEBUG, which sorts after it, clears it,
// whichever was typed first. T:\BUILD sorts before TON because a colon precedes the letters, so
// TON still holds. The unquoted FC:\MY FILES\A-B.HEX splits into FC:\MY, FILES\A and B.HEX; both F
// words set the file, FILES\A comes later, and its text after the F, ILES\A, remains.
const ParseCase kCases[] = {
    // The IDE's job.
    {"EraseWriteFileQuit",
     PROG R"(-e -w F"C:\My Files\a-b.hex" -q)",
     {.bActive = true,
      .sHEX = R"(C:\MY FILES\A-B.HEX)",
      .bHEXcode = true,
      .bWRITE = true,
      .bERASE = true,
      .bQUIT = true}},
    // A missing file stays named (its load fails in front of the user and the job writes
    // nothing); CurrentFile stands in only where no file is named at all.
    {.name = "MissingFileIsNoFallback",
     .text = PROG R"(-e -w F"C:\nope.hex" -q)",
     .expected = {.bActive = true,
                  .sHEX = R"(C:\NOPE.HEX)",
                  .bHEXcode = true,
                  .bWRITE = true,
                  .bERASE = true,
                  .bQUIT = true},
     .autoReload = true,
     .currentFile = kWinLast},
    {.name = "MissingFileWithoutReload",
     .text = PROG R"(-e -w F"C:\nope.hex" -q)",
     .expected = {.bActive = true,
                  .sHEX = R"(C:\NOPE.HEX)",
                  .bHEXcode = true,
                  .bWRITE = true,
                  .bERASE = true,
                  .bQUIT = true},
     .currentFile = kWinLast},
    {.name = "MissingCurrentFileIsNoFallback",
     .text = PROG "-w",
     .expected = {.bActive = true},
     .autoReload = true,
     .currentFile = R"(C:\GONE.HEX)"},

    // The bare program name, as typed in a console, is quoted and skipped.
    {.name = "BareNameNoExtension",
     .text = "haldrix -e -w",
     .expected = {.bActive = true, .sHEX = kWinLast, .bHEXcode = true, .bWRITE = true, .bERASE = true},
     .autoReload = true,
     .currentFile = kWinLast},
    {"BareNameNoExtensionNoFile", "haldrix -w", {.bActive = true}},
    {"BareNameWithExtension", "Haldrix.exe -e", {.bActive = true, .bERASE = true}},
    {"UnquotedPathIsOrdinaryWord", R"(C:\Haldrix\Haldrix.exe -b)", {.bActive = true}},

    // Case, order, separators and repeats.
    {"SlashUpper",
     PROG "/Q /w F"
          R"(C:\FW\APP.HEX)",
     {.bActive = true, .sHEX = R"(C:\FW\APP.HEX)", .bHEXcode = true, .bWRITE = true, .bQUIT = true}},
    {"HyphenLowerReordered",
     PROG R"(-W -Q Fc:\fw\app.hex)",
     {.bActive = true, .sHEX = R"(C:\FW\APP.HEX)", .bHEXcode = true, .bWRITE = true, .bQUIT = true}},
    {"RepeatedAndJoinedWords", PROG "-e-q -q -Q E", {.bActive = true, .bERASE = true, .bQUIT = true}},
    {"AllFlags",
     PROG "-r -v -b -o -uon",
     {.bActive = true, .bREAD = true, .bVERIFY = true, .bBLANKCHK = true, .iCODEPROT = 1, .bOPTIONS = true}},
    {"UnknownAndLongWordsIgnored", PROG "-x -we -uoffx -U", {.bActive = true}},
    {"UOff", PROG "-UOFF", {.bActive = true, .iCODEPROT = -1}},

    // T and D words: a later word in the order overwrites an earlier one.
    {"TimeBenchOn", PROG "-TON", {.bActive = true, .bTimeBench = true}},
    {"TOffClears", PROG "-TOFF", {.bActive = true}},
    {"TonThenTx", PROG "-TON -TX", {.bActive = true}},
    {"TxThenTon", PROG "-TX -TON", {.bActive = true}},
    {"Debug", PROG "-dbg", {.bActive = true, .bDEBUG = true}},
    {"DbgThenDebug", PROG "-DBG -DEBUG", {.bActive = true}},
    {"DebugThenDbg", PROG "-DEBUG -DBG", {.bActive = true}},

    // Quotes: the value is what stands between the first and second quote.
    {"DeviceNameQuoted", PROG R"(-P"FT900 rev c")", {.bActive = true, .sMCU = "FT900 REV C"}},
    {"DeviceNameTextAroundQuotes", PROG R"(-PX"ft900"tail)", {.bActive = true, .sMCU = "FT900"}},
    {"FileTextBeforeQuoteDropped",
     PROG R"(-w FX"C:\FW\APP.HEX"Y)",
     {.bActive = true, .sHEX = R"(C:\FW\APP.HEX)", .bHEXcode = true, .bWRITE = true}},
    {"UnclosedQuoteRunsToEnd",
     PROG R"(-w F"C:\FW\APP.HEX -q)",
     {.bActive = true, .sHEX = R"(C:\FW\APP.HEX -Q)", .bHEXcode = true, .bWRITE = true}},
    {"UnquotedPathSplitsAtHyphen",
     PROG R"(-w FC:\MY FILES\A-B.HEX)",
     {.bActive = true, .sHEX = R"(ILES\A)", .bHEXcode = true, .bWRITE = true}},
    {"OneLetterPAndFAreNoOptions", PROG "-P -F -w", {.bActive = true}},

    // A path word beginning with an option letter goes through that letter's rule.
    {"PathWordP", PROG R"(P:\TOOLS -e)", {.bActive = true, .sMCU = R"(:\TOOLS)", .bERASE = true}},
    {"PathWordF",
     PROG R"(F:\FW\APP.HEX -w)",
     {.bActive = true, .sHEX = R"(:\FW\APP.HEX)", .bHEXcode = true, .bWRITE = true}},
    {"PathWordU", PROG R"(U:\X)", {.bActive = true}},
    {"PathWordTBeforeTon", PROG R"(-TON T:\BUILD)", {.bActive = true, .bTimeBench = true}},
    {"PathWordDBeforeDbg", PROG R"(-DBG D:\SRC)", {.bActive = true, .bDEBUG = true}},
    {"PathWordDAlone", PROG R"(D:\SRC)", {.bActive = true}},

    // Empty texts.
    {"Empty", "", {.bActive = true}},
    {"OnlyBlanks", " \t\r\n", {.bActive = true}},
    {.name = "EmptyReloads",
     .text = "",
     .expected = {.bActive = true, .sHEX = kWinLast, .bHEXcode = true},
     .autoReload = true,
     .currentFile = kWinLast},

    // POSIX: option words match without regard to case, paths keep theirs.
    {.name = "PosixIdeJob",
     .text = R"("/usr/bin/haldrix" -e -w F"/home/me/My Firmware/app-1.hex" -q)",
     .expected = {.bActive = true,
                  .sHEX = "/home/me/My Firmware/app-1.hex",
                  .bHEXcode = true,
                  .bWRITE = true,
                  .bERASE = true,
                  .bQUIT = true},
     .rules = kPosixPathRules,
     .program = "haldrix"},
    {.name = "PosixBareName",
     .text = R"(haldrix -w F"/home/me/fw.hex")",
     .expected = {.bActive = true, .sHEX = "/home/me/fw.hex", .bHEXcode = true, .bWRITE = true},
     .rules = kPosixPathRules,
     .program = "haldrix"},
    {.name = "WindowsRulesUpperCasePosixPath",
     .text = R"(haldrix -w F"/home/me/fw.hex")",
     .expected = {.bActive = true, .sHEX = "/HOME/ME/FW.HEX", .bHEXcode = true, .bWRITE = true},
     .program = "haldrix"},
    {.name = "PosixWrongCaseIsAnotherFile",
     .text = R"(haldrix -w F"/HOME/ME/FW.HEX")",
     .expected = {.bActive = true, .sHEX = "/HOME/ME/FW.HEX", .bHEXcode = true, .bWRITE = true},
     .rules = kPosixPathRules,
     .program = "haldrix"},
    {.name = "PosixOptionWordsAnyCase",
     .text = R"("/opt/haldrix" -Ton -dbg -uoff -pFt900 -E -Q)",
     .expected = {.bActive = true,
                  .sMCU = "Ft900",
                  .bERASE = true,
                  .iCODEPROT = -1,
                  .bDEBUG = true,
                  .bTimeBench = true,
                  .bQUIT = true},
     .rules = kPosixPathRules,
     .program = "haldrix"},
    {.name = "PosixFallback",
     .text = R"("/opt/haldrix" -w)",
     .expected = {.bActive = true, .sHEX = kPosixLast, .bHEXcode = true, .bWRITE = true},
     .autoReload = true,
     .currentFile = kPosixLast,
     .rules = kPosixPathRules,
     .program = "haldrix"},
};

// Makes GoogleTest show a row as its command line instead of as raw bytes. It sits in the unnamed
// namespace because ParseCase does, which is where the lookup searches.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.text;
}

// The fixture holds no state; it only turns each row into a test of its own, so one failing row
// does not hide the others.
class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesRecord) {
    const ParseCase& c = GetParam();
    // Filled by position: program name, current file, reload flag, path rules, file test. The test
    // looks only in kFiles, so the results do not depend on the disk of the machine.
    ParseInputs inputs{c.program, c.currentFile, c.autoReload, c.rules,
                       [](const std::string& path) { return kFiles.count(path) > 0; }};
    TCmdRec rec;
    rec.bOPTIONS = true; // left over from an earlier job: every parse starts from a cleared record
    rec.sMCU = "OLD";
    ParseCommandLine(c.text, inputs, rec);
    // Compares every field the record's equality covers, so the leftover bOPTIONS and sMCU set
    // above fail the row if the parse does not clear them.
    EXPECT_EQ(rec, c.expected);
}

// The row's name becomes part of the test's name, so it must be unique within the table and hold
// only characters GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(CommandLines, ParseTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& row) {
                             return std::string(row.param.name);
                         });

// Checks the splitting and sorting on their own, before words gain a meaning. The quoted program
// path stays one word, quotes kept and slashes not taken as separators, and comes first; the rest
// sort without regard to case. Of words that differ only in case the first spelling stays: -e and
// /E give "e", -TON and -ton give "TON".
TEST(CommandLineWords, OrderedWithoutCaseQuotedFirstDuplicatesDropped) {
    ParseInputs inputs{"haldrix", "", false, kPosixPathRules, {}};
    const std::vector<std::string> expected = {R"("/opt/haldrix")", "9", "DBG", "DEBUG", "e", "TON", "TX"};
    EXPECT_EQ(CommandLineWords(R"(  "/opt/haldrix" -TX -e -TON /E -ton 9 -DEBUG -DBG  )", inputs), expected);
}

// An argument list (a POSIX start's arguments, one word each) parses into the job they
// name; an F word's path is taken as it stands, quotes and all.
TEST(ArgumentLists, ParseIntoTheirJob) {
    // Reload is on and the current file exists, so a row whose arguments name no file expects
    // kPosixLast in sHEX.
    ParseInputs inputs{"haldrix", kPosixLast, true, kPosixPathRules,
                       [](const std::string& path) { return kFiles.count(path) > 0; }};
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        TCmdRec expected;
    };
    // Option arguments still split at hyphens, while an F argument does not split at all.
    // "-PFT900-rev" gives the device FT900 and an unknown word, rev, which is ignored;
    // "F/home/me/e/w/q/o.hex" keeps its whole path, and its folder e sets no erase flag.
    const Row rows[] = {
        {"FolderNamesAreNoWords",
         {"F/home/me/e/w/q/o.hex", "-w"},
         {.bActive = true, .sHEX = "/home/me/e/w/q/o.hex", .bHEXcode = true, .bWRITE = true}},
        {"QuotesAndSpacesInPath",
         {"-q", "F/tmp/a \"b\" -q/fw.hex"},
         {.bActive = true, .sHEX = "/tmp/a \"b\" -q/fw.hex", .bHEXcode = true, .bQUIT = true}},
        {"JoinedWords",
         {"-e-w-q", "/O"},
         {.bActive = true,
          .sHEX = kPosixLast,
          .bHEXcode = true,
          .bWRITE = true,
          .bERASE = true,
          .bOPTIONS = true,
          .bQUIT = true}},
        {"MissingFileKeptNoFallback",
         {"-w", "F/home/me/nope.hex"},
         {.bActive = true, .sHEX = "/home/me/nope.hex", .bHEXcode = true, .bWRITE = true}},
        {"NoFileFallsBack", {"-w"}, {.bActive = true, .sHEX = kPosixLast, .bHEXcode = true, .bWRITE = true}},
        {"DeviceAndFlags",
         {"-PFT900-rev", "-TON", "-dbg"},
         {.bActive = true,
          .sMCU = "FT900",
          .sHEX = kPosixLast,
          .bHEXcode = true,
          .bDEBUG = true,
          .bTimeBench = true}},
    };
    // The trace adds the row's name to a failure, since all rows share one test. Each row starts
    // with a fresh record, so nothing carries over from the row before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TCmdRec rec;
        // Goes through the encoder instead of a handwritten text, so encoding and parsing are
        // checked against each other.
        ParseCommandLine(platform::EncodeArgumentList(row.arguments), inputs, rec);
        EXPECT_EQ(rec, row.expected);
    }
    TCmdRec rec;
    rec.bERASE = true;
    // The marker is turned into a string first, because adding a single character to a literal
    // would only move the literal's pointer. The text contains -e, yet neither that nor the erase
    // flag preset above may survive: the expected record is that of a command line without words,
    // including the fallback to the current file.
    ParseCommandLine(std::string(1, platform::kArgumentListMarker) + "9:-e", inputs, rec);
    // The parentheses around the expected record are needed: the preprocessor does not treat
    // braces as grouping and would split the macro's arguments at the commas inside them.
    EXPECT_EQ(rec, (TCmdRec{.bActive = true, .sHEX = kPosixLast, .bHEXcode = true}))
        << "a malformed list names no step";
}

// The ending character belongs to the folder, so C:APP.HEX gives "C:", and a path without one
// gives an empty text. Under POSIX rules a backslash and a colon are ordinary characters of a file
// name, so a\b:c.hex has no folder part.
TEST(FolderPart, EndsAtTheSystemsSeparator) {
    EXPECT_EQ(FolderPart(R"(C:\FW\APP.HEX)", kWindowsPathRules), R"(C:\FW\)");
    EXPECT_EQ(FolderPart("C:APP.HEX", kWindowsPathRules), "C:");
    EXPECT_EQ(FolderPart("APP.HEX", kWindowsPathRules), "");
    EXPECT_EQ(FolderPart("/home/me/My Firmware/app-1.hex", kPosixPathRules), "/home/me/My Firmware/");
    EXPECT_EQ(FolderPart(R"(a\b:c.hex)", kPosixPathRules), "");
    // Holds on either system without asking which one it is: upper-casing must go together with
    // folder ends other than the lone slash, so a mixture of the two rule sets fails.
    EXPECT_EQ(SystemPathRules().upperCaseText,
              SystemPathRules().folderEnds != "/"); // one of the two rule sets
}

// Unlike the tables above, this test works on real files, in a scratch folder. A folder must count
// as missing although its path exists, since only a file can be loaded.
TEST(FileExistsAt, FilesButNotFolders) {
    const testing::ScratchFolder scratch("exists");
    const auto& folder = scratch.path();
    const auto file = folder / "fw.hex";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the checks look for it.
    std::ofstream(file) << ":00000001FF\n";
    EXPECT_TRUE(FileExistsAt(file.string()));
    EXPECT_FALSE(FileExistsAt(folder.string()));
    EXPECT_FALSE(FileExistsAt(""));
    EXPECT_FALSE(FileExistsAt((folder / "missing.hex").string()));
}

} // namespace
} // namespace haldrix
