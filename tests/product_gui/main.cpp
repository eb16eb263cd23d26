// Test main of the product's windows: the toolkit runs for real on the display that xvfb-run
// gives the process, in the resources folder so that the windows find their pictures by the
// relative paths the extension uses. A toolkit assertion fails the test that caused it. The
// platform layer is one that records how the host's windows are disabled and enabled; the
// application object is the framework's own.

#include <memory>
#include <string>
#include <vector>

#include "framework/platform.h"
#include "product_gui/support.h"
#include "support/toolkit_test_main.h"

namespace product_gui_test {
std::vector<bool> g_hostWindowsEnabled;
}

namespace {

class RecordingPlatform : public iface::platform_t {
public:
    std::string platform_word() const override { return "Test"; }
    std::filesystem::path library_folder() const override { return std::filesystem::path(); }
    // The tests pump events themselves.
    bool pump_by_timer() const override { return false; }
    void enable_host_windows(bool enable) override {
        product_gui_test::g_hostWindowsEnabled.push_back(enable);
    }
};

}  // namespace

int main(int argc, char** argv) {
    return carvex_test::run_toolkit_tests(argc, argv, CARVEX_TEST_RESOURCES, [] {
        iface::install_platform(std::unique_ptr<iface::platform_t>(new RecordingPlatform()));
    });
}
