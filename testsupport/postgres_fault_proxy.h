// A PostgreSQL server that lies, for the tests: testsupport/pg_fault_proxy.py (python3)
// before a real test server, answering the N-th statement that holds a text with a fault of
// the given kind (a wrong shape, garbage, silence, a closed line; or every connection taken
// and never answered). Started on a free loopback port and stopped with the object.
// Available() is false (and WhyNot says why) without python3 or on Windows.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
namespace haldrix::testing {
class PostgresFaultProxy {
  public:
    PostgresFaultProxy(const std::filesystem::path&, int, const std::string&, const std::string& = {},
                       int = 1) {}
    bool Available() const { return false; }
    std::string WhyNot() const { return "the fault proxy runs on Linux only"; }
    std::string Uri(const std::string&) const { return {}; }
    std::string Applied() const { return {}; }
};
} // namespace haldrix::testing
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace haldrix::testing {

class PostgresFaultProxy {
  public:
    // folder: where its port file and log go; upstream: the real server's port.
    PostgresFaultProxy(const std::filesystem::path& folder, int upstream, const std::string& fault,
                       const std::string& match = {}, int nth = 1)
        : ready_(folder / ("proxy-" + fault + ".port")), log_(folder / ("proxy-" + fault + ".log")) {
        std::filesystem::create_directories(folder);
        std::filesystem::remove(ready_);
        const std::string script = HALDRIX_PG_FAULT_PROXY;
        std::vector<std::string> words = {"python3",    script,
                                          "--upstream", std::to_string(upstream),
                                          "--ready",    ready_.string(),
                                          "--log",      log_.string(),
                                          "--fault",    fault,
                                          "--match",    match,
                                          "--nth",      std::to_string(nth)};
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
            why_ = "python3 cannot be started";
            return;
        }
        // Its port file appears once it takes connections.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(ready_) && std::chrono::steady_clock::now() < giveUp) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                why_ = "the fault proxy ended at once";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream(ready_) >> port_;
        if (port_ == 0) {
            why_ = "the fault proxy gave no port";
        }
    }
    ~PostgresFaultProxy() {
        if (pid_ != 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    PostgresFaultProxy(const PostgresFaultProxy&) = delete;
    PostgresFaultProxy& operator=(const PostgresFaultProxy&) = delete;

    bool Available() const { return why_.empty(); }
    const std::string& WhyNot() const { return why_; }
    int Port() const { return port_; }
    // The URI of database name on the real server, through the proxy.
    std::string Uri(const std::string& name) const {
        return "postgresql://haldrix@127.0.0.1:" + std::to_string(port_) + "/" + name;
    }
    // The faults applied so far, one line each ("fault MODE: SQL").
    std::string Applied() const {
        std::ifstream log(log_);
        std::stringstream text;
        text << log.rdbuf();
        return text.str();
    }

  private:
    std::filesystem::path ready_;
    std::filesystem::path log_;
    pid_t pid_ = 0;
    int port_ = 0;
    std::string why_;
};

} // namespace haldrix::testing
#endif
