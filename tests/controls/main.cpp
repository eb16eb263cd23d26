// Test main of the widget controls: the toolkit runs for real on the display that xvfb-run gives
// the process. A toolkit assertion fails the test that caused it, toolkit log messages go to
// stderr, the C locale is pinned, and the process works in the resources folder, from which the
// controls load their images by relative paths as they do from the extension folder.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <iostream>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

class ControlsTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "wx assertion at " << file.utf8_string() << ":" << line << " in "
                  << func.utf8_string() << ": " << cond.utf8_string() << " "
                  << msg.utf8_string();
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ControlsTestApp);

int main(int argc, char** argv) {
    setenv("LC_ALL", "C", 1);
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!wxEntryStart(argc, argv)) {
        std::cerr << "the toolkit did not start (no display?)\n";
        return 1;
    }
    wxTheApp->CallOnInit();
    wxSetAssertHandler(failOnAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxImage::AddHandler(new wxPNGHandler());
    if (!wxSetWorkingDirectory(CARVEX_TEST_RESOURCES)) {
        std::cerr << "cannot enter " << CARVEX_TEST_RESOURCES << "\n";
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
