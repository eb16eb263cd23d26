/*
 * Runs a Python FTP server as a child process for the lifetime of one object. The constructor
 * spawns it with its standard output on a pipe and waits for a line such as "PORT 2121", so host()
 * gives a usable address as soon as construction succeeds. The destructor ends the child and waits
 * for it.
 */
#pragma once
// The test FTP server (tests/support/ftp_server.py, pyftpdlib) on 127.0.0.1 for the crash
// upload's tests: started with one account and a root folder, stopped when the object goes.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace carvex_test {

class test_ftp_server {
public:
    // `hostile`: one of the server's --hostile modes, or empty for a well-behaved server.
    test_ftp_server(const std::string& root, const std::string& user, const std::string& password,
                    const std::string& hostile = "") {
        // The script is found relative to this header: the path is cut at its last "/windows/" and
        // the support folder is added.
        const std::string here = __FILE__;
        const std::string script =
            here.substr(0, here.rfind("/windows/")) + "/support/ftp_server.py";
        std::vector<std::string> args = {"/usr/bin/python3", script, "--root", root,
                                         "--user", user, "--password", password};
        if (!hostile.empty()) {
            args.push_back("--hostile");
            args.push_back(hostile);
        }
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which must not change or go away before the
        // spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child must hold the only write end. Otherwise a server that dies early would not end
        // the read below.
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            m_pid = -1;
            throw std::runtime_error("cannot start the FTP server");
        }
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (line.compare(0, 5, "PORT ") != 0) throw std::runtime_error("no port from the FTP server");
        m_port = std::stoi(line.substr(5));
    }
    ~test_ftp_server() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would hold the same process id and stop the server twice.
    test_ftp_server(const test_ftp_server&) = delete;
    test_ftp_server& operator=(const test_ftp_server&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace carvex_test
