// The hand-off between two real processes on Windows: a first instance holds the named block
// and its hidden application window; a later start (this test program started again with
// the block's name in its environment) writes its command line into the block and
// broadcasts the registered message. The first instance takes the message from its queue, tells it from its
// own broadcast by wParam and reads the text.
#include "platform/command_line.h"
#include "platform/handoff_channel.h"
#include "platform/shared_block.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

using namespace haldrix::platform;
using haldrix::Result;

// The view of a successful map, nullptr when the map failed.
void* Mapped(Result<void*> view) {
    return view.ok() ? *view : nullptr;
}

constexpr std::int32_t kBlockSize = 4096;
constexpr std::size_t kTextArea = 1024;
constexpr const char* kBlockVariable = "HALDRIX_TEST_HANDOFF_BLOCK";
constexpr const char* kMessageVariable = "HALDRIX_TEST_HANDOFF_MESSAGE";

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Writes the text through a zeroed 1024-byte area into the block, as every start does.
bool WriteText(const BlockHandle& block, const std::string& text) {
    char area[kTextArea] = {};
    if (text.size() >= kTextArea) {
        return false;
    }
    std::memcpy(area, text.c_str(), text.size() + 1);
    void* view = Mapped(MapBlockView(block, kBlockSize, false));
    if (view == nullptr) {
        return false;
    }
    std::memcpy(view, area, kTextArea);
    UnmapBlockView(view, kBlockSize);
    return true;
}

std::string ReadText(const std::string& blockName) {
    Result<BlockHandle> block = OpenBlock(blockName);
    void* view = block.ok() ? Mapped(MapBlockView(*block, kBlockSize, true)) : nullptr;
    if (view == nullptr) {
        return {};
    }
    std::string text(static_cast<const char*>(view), strnlen(static_cast<const char*>(view), kTextArea));
    UnmapBlockView(view, kBlockSize);
    return text;
}

// The later start's part, in a process of its own: exit status 0 when it wrote the block
// and posted the message, else the number of the step that failed.
int RunLaterStart() {
    const std::string blockName = Variable(kBlockVariable);
    HandOffChannel channel(Variable(kMessageVariable));
    if (channel.Register() == 0) {
        return 1;
    }
    bool exists = false;
    Result<BlockHandle> probe = CreateBlock(blockName, kBlockSize, exists);
    if (!exists) {
        return 2; // the first instance holds the block
    }
    probe = BlockHandle{};
    Result<BlockHandle> block = OpenBlock(blockName);
    if (!block.ok() || !WriteText(*block, ProcessCommandLine(0, nullptr))) {
        return 3;
    }
    block = BlockHandle{};
    return channel.Post() ? 0 : 4;
}

// Started with kBlockVariable set, this program is the later start: it does that part and
// ends before any test runs.
[[maybe_unused]] const bool laterStartDone = [] {
    if (!Variable(kBlockVariable).empty()) {
        std::exit(RunLaterStart());
    }
    return false;
}();

MSG Message(HWND window, UINT number, WPARAM wParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = number;
    msg.wParam = wParam;
    return msg;
}

struct Arrivals {
    int own = 0;
    int fromOther = 0;
    std::uintptr_t otherSender = 0;
    std::string text;
};

class HandOffTwoProcesses : public testing::Test {
  protected:
    void SetUp() override {
        const std::string suffix = " test " + std::to_string(GetCurrentProcessId());
        blockName_ = "Haldrix for FT900 Mem" + suffix;
        messageName_ = "Haldrix for FT900 Msg" + suffix;
        SetEnvironmentVariableA(kBlockVariable, blockName_.c_str());
        SetEnvironmentVariableA(kMessageVariable, messageName_.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableA(kBlockVariable, nullptr);
        SetEnvironmentVariableA(kMessageVariable, nullptr);
    }

    // Starts this program as the later start, with the given extra words on its command line.
    PROCESS_INFORMATION StartLaterStart(const std::string& words) {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        commandLine_ = std::string("\"") + path + "\" " + words;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        std::string mutableLine = commandLine_;
        if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process)) {
            ADD_FAILURE() << "CreateProcessA failed: " << GetLastError();
        }
        return process;
    }

    // The first instance's loop: takes messages from the queue, classifies each, until the
    // other process has ended and its message has come, or the time is up.
    Arrivals Pump(HandOffChannel& channel, HANDLE otherProcess, DWORD milliseconds) {
        Arrivals seen;
        const ULONGLONG deadline = GetTickCount64() + milliseconds;
        bool otherEnded = false;
        while (GetTickCount64() < deadline && !(otherEnded && seen.fromOther > 0)) {
            MsgWaitForMultipleObjects(1, &otherProcess, FALSE, 50, QS_ALLINPUT);
            otherEnded = WaitForSingleObject(otherProcess, 0) == WAIT_OBJECT_0;
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                switch (channel.Classify(&msg)) {
                case Arrival::Own:
                    ++seen.own;
                    break;
                case Arrival::FromOther:
                    ++seen.fromOther;
                    seen.otherSender = channel.LastSender();
                    seen.text = ReadText(blockName_);
                    break;
                default:
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
            }
        }
        return seen;
    }

    std::string blockName_;
    std::string messageName_;
    std::string commandLine_;
};

TEST_F(HandOffTwoProcesses, LaterStartHandsItsCommandLineToTheFirstInstance) {
    HandOffChannel channel(messageName_);
    ASSERT_NE(channel.Register(), 0u);
    ASSERT_TRUE(channel.Listen());
    ASSERT_NE(channel.Self(), 0u) << "the application window exists before anything is posted";

    bool exists = true;
    Result<BlockHandle> block = CreateBlock(blockName_, kBlockSize, exists);
    ASSERT_TRUE(block.ok()) << block.error().message;
    ASSERT_FALSE(exists);
    ASSERT_TRUE(WriteText(*block, "first instance's own command line"));
    ASSERT_TRUE(channel.Post()) << "the first instance broadcasts too";

    PROCESS_INFORMATION later = StartLaterStart("-e -w F\"C:\\my firmware\\blink.hex\" -q");
    ASSERT_NE(later.hProcess, nullptr);
    const Arrivals seen = Pump(channel, later.hProcess, 20000);
    DWORD exitCode = 1;
    GetExitCodeProcess(later.hProcess, &exitCode);
    CloseHandle(later.hThread);
    CloseHandle(later.hProcess);

    EXPECT_EQ(exitCode, 0u) << "the later start failed its part";
    EXPECT_EQ(seen.own, 1) << "the own broadcast reaches the own window and is told apart";
    ASSERT_EQ(seen.fromOther, 1);
    EXPECT_NE(seen.otherSender, channel.Self());
    EXPECT_NE(seen.otherSender, 0u);
    EXPECT_EQ(seen.text, commandLine_) << "the whole command line, as the system reported it";
}

TEST_F(HandOffTwoProcesses, MessagesForOtherWindowsOrNumbersAreNotHandOffs) {
    HandOffChannel channel(messageName_);
    ASSERT_NE(channel.Register(), 0u);
    HandOffChannel other(messageName_ + " other");
    ASSERT_NE(other.Register(), 0u);
    ASSERT_NE(other.Message(), channel.Message());

    const auto window = reinterpret_cast<HWND>(channel.Self());
    const auto otherWindow = reinterpret_cast<HWND>(other.Self());
    const auto sender = static_cast<WPARAM>(other.Self());
    const MSG cases[] = {
        Message(window, other.Message(), sender),        // another registered number
        Message(otherWindow, channel.Message(), sender), // addressed to another window
        Message(window, WM_USER + 26, sender),           // a private message
    };
    for (const MSG& msg : cases) {
        EXPECT_EQ(channel.Classify(&msg), Arrival::Nothing) << "message " << msg.message;
    }
    const MSG fromOther = Message(window, channel.Message(), sender);
    EXPECT_EQ(channel.Classify(&fromOther), Arrival::FromOther);
    EXPECT_EQ(channel.LastSender(), other.Self());
}

} // namespace
