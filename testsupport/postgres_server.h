// A PostgreSQL server of the test's own, from the system's PostgreSQL binaries: a new
// cluster (initdb) in a temporary folder, owned by an unprivileged user ("nobody" when the
// test runs as root, since the server refuses root), listening on a free loopback port
// (127.0.0.1 only, its unix socket in that folder), trusting the local test user. Stopped
// and removed at the end. Without the binaries (and on Windows, where the tests reach a
// server started by scripts/windows-test.sh instead), Available() is false and says why.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
namespace haldrix::testing {

class PostgresServer {
  public:
    bool Available() const { return false; }
    const std::string& WhyNot() const { return why_; }
    std::string NewDatabase(const std::string&) { return {}; }
    bool Stop() { return false; }
    bool Start() { return false; }

  private:
    std::string why_ = "the test server runs on Linux only";
};

} // namespace haldrix::testing
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace haldrix::testing {

class PostgresServer {
  public:
    PostgresServer() {
        for (const char* version : {"17", "16", "15", "14", "13"}) {
            const std::filesystem::path bin = std::string("/usr/lib/postgresql/") + version + "/bin";
            if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl")) {
                bin_ = bin;
                break;
            }
        }
        if (bin_.empty()) {
            why_ = "no PostgreSQL server binaries in /usr/lib/postgresql/*/bin (Debian's postgresql "
                   "package)";
            return;
        }
        char pattern[] = "/tmp/haldrix-pg-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            why_ = "no temporary folder";
            return;
        }
        folder_ = pattern;
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (nobody == nullptr || chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                why_ = "no unprivileged user to run the server";
                return;
            }
            as_ = "runuser -u nobody -- ";
        }
        port_ = FreePort();
        if (!Shell(as_ + Quoted(bin_ / "initdb") + " -D " + Quoted(Data()) +
                   " -U haldrix -A trust -E UTF8 --no-sync >" + Quoted(folder_ / "initdb.log") + " 2>&1") ||
            !Start()) {
            why_ = "the test server did not start; see " + (folder_ / "server.log").string();
        }
    }
    ~PostgresServer() {
        if (!folder_.empty()) {
            Stop();
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool Available() const { return why_.empty(); }
    const std::string& WhyNot() const { return why_; }
    int Port() const { return port_; }

    // A new, empty database; returns its URI ("postgresql://haldrix@127.0.0.1:PORT/NAME").
    std::string NewDatabase(const std::string& name) {
        Shell(Quoted(bin_ / "createdb") + " -h 127.0.0.1 -p " + std::to_string(port_) + " -U haldrix " +
              name);
        return Uri(name);
    }
    std::string Uri(const std::string& name) const {
        return "postgresql://haldrix@127.0.0.1:" + std::to_string(port_) + "/" + name;
    }

    // Stops and starts the server (the same cluster and port), each waiting until done.
    bool Stop() {
        return Shell(as_ + Quoted(bin_ / "pg_ctl") + " -D " + Quoted(Data()) +
                     " -m fast -w stop >/dev/null 2>&1");
    }
    bool Start() {
        const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " +
                                    folder_.string() + " -c max_connections=60";
        return Shell(as_ + Quoted(bin_ / "pg_ctl") + " -D " + Quoted(Data()) + " -l " +
                     Quoted(folder_ / "server.log") + " -o '" + options + "' -w start >/dev/null 2>&1");
    }

  private:
    std::filesystem::path Data() const { return folder_ / "data"; }
    static std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
    bool Shell(const std::string& command) const {
        // From the folder the server's user may read.
        return std::system(("cd " + Quoted(folder_) + " && " + command).c_str()) == 0;
    }
    static int FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

    std::filesystem::path bin_;
    std::filesystem::path folder_;
    std::string as_;
    std::string why_;
    int port_ = 0;
};

} // namespace haldrix::testing
#endif
