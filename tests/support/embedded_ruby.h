#pragma once
// The host's Ruby interpreter inside a test process, with the host stand-in (host/sketchup.rb)
// loaded, for tests that drive code which talks to the host.
//
//   static void SetUpTestSuite() { s_ready = carvex_test::start_ruby_with_stand_in("my_test"); }
//   void SetUp() override { if (!s_ready) GTEST_SKIP() << carvex_test::no_ruby_reason; }
//
// The interpreter starts once per process and is never shut down. Under the address sanitizer
// the interpreter's own allocations are not reported as leaks (tests/lsan.supp).
#include <filesystem>
#include <string>

#include "framework/host_interface.h"

extern "C" {
void ruby_init(void);
void* ruby_options(int argc, char** argv);
}

namespace carvex_test {

constexpr const char* no_ruby_reason = "the embedded interpreter did not start";

// The repository's root folder.
inline std::string source_root() {
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

// Starts the interpreter and loads the stand-in, the first time only.
inline bool start_ruby_with_stand_in(const char* program_name) {
    static const bool started = [program_name] {
        ruby_init();
        // Loads the interpreter's own Ruby-defined core methods and the load path; the empty
        // script is never run.
        static std::string name = program_name;
        static char no_gems[] = "--disable-gems", e[] = "-e", empty[] = "";
        static char* argv[] = {&name[0], no_gems, e, empty, nullptr};
        ruby_options(4, argv);
        iface::eval("require '" + source_root() + "/host/sketchup'");
        return true;
    }();
    return started;
}

}  // namespace carvex_test
