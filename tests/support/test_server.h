#pragma once
// Runs tests/support/http_server.py (a real HTTP server on 127.0.0.1, any free port) for one test
// and reads back the requests it recorded. Options are those documented at the top of the script.
//
//   carvex_test::test_http_server server({"--record-form", "head"});
//   ... send requests to server.host() ...
//   auto records = server.wait_for_records(2);
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace carvex_test {

class test_http_server {
public:
    explicit test_http_server(std::vector<std::string> options = {}) {
        std::string record_template =
            (std::filesystem::temp_directory_path() / "carvex_http_record_XXXXXX").string();
        const int record_fd = ::mkstemp(record_template.data());
        if (record_fd < 0) throw std::runtime_error("cannot create the record file");
        ::close(record_fd);
        m_record_file = record_template;

        // The interpreter is the first python3 on the search path.
        std::vector<std::string> args = {"python3", script_path(), "--record", m_record_file};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const int spawned = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_stdout = out[0];
        if (spawned != 0) {
            m_pid = -1;
            throw std::runtime_error("cannot start " + args[1]);
        }
        const std::string line = read_line(std::chrono::seconds(20));
        if (line.compare(0, 5, "PORT ") != 0) {
            stop();
            throw std::runtime_error("the test server did not report its port: " + line);
        }
        m_port = static_cast<std::uint16_t>(std::stoul(line.substr(5)));
    }

    ~test_http_server() {
        stop();
        if (m_stdout >= 0) ::close(m_stdout);
        ::unlink(m_record_file.c_str());
    }

    test_http_server(const test_http_server&) = delete;
    test_http_server& operator=(const test_http_server&) = delete;

    std::uint16_t port() const { return m_port; }
    // The address as the HTTP client takes it: "127.0.0.1:<port>".
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

    // The records written so far, one per request, oldest first.
    std::vector<std::string> records() const {
        std::vector<std::string> lines;
        std::ifstream in(m_record_file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }

    // Waits (bounded) until at least `count` records exist, then answers all of them.
    std::vector<std::string> wait_for_records(
        std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        auto lines = records();
        while (lines.size() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lines = records();
        }
        return lines;
    }

private:
    static std::string script_path() {
        const std::string here = __FILE__;
        return here.substr(0, here.rfind('/') + 1) + "http_server.py";
    }

    std::string read_line(std::chrono::milliseconds limit) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{m_stdout, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(m_stdout, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }

    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_stdout = -1;
    std::uint16_t m_port = 0;
    std::string m_record_file;
};

// A local port on which nothing listens (taken from the system, then released): connecting to
// it is refused.
inline std::uint16_t unused_local_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Decodes "%xx" escapes (either case); other characters pass unchanged.
inline std::string percent_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace carvex_test
