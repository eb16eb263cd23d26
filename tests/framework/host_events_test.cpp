// The table of host events, which makes the module functions and the embedded glue classes, and
// the platform layer that the framework calls the operating system through.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "framework/host_events.h"
#include "framework/platform.h"
#include "framework/platform_posix.h"
#include "framework/sketchup_extension.h"

namespace {

int count_arguments(const std::string& list) {
    if (list.empty())
        return 0;
    int n = 1;
    for (char c : list)
        n += c == ',';
    return n;
}

// Every row is whole: a unique function, one way to run it, an owner the glue can build, and a
// glue method that passes exactly the function's arguments; the glue text holds each method.
TEST(HostEvents, EveryRowMakesAFunctionAndItsGlueMethod) {
    const std::string glue = glue_ruby_text("Product");
    std::set<std::string> observers;
    for (const iface::observer_class& c : iface::observer_classes())
        observers.insert(c.name);
    std::set<std::string> seen;
    for (const iface::host_event& e : iface::host_events()) {
        SCOPED_TRACE(e.function);
        EXPECT_TRUE(seen.insert(e.function).second) << "named twice";
        EXPECT_NE(e.hook == nullptr, e.action == nullptr) << "a hook or an action, not both";
        EXPECT_TRUE(e.fallback == iface::host_true || e.fallback == iface::host_false);
        EXPECT_EQ(iface::find_host_event(e.function), &e);
        if (!*e.owner) {
            EXPECT_EQ(glue.find(std::string(e.function) + "("), std::string::npos);
            continue;
        }
        EXPECT_TRUE(observers.count(e.owner) || std::string(e.owner) == "Tool") << e.owner;
        EXPECT_EQ(count_arguments(e.arguments), e.arity);
        const std::string method = std::string("    def ") + e.method + "(" + e.parameters + ")\n";
        const std::string call = std::string("      ") + e.function + "(" + e.arguments + ")\n";
        const auto at = glue.find(method);
        ASSERT_NE(at, std::string::npos) << method;
        EXPECT_NE(glue.find(call, at), std::string::npos) << call;
        const std::string owner = std::string("  class ") + e.owner;
        EXPECT_LT(glue.rfind(owner, at), at) << "the method lies in its class";
    }
    EXPECT_EQ(iface::find_host_event("noSuchFunction"), nullptr);
    EXPECT_FALSE(iface::find_host_event("version")->defined_at_start);
    // The glue attaches the application observer itself and makes the product's entities observer.
    EXPECT_NE(glue.find("  Sketchup.add_observer(AppObserver.new)\n"), std::string::npos);
    EXPECT_NE(glue.find("  @@EntitiesObserver = EntitiesObserver.new\n"), std::string::npos);
    EXPECT_NE(glue.find("  class ModelObserver < Sketchup::ModelObserver\n    include ::Product\n"),
              std::string::npos);
    EXPECT_NE(glue.find("  class Tool\n    include ::Product\n"), std::string::npos);
}

// A platform with fixed answers, and one that knows no system, as the framework starts with.
class FixedPlatform : public iface::platform_t {
public:
    std::string platform_word() const override { return "Test"; }
    std::filesystem::path library_folder() const override { return "/opt/product"; }
};

class NoSystem : public iface::platform_t {
public:
    std::string platform_word() const override { return std::string(); }
    std::filesystem::path library_folder() const override { return std::filesystem::path(); }
};

TEST(Platform, TheInstalledImplementationAnswersAndAnEmptyOneIsRefused) {
    iface::install_platform(std::unique_ptr<iface::platform_t>(new FixedPlatform));
    EXPECT_EQ(iface::platform().platform_word(), "Test");
    EXPECT_EQ(iface::platform().library_folder(), "/opt/product");
    // The defaults are those of the macOS and Linux builds.
    EXPECT_TRUE(iface::platform().pump_by_timer());
    EXPECT_TRUE(iface::platform().writes_blobs_on_new_model());
    EXPECT_TRUE(iface::platform().uninitialises_window_system(16));
    EXPECT_FALSE(iface::platform().uninitialises_window_system(17));
    iface::install_platform(nullptr);
    EXPECT_EQ(iface::platform().platform_word(), "Test");
    iface::install_platform(std::unique_ptr<iface::platform_t>(new NoSystem));
}

// The loader names a program started as ./name by that relative name: its folder is absolute and
// holds no "." or ".." step.
TEST(Platform, TheFolderOfAFileIsAbsoluteAndNormalised) {
    const std::string here = std::filesystem::current_path().string();
    const struct {
        const char* file;
        std::string folder;
    } cases[] = {
        {"./test_framework", here},
        {"test_framework", here},
        {"build/./tests/../tests/lib.so", here + "/build/tests"},
        {"/opt/./product/lib/../lib.so", "/opt/product"},
        {"/opt/product/lib.so", "/opt/product"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iface::folder_of_file(c.file), c.folder) << c.file;
}

void ignore_signal(int) {}

TEST(Platform, PosixFindsTheFolderOfItsOwnFileAndKeepsSignalHandlers) {
    const iface::posix_platform posix;
    char exe[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(std::filesystem::path(posix.library_folder()),
              std::filesystem::path(exe).parent_path());

    struct sigaction before;
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &before), 0);
    {
        const auto kept = posix.save_process_state();
        signal(SIGUSR2, &ignore_signal);
    }
    struct sigaction after;
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(posix.platform_word(), "Linux");
}

}  // namespace
