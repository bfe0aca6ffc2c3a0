// From a start's arguments (or its Windows command-line text) to the words and absolute
// paths that it uses itself or hands over.
#include "automation/command_line_paths.h"
#include "platform/command_line.h"

#include <gtest/gtest.h>
#include <set>

namespace haldrix {
namespace {

// The starting process's folder, and the files that exist (absolute, byte for byte).
const PathLookup kPosixLookup{
    [](const std::string& path) { return platform::JoinToFolder("/home/me/proj B", path); },
    [](const std::string& path) {
        static const std::set<std::string> files = {"/home/me/proj B/fw.hex", "/home/me/proj B/w",
                                                    "/media/usb/Fw.hex", "/home/me/proj B/-q.hex"};
        return files.count(path) > 0;
    },
};

struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> words; // what is used or handed over
};

class ResolveArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ResolveArguments, GiveTheirWordsAndAbsolutePaths) {
    const ArgumentsCase& c = GetParam();
    const std::string resolved = ResolveFilePaths(platform::EncodeArgumentList(c.arguments), kPosixLookup);
    EXPECT_EQ(platform::DecodeArgumentList(resolved), c.words);
    // Resolving again changes nothing: what a later start hands over is read as it stands.
    EXPECT_EQ(ResolveFilePaths(resolved, kPosixLookup), resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveArguments,
    testing::Values(
        ArgumentsCase{"PathAsItsOwnArgument",
                      {"-F", "/home/me/e/w/q/o/fw.hex", "-w", "-q"},
                      {"F/home/me/e/w/q/o/fw.hex", "w", "q"}},
        ArgumentsCase{"SlashFAndBareF",
                      {"/f", "/tmp/a b/x.hex", "F", "-rel.hex"},
                      {"F/tmp/a b/x.hex", "F/home/me/proj B/-rel.hex"}},
        ArgumentsCase{"AnythingAfterAnFArgument",
                      {"-F", "\"/tmp/q\"uo'te -e/ü.hex\""},
                      {"F/home/me/proj B/\"/tmp/q\"uo'te -e/ü.hex\""}},
        ArgumentsCase{"JoinedFormsKeepWorking",
                      {"-e-w-q", "/Q/W", "-Ffw.hex", "F/abs/x-y z.hex"},
                      {"e", "w", "q", "Q", "W", "F/home/me/proj B/fw.hex", "F/abs/x-y z.hex"}},
        ArgumentsCase{"QuotedPathAfterF",
                      {"-f\"./sub dir/a-b.hex\"x", "-e"},
                      {"F/home/me/proj B/sub dir/a-b.hex", "e"}},
        ArgumentsCase{"RelativeMadeAbsolute", {"-w", "-F./fw.hex"}, {"w", "F/home/me/proj B/fw.hex"}},
        ArgumentsCase{"BareExistingFile", {"/media/usb/Fw.hex"}, {"F/media/usb/Fw.hex"}},
        ArgumentsCase{"BareRelativeFile", {"fw.hex", "-w"}, {"F/home/me/proj B/fw.hex", "w"}},
        ArgumentsCase{"OptionWordBeforeFileOfItsName", {"w", "-q.hex"}, {"w", "F/home/me/proj B/-q.hex"}},
        // A path never turns into option words, whether its file exists or not.
        ArgumentsCase{"MissingPathsStayPaths",
                      {"/home/me/proj/e/fw.hex", "sub/w", "/Gone.BIN", "-e.Hex", "e/sub"},
                      {"F/home/me/proj/e/fw.hex", "F/home/me/proj B/sub/w", "F/Gone.BIN",
                       "F/home/me/proj B/-e.Hex", "F/home/me/proj B/e/sub"}},
        ArgumentsCase{"OnlyOptionWordsAreOptions",
                      {"/e/w", "-e-w-q", "image", "-x-y", "/etc", "-tx"},
                      {"e", "w", "e", "w", "q", "F/home/me/proj B/image", "tx"}},
        ArgumentsCase{"DeviceNameAndFlags", {"-PFT900", "-uon", "/TON"}, {"PFT900", "uon", "TON"}},
        ArgumentsCase{"FAtTheEndNamesNothing", {"-w", "-F"}, {"w"}},
        // Qt's own options and their values are Qt's, never files.
        ArgumentsCase{"QtOptionsAreNoFiles", {"-platform", "offscreen", "--style", "fusion", "-w"}, {"w"}},
        ArgumentsCase{"EmptyArgumentsSkipped", {"", "-F", ""}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// A relative path whose folder cannot be named is left out and said, never handed over as
// it stands (the running instance would read it against its own folder).
TEST(ResolveFilePaths, RelativePathWithoutFolderIsAProblem) {
    const PathLookup gone{[](const std::string& path) -> Result<std::string> {
                              if (path.front() == '/') {
                                  return path;
                              }
                              return Fail("the current folder no longer exists");
                          },
                          [](const std::string&) { return false; }};
    std::string problem;
    const std::string resolved =
        ResolveFilePaths(platform::EncodeArgumentList({"-F", "rel.hex", "-w", "/abs/a.hex"}), gone, &problem);
    EXPECT_EQ(problem, "cannot resolve rel.hex: the current folder no longer exists");
    EXPECT_EQ(platform::DecodeArgumentList(resolved), (std::vector<std::string>{"w", "F/abs/a.hex"}));
    problem.clear();
    EXPECT_EQ(ResolveFilePaths(R"(haldrix -w Frel.hex)", gone, &problem), R"(haldrix -w )");
    EXPECT_EQ(problem, "cannot resolve rel.hex: the current folder no longer exists");
}

TEST(ArgumentWords, SplitOneArgument) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(ArgumentWords("-e-w-q"), (Words{"e", "w", "q"}));
    EXPECT_EQ(ArgumentWords("/Q/W"), (Words{"Q", "W"}));
    EXPECT_EQ(ArgumentWords("-e-F/a-b c/fw.hex"), (Words{"e", "F/a-b c/fw.hex"}));
    EXPECT_EQ(ArgumentWords("F\"/a b/x.hex\"tail-q"), (Words{"F/a b/x.hex", "q"}));
    EXPECT_EQ(ArgumentWords("-P\"FT 900\"-e"), (Words{"P\"FT 900\"", "e"}));
    EXPECT_EQ(ArgumentWords("-F"), (Words{"F"}));
    EXPECT_EQ(ArgumentWords("x-f\"unclosed"), (Words{"x", "F\"unclosed"}));
}

// Windows: the command-line text keeps its form; relative F paths become absolute ones.
TEST(ResolveText, RelativeFilePathsBecomeAbsolute) {
    const PathLookup lookup{[](const std::string& path) { return R"(D:\Proj B\)" + path; },
                            [](const std::string&) { return false; }};
    struct Row {
        const char* text;
        const char* expected;
    };
    const Row rows[] = {
        {R"("C:\Tools\haldrix.exe" -e -w Ffw.hex -q)",
         R"("C:\Tools\haldrix.exe" -e -w F"D:\Proj B\fw.hex" -q)"},
        {R"(haldrix -w F"sub dir\a-b.hex")", R"(haldrix -w F"D:\Proj B\sub dir\a-b.hex")"},
        {R"(haldrix /w/fx.hex)", R"(haldrix /w/f"D:\Proj B\x.hex")"},
        {R"(haldrix -w F"C:\FW\APP.HEX" Fc:\x.hex F\\srv\share\a.hex)",
         R"(haldrix -w F"C:\FW\APP.HEX" Fc:\x.hex F\\srv\share\a.hex)"},
        {R"(Flasher.exe -e)", R"(Flasher.exe -e)"}, // the program's own path is no F word
        {"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ResolveFilePaths(row.text, lookup), row.expected) << row.text;
    }
}

// Windows: a path given alone (Explorer's "Open with", a drop on the program, a shortcut)
// is a file by the rule of argument lists, never option words and never ignored.
TEST(ResolveText, PathGivenAloneIsAFile) {
    const PathLookup lookup{[](const std::string& path) { return R"(D:\Proj B\)" + path; },
                            [](const std::string& path) {
                                static const std::set<std::string> files = {
                                    R"(C:\users\me\My Firmware\fw.bin)", R"(D:\Proj B\w)", R"(D:\Proj B\fw)"};
                                return files.count(path) > 0;
                            }};
    struct Row {
        const char* text;
        const char* expected;
    };
    const Row rows[] = {
        {R"("C:\Haldrix\haldrix.exe" "C:\users\me\My Firmware\fw.bin")",
         R"("C:\Haldrix\haldrix.exe" F"C:\users\me\My Firmware\fw.bin")"},
        {"haldrix.exe -e -w \"C:\\users\\root\\\xE5\x9B\xBA\xE4\xBB\xB6\\fw.hex\" -q",
         "haldrix.exe -e -w F\"C:\\users\\root\\\xE5\x9B\xBA\xE4\xBB\xB6\\fw.hex\" -q"},
        // Missing files stay paths: their load fails in front of the user.
        {R"(haldrix C:\gone\e-w.hex sub\x.bin D:\fw.hex main.elf fw.elf image)",
         R"(haldrix F"C:\gone\e-w.hex" F"D:\Proj B\sub\x.bin" F"D:\fw.hex" F"D:\Proj B\main.elf" f"D:\Proj B\w.elf" F"D:\Proj B\image")"},
        {R"(haldrix F:\gone\fw.hex \\srv\share\fw.hex)",
         R"(haldrix F"F:\gone\fw.hex" F"\\srv\share\fw.hex")"},
        // An existing file of its own name; the option word W stays the Write step.
        {R"(haldrix fw w)", R"(haldrix F"D:\Proj B\fw" w)"},
        // Option words, F words and the forms that begin with a hyphen or slash keep their meaning.
        {R"(haldrix.exe -platform windows:fontengine=freetype -style fusion -q)",
         R"(haldrix.exe -platform windows:fontengine=freetype -style fusion -q)"},
        {R"("haldrix.exe" "-platform" "windows:fontengine=freetype" "-q")",
         R"("haldrix.exe" "-platform" "windows:fontengine=freetype" "-q")"},
        {R"(haldrix E W Q PFT900 TON Ffw.hex F"x y.hex" -e-w /w/fx.hex)",
         R"(haldrix E W Q PFT900 TON F"D:\Proj B\fw.hex" F"D:\Proj B\x y.hex" -e-w /w/f"D:\Proj B\x.hex")"},
    };
    for (const Row& row : rows) {
        const std::string resolved = ResolveFilePaths(row.text, lookup);
        EXPECT_EQ(resolved, row.expected) << row.text;
        // A later start hands the resolved text over; reading it again changes nothing.
        EXPECT_EQ(ResolveFilePaths(resolved, lookup), resolved) << row.text;
    }
}

} // namespace
} // namespace haldrix
