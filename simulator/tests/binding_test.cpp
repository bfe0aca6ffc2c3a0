// The library binding against real shared libraries: the simulator, a vendor-like stand-in,
// and one that lacks an entry point; then the programming operations on the simulator.
#include "device/library_programmer.h"
#include "device/programmer_library.h"
#include "device/programming_operations.h"
#include "testsupport/recording_view.h"
#include "testsupport/scratch_folder.h"
#include "testsupport/simulator_env.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace haldrix {
namespace {

using ft9sim::testing::Names;
using ft9sim::testing::ReadBytes;
using ft9sim::testing::ReadLines;
using ft9sim::testing::SimulatorScratch;

// Checks the binding in three stages: loading a library from given folders, choosing between
// several libraries, and running whole operations on the simulator. The load tests look at the
// result or at the text of its error, which FailureOf extracts. The operation tests then drive
// ProgrammingOperations through the loaded entry points and judge it by the view, the flash file
// and the call log. Tests that change the working directory or the environment change it for the
// whole process, so they put it back before their expectations.
Result<LoadedProgrammerLibrary> LoadFrom(const std::string& folder) {
    return LoadProgrammerLibraryFrom({folder}, ProgrammerLibraryFileName(), false);
}

// Asks for the simulated library's own file name, where LoadFrom asks for the vendor's name.
Result<LoadedProgrammerLibrary> LoadSimulator() {
    return LoadProgrammerLibraryFrom({SIMULATOR_DIR}, SimulatedLibraryFileName(), false);
}

// The failure's message; empty when the load succeeded.
std::string FailureOf(const Result<LoadedProgrammerLibrary>& loaded) {
    return loaded.ok() ? std::string() : loaded.error().message;
}

TEST(Binding, SimulatorResolvesAllEntryPointsAndIsRecognised) {
    auto loaded = LoadSimulator();
    ASSERT_TRUE(loaded.ok()) << FailureOf(loaded);
    EXPECT_TRUE(loaded->simulated);
    EXPECT_FALSE(loaded->simulatorName.empty());
    EXPECT_EQ(std::filesystem::path(loaded->path).filename(), SimulatedLibraryFileName());
    // Every slot of the table is filled.
    const auto* slots = reinterpret_cast<const platform::DynamicLibrary::Proc*>(&loaded->entries);
    // The table is walked as an array of procedure pointers, which works only while it holds
    // nothing else. A member added without raising kEntryPointCount stops the build here.
    static_assert(sizeof(ProgrammerLibrary) == kEntryPointCount * sizeof(platform::DynamicLibrary::Proc));
    for (int i = 0; i < kEntryPointCount; ++i) {
        EXPECT_NE(slots[i], nullptr) << kEntryPointNames[i];
    }
}

TEST(Binding, LibraryWithoutTheSimulatorMarkIsRealHardware) {
    auto loaded = LoadFrom(STUB_FULL_DIR);
    ASSERT_TRUE(loaded.ok()) << FailureOf(loaded);
    EXPECT_FALSE(loaded->simulated);
}

TEST(Binding, LibraryMissingOneEntryPointIsRefusedAndNamed) {
    // A temporary is enough here, since FailureOf returns a copy of the message.
    const std::string error = FailureOf(LoadFrom(STUB_MISSING_DIR));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find("FT9_GetFlashCRC"), std::string::npos) << error;
    EXPECT_NE(error.find(STUB_MISSING_DIR), std::string::npos) << error;
}

TEST(Binding, MissingLibraryNamesItAndThePlacesSearched) {
    const std::string nowhere = (std::filesystem::temp_directory_path() / "no_such_ft9_folder").string();
    // With true as the last argument the message must also name the system's library path, besides
    // the folder given.
    const std::string error =
        FailureOf(LoadProgrammerLibraryFrom({nowhere}, ProgrammerLibraryFileName(), true));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(ProgrammerLibraryFileName()), std::string::npos) << error;
    EXPECT_NE(error.find(nowhere), std::string::npos) << error;
    EXPECT_NE(error.find(platform::SystemLibraryPathDescription()), std::string::npos) << error;
}

TEST(Binding, CurrentFolderIsNeverSearched) {
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(SIMULATOR_DIR);
    // An unknown executable folder must not turn into the current one.
    const bool found = LoadProgrammerLibraryFrom({""}, ProgrammerLibraryFileName(), true).ok();
    // Restored before the expectation, so the tests that follow start from the usual folder
    // whatever the result.
    std::filesystem::current_path(before);
    EXPECT_FALSE(found);
}

#ifndef _WIN32
TEST(Binding, LibraryPathGivesOnlyItsAbsoluteFolders) {
    const char* saved = std::getenv("LD_LIBRARY_PATH");
    // Copied because the pointer from getenv may not survive the changes below. The optional keeps
    // an unset variable apart from an empty one, so that the end of the test can restore either.
    const std::optional<std::string> previous =
        saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(STUB_FULL_DIR);
    // An empty, "." or relative element means the current folder to the loader: never here.
    ft9sim::testing::SetEnv("LD_LIBRARY_PATH", "/no_such_ft9_folder::.:stub_full");
    const bool fromCurrent = LoadProgrammerLibraryFrom({""}, ProgrammerLibraryFileName(), true).ok();
    ft9sim::testing::SetEnv("LD_LIBRARY_PATH", std::string("/no_such_ft9_folder:") + STUB_FULL_DIR);
    auto fromAbsolute = LoadProgrammerLibraryFrom({""}, ProgrammerLibraryFileName(), true);
    // Folder and variable go back before the checks, because a failing ASSERT leaves the test at
    // once.
    std::filesystem::current_path(before);
    if (previous) {
        ft9sim::testing::SetEnv("LD_LIBRARY_PATH", *previous);
    } else {
        ft9sim::testing::UnsetEnv("LD_LIBRARY_PATH");
    }
    EXPECT_FALSE(fromCurrent);
    ASSERT_TRUE(fromAbsolute.ok()) << FailureOf(fromAbsolute);
    EXPECT_FALSE(fromAbsolute->simulated) << "the stand-in in the absolute folder";
}

// Opening a pipe for reading blocks until a writer comes, and none does here. A loader that opened
// the file before looking at its kind would hang instead of failing.
TEST(Binding, NamedPipeUnderTheLibraryNameIsRefusedAtOnce) {
    const haldrix::testing::ScratchFolder folder("ft9-pipe");
    ASSERT_EQ(::mkfifo((folder.path() / ProgrammerLibraryFileName()).c_str(), 0644), 0);
    const std::string error = FailureOf(LoadFrom(folder.path().string()));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}
#endif

// Which library the order takes: the one HALDRIX_LIBRARY names, else a vendor library, and
// our simulated one only when no vendor library is there at all.
struct OrderCase {
    // Becomes part of the folder name and the test's own name, so it may hold only letters and
    // digits here and must be unique in the table.
    const char* name;
    bool vendorBeside;  // the vendor-like stand-in sits beside the program
    bool brokenVendor;  // ... the one that lacks an entry point
    const char* named;  // HALDRIX_LIBRARY: "" unset, "stub" the stand-in's absolute path, else as given
    const char* result; // "vendor", "simulated" or "failure"
};

class LibraryOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LibraryOrder, TakesTheVendorsBeforeOurs) {
    const OrderCase& c = GetParam();
    namespace fs = std::filesystem;
    const fs::path program = fs::temp_directory_path() / ("ft9-order-" + std::string(c.name));
    std::error_code ignored;
    // Clears what an interrupted run may have left, since copy_file throws when its target already
    // exists.
    fs::remove_all(program, ignored);
    fs::create_directories(program);
    // Our library is present in every case, so a row that expects failure also proves that it was
    // not taken as a fallback.
    fs::copy_file(fs::path(SIMULATOR_DIR) / SimulatedLibraryFileName(), program / SimulatedLibraryFileName());
    const fs::path stub = fs::path(STUB_FULL_DIR) / ProgrammerLibraryFileName();
    if (c.vendorBeside) {
        fs::copy_file(c.brokenVendor ? fs::path(STUB_MISSING_DIR) / ProgrammerLibraryFileName() : stub,
                      program / ProgrammerLibraryFileName());
    }
    // Absolute in the system's own form (under Wine the build folder gets its drive letter).
    const std::string named = std::string(c.named) == "stub" ? fs::absolute(stub).string() : c.named;
    std::string got, failure;
    {
        auto loaded = LoadProgrammerLibraryInOrder(named, program.string(), false);
        // The load is tested first, because the simulated flag exists only in a successful result.
        got = !loaded.ok() ? "failure" : loaded->simulated ? "simulated" : "vendor";
        failure = FailureOf(loaded);
    } // unloaded before its folder goes: Windows keeps the file of a loaded library
    fs::remove_all(program, ignored);
    EXPECT_EQ(got, c.result) << failure;
}

// Two rows with the simulated library beside them show the rule: without a vendor library it is
// taken, but with a broken one the load fails. An unusable name in HALDRIX_LIBRARY fails in the
// same way and does not lead on to the next choice.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryOrder,
    ::testing::Values(OrderCase{"OursAlone", false, false, "", "simulated"},
                      OrderCase{"VendorBesideWins", true, false, "", "vendor"},
                      OrderCase{"BrokenVendorIsNoFallback", true, true, "", "failure"},
                      OrderCase{"NamedWins", false, false, "stub", "vendor"},
                      OrderCase{"NamedRelativeRefused", false, false, "stub_full/x.so", "failure"},
                      OrderCase{"NamedMissingIsNoFallback", false, false, "/no/such/lib.so", "failure"}),
    [](const auto& row) { return std::string(row.param.name); });

// Passes only if the search meets no vendor library first, as that one would be taken before ours.
TEST(Binding, DefaultSearchFindsTheSimulatorBesideTheExecutable) {
    auto loaded = LoadProgrammerLibrary();
    ASSERT_TRUE(loaded.ok()) << FailureOf(loaded);
    EXPECT_TRUE(loaded->simulated);
}

// Gives each test a freshly loaded simulator, a full image and a recording view. Members are
// destroyed in reverse order, so the library is unloaded before the scratch goes.
class SimulatorOperations : public ::testing::Test {
  protected:
    void SetUp() override {
        auto found = LoadSimulator();
        // A fatal failure in SetUp keeps the test body from running, so the bodies may use loaded
        // without checking it.
        ASSERT_TRUE(found.ok()) << FailureOf(found);
        loaded = std::move(found).value();
        // The fixed seed gives the same image in every run, so a failure can be repeated.
        std::mt19937 random(7);
        for (auto& byte : image) {
            byte = static_cast<std::uint8_t>(random());
        }
    }
    SimulatorScratch scratch{"binding"};
    std::optional<LoadedProgrammerLibrary> loaded;
    CodeImage image{};
    testing::RecordingView view;
};

TEST_F(SimulatorOperations, WriteStoresTheImageWithItsCallsInOrder) {
    LibraryProgrammer programmer(loaded->entries);
    ProgrammingOperations ops(programmer, view, image);
    EXPECT_EQ(ops.Write().outcome, OperationOutcome::Success);
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(ReadBytes(scratch.flash), std::vector<std::uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(view.label, "FT900   rev: 2");
    // Makes sure that the index counted back from the end below stays inside the vector.
    ASSERT_GE(view.gauge.size(), 3u);
    // The gauge must reach the full 262144 bytes and only then fall back to 0.
    EXPECT_EQ(view.gauge[view.gauge.size() - 2], 262144);
    EXPECT_EQ(view.gauge.back(), 0);

    const auto lines = ReadLines(scratch.log);
    // The whole list is compared, so an extra, missing or moved call fails. The CRC is read after
    // the reset and before the port is closed.
    EXPECT_EQ(Names(lines), (std::vector<std::string>{"FT9_OpenProg", "FT9_GetChipID",
                                                      "FT9_SetLoadProgressClbk", "FT9_LoadBinArray",
                                                      "FT9_Reset", "FT9_GetFlashCRC", "FT9_CloseProg"}));
    // Entry 3 is the FT9_LoadBinArray call and entry 4 the FT9_Reset call from the list above. A
    // log that is too short makes at() throw instead of reading past the end.
    EXPECT_NE(lines.at(3).find("length=262144 bootFile=null"), std::string::npos) << lines.at(3);
    EXPECT_NE(lines.at(4).find("flag=1"), std::string::npos) << lines.at(4);
}

TEST_F(SimulatorOperations, CorruptWriteFailsVerifyAndEraseBlanksTheFlash) {
    LibraryProgrammer programmer(loaded->entries);
    ProgrammingOperations ops(programmer, view, image);
    // Set after the library was loaded, which works because the simulator reads its settings at
    // every call.
    ft9sim::testing::SetEnv("FT9SIM_CORRUPT", "1");
    EXPECT_EQ(ops.Write().outcome, OperationOutcome::VerifyFailed);
    EXPECT_EQ(view.errors, std::vector<std::string>{"Verify failed"});
    ft9sim::testing::UnsetEnv("FT9SIM_CORRUPT");

    // The view keeps the errors of the failed write, which would otherwise spoil the check after
    // the erase.
    view.errors.clear();
    EXPECT_EQ(ops.Erase().outcome, OperationOutcome::Success);
    EXPECT_TRUE(view.errors.empty());
    // The flash held the written image before, so all 0xFF shows that the erase reached every
    // byte.
    EXPECT_EQ(ReadBytes(scratch.flash), std::vector<std::uint8_t>(262144, 0xFF));
}

TEST_F(SimulatorOperations, HardwareResetRefusedFallsBackToSoftware) {
    // Only the hardware reset is refused; the other entry points work as usual.
    ft9sim::testing::SetEnv("FT9SIM_FAIL", "FT9_HWReset=0xE00");
    view.mode = ResetMode::Hardware;
    LibraryProgrammer programmer(loaded->entries);
    ProgrammingOperations ops(programmer, view, image);
    EXPECT_EQ(ops.Reset().outcome, OperationOutcome::Success);
    // The operation must also switch the view's mode, so the choice shown matches the reset that
    // was done.
    EXPECT_EQ(view.mode, ResetMode::Software);
    // Both resets happen between one open and one close: the fallback reuses the connection.
    EXPECT_EQ(Names(ReadLines(scratch.log)),
              (std::vector<std::string>{"FT9_OpenProg", "FT9_HWReset", "FT9_Reset", "FT9_CloseProg"}));
}

} // namespace
} // namespace haldrix
