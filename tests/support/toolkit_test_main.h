#pragma once
// The main of the test programs that run the toolkit for real on the display that xvfb-run gives
// the process: the C locale is pinned so that numbers format and parse alike everywhere, a
// toolkit assertion fails the test that caused it, and toolkit log messages go to stderr.
// Each program keeps its own application class (wxIMPLEMENT_APP_NO_MAIN) and calls
// `run_toolkit_tests` from its main.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <iostream>

#include <unistd.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

namespace carvex_test {

inline void fail_on_toolkit_assert(const wxString& file, int line, const wxString& func,
                                   const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "wx assertion at " << file.utf8_string() << ":" << line << " in "
                  << func.utf8_string() << ": " << cond.utf8_string() << " "
                  << msg.utf8_string();
}

// Runs the tests. `folder`, when given, becomes the working folder before the toolkit starts
// (windows load their pictures by paths relative to the extension folder); `before_start` runs
// right before the toolkit starts. Listing the tests needs no display.
inline int run_toolkit_tests(int argc, char** argv, const char* folder,
                             const std::function<void()>& before_start = {}) {
    setenv("LC_ALL", "C", 1);
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (folder && chdir(folder) != 0) {
        std::cerr << "cannot enter " << folder << "\n";
        return 1;
    }
    if (before_start)
        before_start();
    if (!wxEntryStart(argc, argv)) {
        std::cerr << "the toolkit did not start (no display?)\n";
        return 1;
    }
    wxTheApp->CallOnInit();
    wxSetAssertHandler(fail_on_toolkit_assert);
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxImage::AddHandler(new wxPNGHandler());
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}

}  // namespace carvex_test
