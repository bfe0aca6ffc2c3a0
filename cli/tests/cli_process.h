// haldrix-cli as a script or a test bench starts it: a child process with its standard
// output and error in files, which a test reads while it runs, interrupts and waits for.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace haldrix::cli::testing {

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Polls until ready() holds or the time is up; returns ready()'s last answer.
inline bool WaitUntil(const std::function<bool()>& ready,
                      std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class CliProcess {
  public:
    // Starts haldrix-cli with words; its output lands in folder/stdout.txt and stderr.txt,
    // or standard output in a pipe that ReadOutLine reads (outToPipe); its standard input is
    // the file input.
    CliProcess(const std::vector<std::string>& words, const std::filesystem::path& folder,
               bool outToPipe = false, const std::filesystem::path& input = "/dev/null")
        : out_(folder / "stdout.txt"), err_(folder / "stderr.txt") {
        std::vector<std::string> all = {HALDRIX_CLI_PATH};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : all) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        int pipeEnds[2] = {-1, -1};
        if (outToPipe && pipe2(pipeEnds, O_CLOEXEC) == 0) {
            pipe_ = fdopen(pipeEnds[0], "r");
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (pipeEnds[1] >= 0) {
            close(pipeEnds[1]);
        }
    }
    ~CliProcess() {
        CloseOut();
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Interrupt() const { kill(pid_, SIGINT); }
    void Signal(int signal) const { kill(pid_, signal); }
    // With outToPipe: the next line of standard output (waits for it), and the reader's end
    // closed as `| head -1` closes it.
    std::string ReadOutLine() {
        char* line = nullptr;
        std::size_t size = 0;
        const ssize_t got = pipe_ != nullptr ? getline(&line, &size, pipe_) : -1;
        std::string text = got > 0 ? std::string(line, static_cast<std::size_t>(got)) : std::string();
        free(line);
        return text;
    }
    void CloseOut() {
        if (pipe_ != nullptr) {
            fclose(pipe_);
            pipe_ = nullptr;
        }
    }
    // The exit status, or -1 when it ended otherwise.
    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out() const { return ReadText(out_); }
    std::string Err() const { return ReadText(err_); }

  private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    bool exited_ = false;
    FILE* pipe_ = nullptr;
};

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

inline CliRun RunCli(const std::vector<std::string>& words, const std::filesystem::path& folder) {
    CliProcess process(words, folder);
    const int code = process.Wait();
    return {code, process.Out(), process.Err()};
}

} // namespace haldrix::cli::testing
