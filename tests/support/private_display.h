#pragma once
// What the test programs that start the toolkit on their own share: a display for wxWidgets (a
// private Xvfb server for the process when it has none) and a wxWidgets assertion that fails the
// test by aborting instead of opening a dialog.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/debug.h>
#include <wx/string.h>

namespace carvex_test {

// A private X server for this process, started on first use; none when DISPLAY is already set.
class private_display {
public:
    static bool ensure() {
        static private_display display;
        return display.m_ok;
    }

private:
    private_display() {
        const char* current = std::getenv("DISPLAY");
        if (current && *current) {
            m_ok = true;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server ends with the test, however it ends
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "800x600x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        m_ok = true;
    }
    ~private_display() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t m_pid = -1;
    bool m_ok = false;
};

// A wxWidgets assertion ends the test process instead of opening a dialog.
inline void abort_on_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                            const wxString& msg) {
    std::fprintf(stderr, "wxWidgets assertion failed: %s (%s) in %s at %s:%d\n",
                 static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(msg.utf8_str()),
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(file.utf8_str()),
                 line);
    std::abort();
}

}  // namespace carvex_test
