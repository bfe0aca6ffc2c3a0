// haldrix-instance-probe: runs the real start-up sequence with a stub window part and logs
// what happens, for the tests that drive real processes and for the hand-off benchmark.
//
// Environment:
//   HALDRIX_PROBE_LOG      file that gets one line per event: "<pid> <realtime-ns> <event> [text]"
//                          events: start, outcome, error-box, ready, received, own, refused
//   HALDRIX_PROBE_LIBRARY  "fail" makes the programmer library fail to load
//   HALDRIX_PROBE_MODE     "post-only" only registers and posts the message (no block)
//   HALDRIX_PROBE_REPEAT   with "post-only": posts that many messages (default 1), for floods
//   HALDRIX_PROBE_RELEASE  number of an inherited descriptor to read until end of file before
//                          starting, so that many probes can be released together
// The first instance's loop ends when it receives a text holding "probequit", or on SIGTERM.
#include "instance/handoff.h"
#include "instance/startup.h"
#include "platform/command_line.h"
#include "platform/handoff_channel.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void Log(const std::string& event, const std::string& text = {}) {
    const char* path = std::getenv("HALDRIX_PROBE_LOG");
    if (path == nullptr) {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long nanoseconds = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    std::string line = std::to_string(::getpid()) + " " + std::to_string(nanoseconds) + " " + event;
    if (!text.empty()) {
        line += " " + text;
    }
    line += "\n";
    // One append per line keeps the lines of many processes apart.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

class ProbeStartupWindow final : public haldrix::instance::StartupWindow {
  public:
    haldrix::Status LoadProgrammerLibrary() override {
        const char* mode = std::getenv("HALDRIX_PROBE_LIBRARY");
        if (mode != nullptr && std::string(mode) == "fail") {
            return haldrix::Fail("probe: no library here. Searched: nowhere");
        }
        return {};
    }
    void ShowErrorBox(const std::string& text) override { Log("error-box", text.substr(0, text.find('\n'))); }
    void InitialiseApplication(const std::string& title) override { Log("title", title); }
    void CreateWindows(const std::string&) override {}
    void AttachHandOffReceiver(haldrix::platform::HandOffChannel& channel) override { channel_ = &channel; }

    void RunMessageLoop() override {
        Log("ready");
        pollfd watched{channel_ == nullptr ? -1 : channel_->WaitHandle(), POLLIN, 0};
        while (stopRequested == 0) {
            if (::poll(&watched, 1, 50) <= 0) {
                continue;
            }
            for (auto arrival = channel_->TakeNext(); arrival != haldrix::platform::Arrival::Nothing;
                 arrival = channel_->TakeNext()) {
                if (arrival == haldrix::platform::Arrival::Own) {
                    Log("own");
                } else if (arrival == haldrix::platform::Arrival::Refused) {
                    Log("refused");
                } else {
                    const std::string text = haldrix::instance::ReadHandOffText();
                    Log("received", text);
                    if (text.find("probequit") != std::string::npos) {
                        return;
                    }
                }
            }
        }
    }

  private:
    haldrix::platform::HandOffChannel* channel_ = nullptr;
};

void WaitForRelease() {
    const char* fdText = std::getenv("HALDRIX_PROBE_RELEASE");
    if (fdText == nullptr) {
        return;
    }
    const int fd = std::atoi(fdText);
    char byte = 0;
    while (::read(fd, &byte, 1) > 0) {
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    WaitForRelease();
    Log("start");
    const std::string commandLine = haldrix::platform::ProcessCommandLine(argc, argv);
    haldrix::platform::HandOffChannel channel(haldrix::instance::kHandOffMessageName);
    const char* mode = std::getenv("HALDRIX_PROBE_MODE");
    if (mode != nullptr && std::string(mode) == "post-only") {
        const char* repeatText = std::getenv("HALDRIX_PROBE_REPEAT");
        const long repeat = repeatText == nullptr ? 1 : std::max(1L, std::atol(repeatText));
        long posted = 0;
        if (channel.Register() != 0) {
            for (long i = 0; i < repeat; ++i) {
                posted += channel.Post() ? 1 : 0;
            }
        }
        Log("outcome", posted == repeat ? "posted" : "not-posted " + std::to_string(repeat - posted));
        return 0;
    }
    ProbeStartupWindow window;
    const auto outcome = haldrix::instance::RunStartup(window, channel, commandLine, std::cerr);
    Log("outcome", haldrix::instance::OutcomeName(outcome));
    return haldrix::instance::ExitStatus(outcome);
}
