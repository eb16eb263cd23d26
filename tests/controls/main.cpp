// Test main of the widget controls. The process works in the resources folder, from which the
// controls load their images by relative paths as they do from the extension folder.
#include <wx/app.h>

#include "support/toolkit_test_main.h"

namespace {

class ControlsTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ControlsTestApp);

int main(int argc, char** argv) {
    return carvex_test::run_toolkit_tests(argc, argv, CARVEX_TEST_RESOURCES);
}
