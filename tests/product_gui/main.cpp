// Test main of the product's windows: the toolkit runs for real on the display that xvfb-run
// gives the process, in the resources folder so that the windows find their pictures by the
// relative paths the extension uses. A toolkit assertion fails the test that caused it. The
// platform layer is one that records how the host's windows are disabled and enabled; the
// application object is the framework's own.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <unistd.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "framework/platform.h"
#include "product_gui/support.h"

namespace product_gui_test {
std::vector<bool> g_hostWindowsEnabled;
}

namespace {

class RecordingPlatform : public iface::platform_t {
public:
    std::string platform_word() const override { return "Test"; }
    std::string library_folder() const override { return std::string(); }
    // The tests pump events themselves.
    bool pump_by_timer() const override { return false; }
    void enable_host_windows(bool enable) override {
        product_gui_test::g_hostWindowsEnabled.push_back(enable);
    }
};

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "wx assertion at " << file.utf8_string() << ":" << line << " in "
                  << func.utf8_string() << ": " << cond.utf8_string() << " "
                  << msg.utf8_string();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LC_ALL", "C", 1);
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (chdir(CARVEX_TEST_RESOURCES) != 0) {
        std::cerr << "no resources folder " << CARVEX_TEST_RESOURCES << "\n";
        return 1;
    }
    iface::install_platform(std::unique_ptr<iface::platform_t>(new RecordingPlatform()));
    if (!wxEntryStart(argc, argv)) {
        std::cerr << "the toolkit did not start (no display?)\n";
        return 1;
    }
    wxTheApp->CallOnInit();
    wxSetAssertHandler(failOnAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxImage::AddHandler(new wxPNGHandler());
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
