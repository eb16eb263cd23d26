// Test main of the parameter panels.
#include <wx/app.h>

#include "support/toolkit_test_main.h"

namespace {

class PanelsTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(PanelsTestApp);

int main(int argc, char** argv) {
    return carvex_test::run_toolkit_tests(argc, argv, nullptr);
}
