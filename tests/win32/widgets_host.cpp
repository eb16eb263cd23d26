// The widget library's Windows build on real windows, under wine: the plain parameter dialog
// makes OK its default button, its panel is frozen while it loads (and only while), the combo
// box's popup is a frame shown and hidden without a modal loop, the text field has no custom
// paint and keeps its colour, the custom-drawn controls are double-buffered, the colour panel's
// fonts are 9 points, the theme makes no native-look calls, and the plot rounds an exact half up.
#include <vector>

#include <boost/make_shared.hpp>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>

#include <controls/color_ctrl.h>
#include <controls/color_panel.h>
#include <controls/combo_box.h>
#include <controls/graphic_layout.h>
#include <controls/native_look.h>
#include <controls/scroll_bar.h>
#include <controls/slider.h>
#include <controls/text_ctrl.h>
#include <panels/params_dlg.h>
#include <panels/params_panel.h>

#include "plot_control.h"

#include "../panels/freeze_probe.h"
#include "check.h"

using namespace OrvaneWidgets;
using namespace panels_probe;

namespace {

class WidgetsTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void dialogDefaultButton(wxWindow* host) {
    OrvaneParamsDlg dialog(host, twoTexts(), any_map(), wxDEFAULT_DIALOG_STYLE, kPlainStyle,
                           wxString(), nullptr, nullptr, ButtonCallback());
    CHECK(dialog.getOkButton() != nullptr);
    CHECK(dialog.GetDefaultItem() == dialog.getOkButton());
}

void panelFrozenWhileLoading(wxWindow* host) {
    FreezeCountingPanel* panel = new FreezeCountingPanel(host);
    int layouts = 0;
    bool frozenAtLayout = false;
    panel->setLayoutCallback([&]() {
        ++layouts;
        frozenAtLayout = panel->IsFrozen();
    });
    panel->setDescriptors(twoTexts(), any_map());
    CHECK(layouts == 1);
    CHECK(frozenAtLayout);
    CHECK(!panel->IsFrozen());
    for (bool freeze : {true, false}) {
        panel->freezes = 0;
        panel->setParametersInternal(twoTextValues(), freeze);
        CHECK(panel->freezes == (freeze ? 1 : 0));
        CHECK(!panel->IsFrozen());
    }
    panel->Destroy();
}

void comboPopupIsAFrame(wxWindow* host) {
    OrvaneComboBox* combo = new OrvaneComboBox(host, true);
    combo->Append("one");
    combo->Append("two");
    combo->SetSelection(1);
    ComboPopup* popup = combo->getPopup();
    CHECK(dynamic_cast<wxFrame*>(popup) != nullptr);
    CHECK(popup->HasFlag(wxFRAME_NO_TASKBAR));
    CHECK(popup->GetName() == "frame");
    // Shown without a modal loop: the call returns with the popup open.
    combo->showList();
    CHECK(popup->IsShown());
    CHECK(popup->isOpen());
    combo->closePopup();
    CHECK(!popup->IsShown());
    CHECK(!popup->isOpen());
    // The box keeps the colour as given.
    const wxColour translucent(10, 20, 30, 40);
    combo->SetBackgroundColour(translucent);
    CHECK(combo->GetBackgroundColour() == translucent);
    combo->Destroy();
}

void textFieldWithoutCustomPaint(wxWindow* host) {
    OrvaneTextCtrl* field = new OrvaneTextCtrl(host, wxID_ANY, "abc");
    CHECK(!field->hasCustomPaint());
    const wxColour red(255, 0, 0, 255);
    field->SetBackgroundColour(red);
    CHECK(field->GetBackgroundColour() == red);
    field->Destroy();
}

void customControlsDoubleBuffered(wxWindow* host) {
    auto layout = boost::make_shared<OrvaneGraphicLayout>();
    OrvaneColorCtrl* picker = new OrvaneColorCtrl(host, layout);
    OrvaneColorPanel* panel = picker->getPanel();
    CHECK(picker->IsDoubleBuffered());
    CHECK(panel->IsDoubleBuffered());
    CHECK(panel->getColorWheel()->IsDoubleBuffered());
    CHECK(panel->getCommonList()->IsDoubleBuffered());
    CHECK(panel->getHistoryList()->IsDoubleBuffered());
    for (int c = 0; c < OrvaneColorPanel::CHANNEL_COUNT; ++c) {
        const OrvaneColorPanel::Channel channel = OrvaneColorPanel::Channel(c);
        CHECK(panel->getChannelSlider(channel)->IsDoubleBuffered());
        CHECK(panel->getChannelText(channel)->GetFont().GetPointSize() == 9);
    }
    OrvaneScrollBar* bar = new OrvaneScrollBar(host, OrvaneScrollBar::VERTICAL, nullptr, false);
    CHECK(bar->IsDoubleBuffered());
    bar->Destroy();
    picker->Destroy();
}

void themeWithoutNativeLook(wxWindow* host) {
    OrvaneGraphicLayout layout;
    clearNativeLookCalls();
    OrvaneTextCtrl* field = nullptr;
    wxWindow* holder = layout.createOrvaneTextCtrl(host, &field, 0, wxDefaultSize);
    wxButton* button = new wxButton(host, wxID_ANY, "button");
    layout.initControl(button);
    CHECK(nativeLookCalls().empty());
    CHECK(!field->hasCustomPaint());
    button->Destroy();
    holder->Destroy();
}

void plotRoundsHalvesUp() {
    CHECK(PlotDescriptorGUIControl::toChannel(0.5f) == 128);
    CHECK(PlotDescriptorGUIControl::toChannel(0.2f) == 51);
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(WidgetsTestApp);

int main(int argc, char** argv) {
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::printf("FAILED: the toolkit did not start\n");
        return 1;
    }
    {
        // The arrow button's image is not beside the program: nothing to report.
        wxLogNull quiet;
        wxFrame* host = new wxFrame(nullptr, wxID_ANY, "widgets test", wxDefaultPosition,
                                    wxSize(400, 300));
        host->Show();
        dialogDefaultButton(host);
        panelFrozenWhileLoading(host);
        comboPopupIsAFrame(host);
        textFieldWithoutCustomPaint(host);
        customControlsDoubleBuffered(host);
        themeWithoutNativeLook(host);
        plotRoundsHalvesUp();
        host->Destroy();
        // Idle processing destroys the windows scheduled for deletion.
        wxTheApp->ProcessPendingEvents();
        for (int i = 0; i < 10 && wxTheApp->ProcessIdle(); ++i) {
        }
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::printf("%s\n", win32_test::g_failures ? "FAILED" : "passed");
    return win32_test::g_failures ? 1 : 0;
}
