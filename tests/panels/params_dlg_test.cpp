// What the builds do differently in the plain parameter dialog and its panel: the Windows build
// makes OK the dialog's default button and freezes the panel while it loads; this build does
// neither, as the macOS one. The decisions are checked for both builds, the panel and the
// dialog for this one (tests/win32/widgets_host.cpp checks them in the Windows build).
#include <gtest/gtest.h>

#include <vector>

#include <wx/button.h>
#include <wx/panel.h>

#include <controls/build_target.h>

#include "panels/params_dlg.h"
#include "panels/params_panel.h"

#include "freeze_probe.h"
#include "frozen_while_loading.h"
#include "support.h"

using namespace OrvaneWidgets;
using namespace panels_probe;
using namespace panels_test;

namespace {

const bool kWindows = kBuildTarget == BuildTarget::Windows;

}  // namespace

TEST(FrozenWhileLoading, OnlyTheWindowsBuildFreezesAndOnlyWhenAsked) {
    HostFrame host;
    wxPanel* panel = new wxPanel(host.get());
    const struct {
        BuildTarget target;
        bool freeze;
        bool frozen;
    } cases[] = {{BuildTarget::Windows, true, true},
                 {BuildTarget::Windows, false, false},
                 {BuildTarget::MacOS, true, false},
                 {BuildTarget::MacOS, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Windows " << (c.target == BuildTarget::Windows)
                                        << ", asked " << c.freeze);
        {
            const FrozenWhileLoading load(panel, c.freeze, c.target);
            EXPECT_EQ(c.frozen, panel->IsFrozen());
            EXPECT_EQ(c.frozen, load.froze());
        }
        EXPECT_FALSE(panel->IsFrozen());
    }
}

TEST(ParamsPanelLoad, FrozenWhileLoadingInTheWindowsBuildOnly) {
    HostFrame host;
    FreezeCountingPanel* panel = new FreezeCountingPanel(host.get());
    // setDescriptors: frozen up to and with its layout step, which reports to the owner.
    int layouts = 0;
    bool frozenAtLayout = !kWindows;
    panel->setLayoutCallback([&]() {
        ++layouts;
        frozenAtLayout = panel->IsFrozen();
    });
    panel->setDescriptors(twoTexts(), any_map());
    ASSERT_EQ(1, layouts);
    EXPECT_EQ(kWindows, frozenAtLayout);
    EXPECT_FALSE(panel->IsFrozen());

    // setParametersInternal: frozen when the caller asks for it.
    for (bool freeze : {true, false}) {
        SCOPED_TRACE(testing::Message() << "asked " << freeze);
        panel->freezes = 0;
        panel->setParametersInternal(twoTextValues(), freeze);
        EXPECT_EQ(kWindows && freeze ? 1 : 0, panel->freezes);
        EXPECT_FALSE(panel->IsFrozen());
    }
    EXPECT_EQ("x", *held<std::string>(panel->rootMap(), "name"));
}

TEST(ParamsDialog, OkIsTheDefaultButtonInTheWindowsBuildOnly) {
    HostFrame host;
    OrvaneParamsDlg dialog(host.get(), twoTexts(), any_map(), wxDEFAULT_DIALOG_STYLE, kPlainStyle,
                           wxString(), nullptr, nullptr, ButtonCallback());
    EXPECT_EQ(kWindows ? dialog.getOkButton() : nullptr, dialog.GetDefaultItem());
}
