// Nothing changes under a running update: a table of re-entries into it. The whole extension
// starts inside this process as the host starts it (the Linux platform layer, the framework's
// start-up with the product, its Ruby module, observers and timer, the window in test mode with
// its seams) in the host stand-in run by the embedded interpreter, on a display of its own.
//
// Each case starts an update (the Update tool, or the timer with the automatic update on) and,
// from inside one host call the update makes (the re-entry point), delivers one action a user or
// the host can take; then it lets everything settle and checks the model (tests/reentry/
// reentry_table.rb holds the points, the actions and the checks). Every point and every action
// runs with each starter; the rest of the combinations is thinned out by a rotation (see
// `tableFor`). A sanitizer report ends the program: the case it ran in is the last
// "reentry case:" line before it.
//
// "quit" ends the extension for the rest of the process: its cases run in a child process each.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "carvex/extension.h"
#include "carvex/product_identity.h"
#include "framework/host_interface.h"
#include "framework/my_app.h"
#include "framework/platform.h"
#include "framework/platform_posix.h"
#include "framework/sketchup_extension.h"
#include "support/embedded_ruby.h"
#include "support/private_display.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// ---- The table ----

// Where the update is when the action arrives (reentry_table.rb: POINTS), in the order the
// update gets there.
const char* const points[] = {
    "scan",          "start_operation", "status_extracting", "operand_count",  "operand_at",
    "face_mesh",     "progress_cached", "status_generating", "clear",          "add_group",
    "fill_from_mesh", "set_attribute",  "status_done",       "commit",         "committed",
};
constexpr int pointCount = sizeof points / sizeof points[0];

// What arrives (reentry_table.rb: ACTIONS), "quit" apart.
const char* const actions[] = {
    "move",         "move_no_step",   "erase",        "erase_no_step", "copy",
    "copy_no_step", "cut",            "cut_no_step",  "paste",         "paste_no_step",
    "modified",     "face_painted",   "edge_added",   "edge_erased",   "face_erased",
    "undo",         "redo",           "new_model",    "open_model",    "close_model",
    "switch_model", "timer",          "tool_tree",    "tool_operation", "tool_operand",
    "tool_remove",  "delete_key",     "tool_edit",    "rename",        "tool_update",
    "tool_auto",    "drag",           "pick_tool",    "picked",        "save",
    "move_result",  "erase_result",
};
constexpr int actionCount = sizeof actions / sizeof actions[0];

// Faults seen before, with each starter: an operand changed while a kept node reports its
// progress, the tree changed while operands are read, a user's erase inside a failing update, an
// undo from inside the commit.
const char* const named[][2] = {
    {"progress_cached", "move"},     {"progress_cached", "modified"},  {"progress_cached", "erase"},
    {"progress_cached", "tool_tree"}, {"progress_cached", "picked"},   {"progress_cached", "face_erased"},
    {"operand_at", "tool_tree"},     {"face_mesh", "tool_tree"},       {"operand_at", "tool_remove"},
    {"face_mesh", "tool_remove"},    {"face_mesh", "face_erased"},     {"commit", "undo"},
};

// Points an action cannot meet: the result group it acts on is gone before the update starts.
const char* const excluded[][2] = {{"add_group", "move_result"}, {"add_group", "erase_result"}};

struct TableCase {
    std::string starter;  // "update_tool" or "timer"
    std::string point;
    std::string action;
};

// Each action at two points, seven apart in the order above and shifted by three for the
// second starter: every point meets about five actions per starter, and an action meets
// different points with the two starters. The named cases come on top.
std::vector<TableCase> tableFor(const std::string& starter) {
    const int shift = starter == "timer" ? 3 : 0;
    std::vector<TableCase> cases;
    const auto add = [&cases, &starter](const std::string& point, const std::string& action) {
        for (const auto& x : excluded)
            if (point == x[0] && action == x[1])
                return;
        for (const TableCase& c : cases)
            if (c.point == point && c.action == action)
                return;
        cases.push_back({starter, point, action});
    };
    for (int a = 0; a < actionCount; ++a)
        for (int k = 0; k < 2; ++k)
            add(points[(a + 7 * k + shift) % pointCount], actions[a]);
    for (const auto& n : named)
        add(n[0], n[1]);
    return cases;
}

std::vector<TableCase> quitCases() {
    return {{"update_tool", "progress_cached", "quit"}, {"timer", "fill_from_mesh", "quit"}};
}

// How GoogleTest shows a case in its listing.
void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.starter << ", " << c.point << ", " << c.action;
}

std::string caseName(const ::testing::TestParamInfo<TableCase>& info) {
    return info.param.action + "_at_" + info.param.point;
}

// ---- The extension in this process ----

fs::path g_folder;  // home, extension folder and the table's model files
bool g_started = false;
std::string g_startProblem = "the extension was not started";

// The Linux platform layer with the extension's folder where the test put the icons and the
// services' addresses.
class TablePlatform : public iface::posix_platform {
public:
    std::filesystem::path library_folder() const override { return g_folder / "extension"; }
};

// ReentryTest.pump: one pass of the toolkit's event pump, as the host's loop gives it.
VALUE pump(VALUE) {
    return iface::entry("ReentryTest.pump", iface::host_nil, [] {
        wxGetApp().eventLoopIteration();
        return iface::host_nil;
    });
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

bool startExtension() {
    static const bool started = [] {
        if (!carvex_test::private_display::ensure()) {
            g_startProblem = "no display";
            return false;
        }
        g_folder = fs::temp_directory_path() / ("carvex-reentry-" + std::to_string(getpid()));
        fs::remove_all(g_folder);
        fs::create_directories(g_folder / "home");
        fs::create_directories(g_folder / "config");
        fs::create_directories(g_folder / "extension");
        fs::copy(fs::path(carvex_test::source_root()) / "resources" / "icons",
                 g_folder / "extension" / "icons", fs::copy_options::recursive);
        // The usage events go nowhere: nothing listens on port 1.
        std::ofstream(g_folder / "extension" / "services.conf")
            << "service_host = 127.0.0.1:1\ncrash_upload_host = 127.0.0.1:1\n"
               "crash_upload_user = test\ncrash_upload_password = 0123456789ab\n";
        setenv("HOME", (g_folder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_folder / "config").c_str(), 1);
        setenv("CARVEX_TEST_MODE", "1", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        unsetenv("CARVEX_SERVICES_CONF");
        if (!carvex_test::start_ruby_with_stand_in("test_reentry")) {
            g_startProblem = carvex_test::no_ruby_reason;
            return false;
        }
        // What the library's entry function does (extension/module/entry.cpp). The extension
        // object lives as long as the process, as in the host; held through a volatile pointer,
        // which the compiler keeps, so that the leak checker sees it referred to.
        iface::install_platform(std::unique_ptr<iface::platform_t>(new TablePlatform));
        static boost::shared_ptr<SketchUpExtension>* volatile kept =
            new boost::shared_ptr<SketchUpExtension>(new carvexsketchup::Extension);
        SketchUpExtension::set_instance(*kept);
        SketchUpExtension::instance()->init_instance();
        if (!SketchUpExtension::instance()->running()) {
            g_startProblem = "the extension's start-up did not finish";
            return false;
        }
        try {
            iface::define_module_function(iface::define_module("ReentryTest"), "pump", &pump);
            iface::eval("require " + quoted(carvex_test::source_root() + "/tests/reentry/reentry_table.rb"));
            iface::eval("Reentry.setup(" + quoted(g_folder.string()) + ", " +
                        quoted(carvexsketchup::identity::dictionary_name) + ")");
        } catch (const std::exception& e) {
            g_startProblem = std::string("the templates could not be made: ") + e.what();
            return false;
        }
        return true;
    }();
    g_started = started;
    return started;
}

// Removes the test's folder when the program ends.
class Cleanup : public ::testing::Environment {
public:
    void TearDown() override {
        if (!g_folder.empty())
            fs::remove_all(g_folder);
    }
};
::testing::Environment* const g_cleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);

std::string starterText(const std::string& starter) {
    return starter == "timer" ? "the timer (automatic update on)" : "the Update tool (automatic update off)";
}

std::string rubyText(const std::string& code) {
    try {
        return iface::to_s(iface::eval(code));
    } catch (const std::exception&) {
        return "?";
    }
}

// Runs one case and reports each of its problems as a failure that names it.
void runCase(const TableCase& c) {
    const std::string point = rubyText("Reentry::POINTS[" + quoted(c.point) + "]&.fetch(:what)");
    const std::string action = rubyText("Reentry::ACTIONS[" + quoted(c.action) + "]&.fetch(:what)");
    const std::string name = "started by " + starterText(c.starter) + "; re-entry point " + c.point +
                             " (" + point + "); action " + c.action + " (" + action + ")";
    std::fprintf(stderr, "reentry case: %s\n", name.c_str());
    std::fflush(stderr);
    VALUE problems = iface::host_nil;
    try {
        problems = iface::eval("Reentry.run_case(:" + c.starter + ", " + quoted(c.point) + ", " +
                               quoted(c.action) + ")");
    } catch (const std::exception& e) {
        ADD_FAILURE() << name << ":\n  the case could not run: " << e.what();
        return;
    }
    const long count = iface::array_length(problems);
    for (long i = 0; i < count; ++i)
        ADD_FAILURE() << name << ":\n  " << iface::to_s(iface::array_at(problems, i));
}

// ---- The table's two halves ----

class ReentryTable : public ::testing::TestWithParam<TableCase> {
protected:
    static void SetUpTestSuite() { startExtension(); }
    void SetUp() override { ASSERT_TRUE(g_started) << g_startProblem; }
};

TEST_P(ReentryTable, ActionFromInsideTheUpdate) { runCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(ByUpdateTool, ReentryTable, ::testing::ValuesIn(tableFor("update_tool")),
                         caseName);
INSTANTIATE_TEST_SUITE_P(ByTimer, ReentryTable, ::testing::ValuesIn(tableFor("timer")), caseName);

// ---- Quit, each case in a process of its own ----

constexpr const char* childVariable = "CARVEX_REENTRY_CHILD";

class ReentryQuit : public ::testing::TestWithParam<TableCase> {};

TEST_P(ReentryQuit, QuitFromInsideTheUpdate) {
    if (std::getenv(childVariable)) {
        ASSERT_TRUE(startExtension()) << g_startProblem;
        runCase(GetParam());
        return;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    environment.push_back(std::string(childVariable) + "=1");
    std::vector<char*> argv{&self[0], const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the case's process (" << filter << ") "
        << (WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                : "exited with " + std::to_string(WEXITSTATUS(status)))
        << ": its output above names what failed";
}

INSTANTIATE_TEST_SUITE_P(Quit, ReentryQuit, ::testing::ValuesIn(quitCases()),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                             return info.param.starter + "_" + info.param.point;
                         });

}  // namespace
