// Where the entries report a C++ failure that they swallowed. Kept apart from the host adapter
// so that code without an interpreter (the event pump) can report too.
#include <cstdio>
#include <mutex>
#include <utility>

#include "framework/host_interface.h"

namespace iface {

namespace {

std::mutex g_reporter_mutex;
failure_reporter g_reporter;

}  // namespace

void set_failure_reporter(failure_reporter reporter) {
    std::lock_guard<std::mutex> lock(g_reporter_mutex);
    g_reporter = std::move(reporter);
}

void report_failure(const std::string& entry, const std::string& what) {
    failure_reporter reporter;
    {
        std::lock_guard<std::mutex> lock(g_reporter_mutex);
        reporter = g_reporter;
    }
    try {
        if (reporter) {
            reporter(entry, what);
            return;
        }
    } catch (...) {
    }
    std::fprintf(stderr, "%s failed: %s\n", entry.c_str(), what.c_str());
}

}  // namespace iface
