// ForceForeground on real top-level windows (run under Wine in CI): a window of this
// thread, a window whose thread is not the foreground thread, and a minimised window
// all end up as the foreground window.
#include "platform/foreground.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace {

using haldrix::platform::ForceForeground;

HWND MakeWindow(const char* title) {
    HWND window = CreateWindowExA(0, "STATIC", title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    return window;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A window owned by another thread, which pumps its messages until told to stop.
class ForeignWindow {
  public:
    ForeignWindow() : thread_([this] { Run(); }) {
        while (!ready_.load()) {
            Sleep(1);
        }
    }
    ~ForeignWindow() {
        stop_.store(true);
        thread_.join();
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;
    HWND window() const { return window_.load(); }

  private:
    void Run() {
        HWND window = MakeWindow("foreign");
        SetForegroundWindow(window);
        window_.store(window);
        ready_.store(true);
        while (!stop_.load()) {
            PumpMessages();
            Sleep(1);
        }
        DestroyWindow(window);
    }
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The foreground is one per desktop, and CTest runs test cases as parallel processes: each
// case holds a named mutex, so that no other case of this program moves the foreground
// meanwhile.
class ForceForegroundTest : public testing::Test {
  protected:
    void SetUp() override {
        turn_ = CreateMutexA(nullptr, FALSE, "Haldrix test foreground turn");
        ASSERT_NE(turn_, nullptr);
        const DWORD waited = WaitForSingleObject(turn_, 60000);
        ASSERT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
    }
    void TearDown() override {
        if (turn_ != nullptr) {
            ReleaseMutex(turn_);
            CloseHandle(turn_);
        }
    }

  private:
    HANDLE turn_ = nullptr;
};

TEST_F(ForceForegroundTest, RefusesWhatIsNoWindow) {
    EXPECT_FALSE(ForceForeground(nullptr));
    HWND gone = MakeWindow("gone");
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    EXPECT_FALSE(ForceForeground(gone));
}

TEST_F(ForceForegroundTest, TakesTheFrontFromAnotherWindowOfThisThread) {
    HWND mine = MakeWindow("mine");
    HWND other = MakeWindow("other");
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    PumpMessages();
    ASSERT_EQ(GetForegroundWindow(), other);

    EXPECT_TRUE(ForceForeground(mine));
    EXPECT_EQ(GetForegroundWindow(), mine);
    EXPECT_TRUE(ForceForeground(mine)) << "a window already in front stays there";
    DestroyWindow(other);
    DestroyWindow(mine);
}

TEST_F(ForceForegroundTest, TakesTheFrontFromAnotherThreadsWindow) {
    HWND mine = MakeWindow("mine");
    ASSERT_NE(mine, nullptr);
    ForeignWindow foreign;
    ASSERT_NE(foreign.window(), nullptr);
    ASSERT_NE(GetForegroundWindow(), mine);

    EXPECT_TRUE(ForceForeground(mine));
    EXPECT_EQ(GetForegroundWindow(), mine);
    DestroyWindow(mine);
}

TEST_F(ForceForegroundTest, RestoresAMinimisedWindow) {
    HWND mine = MakeWindow("mine");
    ASSERT_NE(mine, nullptr);
    ShowWindow(mine, SW_MINIMIZE);
    PumpMessages();
    ASSERT_TRUE(IsIconic(mine));

    EXPECT_TRUE(ForceForeground(mine));
    EXPECT_FALSE(IsIconic(mine));
    EXPECT_EQ(GetForegroundWindow(), mine);
    DestroyWindow(mine);
}

} // namespace
