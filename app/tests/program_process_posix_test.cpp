// The program itself, started as a user or a development environment starts it: a later
// start hands its job to the running instance and ends at once, without a display.
#include "testsupport/runtime_folder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts the program with the given arguments and environment additions.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& settings) {
    std::vector<std::string> words{HALDRIX_PROGRAM_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            variable.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            environment.push_back(variable);
        }
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
}

// Waits for the process to end; its exit status.
int Finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ProgramProcess, LaterStartWithQuitClosesTheRunningInstance) {
    haldrix::testing::ScopedRuntimeFolder folder;
    const std::string home = folder.runtime() + "/home";
    fs::create_directories(home);
    const std::vector<std::string> settings{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"};

    std::vector<std::string> firstSettings = settings;
    firstSettings.push_back("QT_QPA_PLATFORM=offscreen");
    const pid_t first = Spawn({}, firstSettings);
    const std::string socket = folder.folder() + "/handoff.sock";
    // Until the first instance has bound its hand-off socket, or has ended.
    int firstStatus = 0;
    while (!fs::exists(socket) && ::waitpid(first, &firstStatus, WNOHANG) == 0) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(fs::exists(socket)) << "no first instance came up";

    // No display at all: a later start that touched the window system would fail here.
    std::vector<std::string> laterSettings = settings;
    laterSettings.push_back("QT_QPA_PLATFORM=xcb");
    EXPECT_EQ(Finish(Spawn({"-q"}, laterSettings)), 0);
    EXPECT_EQ(Finish(first), 0) << "the running instance carried out Q";
}

} // namespace
