// The colour, gained-colour and black-body editors: the colour of a black body, the colour a
// value shows, and edits made in a parameter panel through the toolkit's picker, its colour
// dialog, the number fields and the library's pop-up picker, read back from the panel's map.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include <wx/clrpicker.h>
#include <wx/colourdata.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <ci/image/blackbody.h>
#include <ci/math/vec.h>
#include <controls/color_ctrl.h>
#include <controls/color_panel.h>
#include <controls/graphic_layout.h>

#include "panels/params_panel.h"

#include "color_descriptor_guis.h"
#include "numeric_descriptor_gui.h"

#include "support.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

// Checks the conversions between temperatures, float colours and 8-bit colours first, then the
// three colour editors inside a live parameter panel. An edit goes in through a control, pump()
// lets its events run, and syncParameters() gives the map that expectValue compares by exact type
// and value. The panel's change callback counts into m_notified, which a test sets back to zero
// once the panel is built. The control switch, the colour-dialog hook and the working directory
// are shared by the whole process, so each is set by an object whose destructor puts it back. The
// switch has to be set before the panel is made, because the editors are created along with it.
typedef ci::math::vec4<float> Color;
typedef std::pair<Color, float> Gained;
typedef std::pair<float, float> Blackbody;

any_map namedDescriptor(const std::string& type, const std::string& bind, const std::wstring& name,
                        boost::any def = boost::any()) {
    any_map d;
    d["type"] = type;
    d["bind"] = bind;
    d["name"] = name;
    // Without a default the key is left out, rather than set to an empty value. The editor then
    // uses its own fallback, such as 6500 K for a black body.
    if (!def.empty())
        d["default"] = def;
    return d;
}

// Every channel equal, alpha included.
::testing::AssertionResult sameColor(const Color& a, const Color& b) {
    // A NaN channel counts as different, even from another NaN. The result carries all four
    // channels of both colours, so a failure prints them whole.
    for (int i = 0; i < 4; ++i)
        if (!(a[i] == b[i]))
            return ::testing::AssertionFailure()
                   << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << ") vs ("
                   << b[0] << ", " << b[1] << ", " << b[2] << ", " << b[3] << ")";
    return ::testing::AssertionSuccess();
}

// The colour values the editors here write, compared exactly.
void expectValue(const any_map& map, const std::string& key, const boost::any& expected) {
    any_map::const_iterator it = map.find(key);
    // Being fatal, this returns before the end iterator is used. It leaves only this function, so
    // the caller goes on to its next key.
    ASSERT_NE(it, map.end()) << key;
    const boost::any& got = it->second;
    // The types are compared before any cast, since any_cast by value throws on a mismatch. It
    // also tells a pair of doubles from the pair of floats a black body must hold.
    ASSERT_EQ(std::string(got.type().name()), expected.type().name()) << key;
    // The pointer form of any_cast gives null instead of throwing, so this chain finds out which
    // of the three types is expected.
    if (const Color* c = boost::any_cast<Color>(&expected)) {
        EXPECT_TRUE(sameColor(boost::any_cast<Color>(got), *c)) << key;
    } else if (const Gained* g = boost::any_cast<Gained>(&expected)) {
        EXPECT_TRUE(sameColor(boost::any_cast<Gained>(got).first, g->first)) << key;
        EXPECT_EQ(boost::any_cast<Gained>(got).second, g->second) << key;
    } else if (const Blackbody* b = boost::any_cast<Blackbody>(&expected)) {
        EXPECT_EQ(boost::any_cast<Blackbody>(got).first, b->first) << key;
        EXPECT_EQ(boost::any_cast<Blackbody>(got).second, b->second) << key;
    } else {
        // Without this branch an expected value of another type, such as an int, would pass with
        // nothing compared.
        ADD_FAILURE() << "no comparison for " << key;
    }
}

// The channels are small unsigned integers, and std::to_string writes them as numbers, not as
// characters. Alpha is left out, so two colours that differ only there give the same text.
std::string rgbOf(const wxColour& c) {
    return std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," +
           std::to_string(c.Blue());
}

// Each call makes a new layout. The settings not assigned here keep the defaults of Settings.
boost::shared_ptr<OrvaneGraphicLayout> makeLayout() {
    OrvaneGraphicLayout::Settings theme;
    theme.m_backgroundColour = wxColour(40, 42, 46);
    theme.m_foregroundColour = wxColour(220, 221, 222);
    theme.m_labelColour = wxColour(160, 170, 180);
    theme.m_textBorderColour = wxColour(90, 92, 96);
    theme.m_sliderTrackColour = wxColour(70, 72, 76);
    theme.m_sliderThumbColour = wxColour(200, 200, 200);
    return boost::make_shared<OrvaneGraphicLayout>(theme);
}

// Sets the library switch for one scope; the switch is class-wide.
struct CustomControls {
    // The destructor sets the switch to false, not to what it was before, so only one of these may
    // be alive at a time. It has to be made before the panel whose editors it is meant for.
    explicit CustomControls(bool on) { ParamDescriptorGUI::m_bUseCustomControls = on; }
    ~CustomControls() { ParamDescriptorGUI::m_bUseCustomControls = false; }
};

// Answers the colour dialog for one scope and counts how often it was asked.
struct DialogAnswer {
    DialogAnswer(int result, const wxColour& colour) {
        // The hook holds a pointer to this object, so the object must not be copied or moved and
        // has to live as long as the hook is set. The destructor takes the hook away.
        setColourDialogHook([this, result, colour](wxWindow*, const wxPoint&, wxColourData& data) {
            ++asked;
            // On any other answer the data keeps its colour, as with a real dialog that was
            // cancelled.
            if (result == wxID_OK)
                data.SetColour(colour);
            return result;
        });
    }
    ~DialogAnswer() { setColourDialogHook(ColourDialogHook()); }
    int asked = 0;
};

// What GTK's native picker sends once the user has chosen in its own dialog.
void chooseInNativePicker(wxColourPickerCtrl* picker, const wxColour& colour) {
    // SetColour sends no event of its own, so one is sent by hand. The colour is set first, so
    // that a handler that reads the control instead of the event sees the new colour.
    picker->SetColour(colour);
    wxColourPickerEvent e(picker, picker->GetId(), colour);
    picker->ProcessWindowEvent(e);
}

// The button of the picker (a click on a generic picker's button).
void pressPickerButton(wxColourPickerCtrl* picker) { pressButton(picker->GetPickerCtrl()); }

// A press of the left mouse button inside `window`.
void leftDown(wxWindow* window) {
    // The event goes straight to the window's handlers and does not move the real pointer. The
    // position is relative to the window, so (2, 2) is just inside its top left corner.
    wxMouseEvent e(wxEVT_LEFT_DOWN);
    e.SetEventObject(window);
    e.SetId(window->GetId());
    e.SetPosition(wxPoint(2, 2));
    e.m_leftDown = true;
    window->ProcessWindowEvent(e);
}

// The pop-up picker's hue wheel image is read relative to the working directory.
class ColorEditorsTest : public ::testing::Test {
protected:
    // m_start is taken before the directory changes and serves twice: to go back at the end, and
    // as the folder for screenshots.
    ColorEditorsTest() : m_start(wxGetCwd()) {
        // The path comes from this source file: dropping "panels" and "tests" leaves the project's
        // folder, to which "resources" is added. The tests can therefore be started from any
        // directory.
        wxFileName source(__FILE__);
        source.RemoveLastDir();
        source.RemoveLastDir();
        source.AppendDir("resources");
        EXPECT_TRUE(wxSetWorkingDirectory(source.GetPath()));
    }
    ~ColorEditorsTest() override { wxSetWorkingDirectory(m_start); }

    OrvaneParamsPanel* makePanel(boost::shared_ptr<OrvaneGraphicLayout> layout,
                                 const std::vector<any_map>& descriptors, const any_map& values) {
        ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, false, true, true, false};
        // The panel is a child of the host frame, which owns it, so the caller must not delete it.
        // Tests that build several panels call Destroy() on each, or the earlier ones would stay
        // in the frame.
        OrvaneParamsPanel* panel = new OrvaneParamsPanel(
            m_host.get(), -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, 2 | 4, 0, 0, 5, 5,
            "OrvaneParamsPanel", style, ButtonCallback());
        // The layout has to be set before setDescriptors, which creates the editors.
        panel->setGraphicLayout(layout);
        // Set before the editors exist, so a notification sent while they are filled would be
        // counted too. This is why tests clear m_notified after this function returns.
        panel->setParamsChangedCallback([this]() { ++m_notified; });
        panel->setDescriptors(descriptors, values);
        panel->SetSize(m_host.get()->GetClientSize());
        pump();
        return panel;
    }

    template <typename T>
    static T* gui(OrvaneParamsPanel* panel, const std::string& bind) {
        // An unknown bind makes at() throw, which ends the test. An editor of another type is
        // reported as a failure and comes back as null.
        T* g = dynamic_cast<T*>(panel->getGUIs().at(bind).get());
        EXPECT_NE(g, nullptr) << bind;
        return g;
    }

    const wxString m_start;
    HostFrame m_host;
    int m_notified = 0;
};

}  // namespace

// Oracle: the same steps in another language, with every single-precision step rounded; the
// 8-bit colours at 1667, 2000, 4000, 6500 and 25000 K are those the editor is known to show.
TEST(BlackbodyColor, TemperaturesAcrossTheFitsRanges) {
    struct Case {
        float kelvin;
        float r, g, b;  // unclamped
        const char* shown;
    };
    // The first numbers are unclamped, while `shown` belongs to the clamped colour. At 3000 K red
    // is 1.767, held to 1 and shown as 255; green is 0.8454 * 255 = 215.6, shown as 216; blue is
    // 0.2725 * 255 = 69.5 less a little, shown as 69.
    const Case cases[] = {
        {1000.0f, 2.96511793f, 0.520923436f, -0.0408223048f, "255,133,0"},  // clamped up
        {1667.0f, 2.96511793f, 0.520923436f, -0.0408223048f, "255,133,0"},
        {2000.0f, 2.52303982f, 0.64619869f, 0.0199660659f, "255,165,5"},
        // 2222 K: the last of the first fit of y.
        {2222.0f, 2.29239607f, 0.709605634f, 0.0710212886f, "255,181,18"},
        {2223.0f, 2.29142022f, 0.709872901f, 0.0712461174f, "255,181,18"},
        {3000.0f, 1.76729035f, 0.845355868f, 0.272526592f, "255,216,69"},
        // 4000 K: the last of the low fit of x.
        {4000.0f, 1.41521776f, 0.923699021f, 0.533179402f, "255,236,136"},
        {4001.0f, 1.41458964f, 0.923819065f, 0.53384012f, "255,236,136"},
        {5000.0f, 1.21270418f, 0.96072793f, 0.762693942f, "255,245,194"},
        {6500.0f, 1.04298091f, 0.983718991f, 1.03471017f, "255,251,255"},
        {10000.0f, 0.872832835f, 0.994378984f, 1.43012249f, "223,254,255"},
        {25000.0f, 0.727556169f, 0.987430036f, 1.92672682f, "186,252,255"},
        {30000.0f, 0.727556169f, 0.987430036f, 1.92672682f, "186,252,255"},  // clamped down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kelvin);
        // No row contains -1, so an output the function failed to write cannot match by chance.
        float r = -1, g = -1, b = -1;
        ci::image::blackbodyToRGB(c.kelvin, r, g, b, false);
        // Compared exactly, not within a tolerance: a change in the order or the precision of the
        // steps would show up here.
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
        // This second call leaves the clamped colour in r, g and b, which the 8-bit check below
        // needs. Unclamped, the red of 1667 K would be 2.965 * 255 = 756, which wraps round to 244
        // instead of showing 255.
        ci::image::blackbodyToRGB(c.kelvin, r, g, b, true);
        EXPECT_EQ(r, std::min(1.0f, std::max(0.0f, c.r)));
        EXPECT_EQ(g, std::min(1.0f, std::max(0.0f, c.g)));
        EXPECT_EQ(b, std::min(1.0f, std::max(0.0f, c.b)));
        EXPECT_EQ(rgbOf(colorToShown(Color(r, g, b, 1.0f))), c.shown);
    }
    // Not a number: passed through, not clamped into a colour.
    float r = 0, g = 0, b = 0;
    // The outputs start at 0, so finding NaN in them proves that they were written.
    ci::image::blackbodyToRGB(std::numeric_limits<float>::quiet_NaN(), r, g, b, false);
    EXPECT_TRUE(std::isnan(r) && std::isnan(g) && std::isnan(b));
}

TEST(ColorEditorsShownColor, RoundsHalvesUpAndWrapsAndReadsBackAtEightBits) {
    struct Case {
        Color color;
        const char* shown;
    };
    // Each channel is multiplied by 255 and rounded, and the low eight bits are kept: 1.5 gives
    // 382.5, then 383, then 383 - 256 = 127, and -0.2 gives -51, then -51 + 256 = 205.
    const Case cases[] = {
        {Color(0.2f, 0.4f, 0.6f, 0.5f), "51,102,153"},  // alpha not shown
        {Color(0.0f, 1.0f, 0.5f, 1.0f), "0,255,128"},   // 127.5 goes up
        {Color(1.5f, -0.2f, 0.0f, 1.0f), "127,205,0"},  // 383 and -51 taken modulo 256
    };
    for (const Case& c : cases)
        EXPECT_EQ(rgbOf(colorToShown(c.color)), c.shown);
    // The alpha of 7 is not read: the colour comes back with alpha 1. The expected channels are
    // written as divisions by 255.0f because the comparison is exact.
    EXPECT_TRUE(sameColor(colorFromShown(wxColour(51, 102, 153, 7)),
                          Color(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f)));
}

// One row of the edit table: the panel to build, what the user does to it and what must be true
// afterwards. `custom` picks both the kind of controls and whether the panel gets a theme.
struct EditCase {
    const char* name;
    bool custom;
    std::vector<any_map> descriptors;
    any_map initial;
    std::function<void(OrvaneParamsPanel*)> edit;
    // The bind and its value after the edit; every other bind keeps its value.
    std::string bind;
    boost::any expected;
    // Change notifications the panel's owner gets.
    int notified;
    // The colour the edited bind's control shows afterwards ("" for no check).
    const char* shown;
};

TEST_F(ColorEditorsTest, EditsInAPanelGiveTheExactMap) {
    // The channels are 51, 102 and 153 out of 255, so they survive the trip through an 8-bit
    // control. The alpha of 0.5 does not: a colour read back from a control has alpha 1, which
    // shows whether a value was read back or left alone.
    const Color tint(0.2f, 0.4f, 0.6f, 0.5f);
    const std::vector<any_map> all = {
        namedDescriptor("color", "tint", L"Tint"),
        namedDescriptor("gained_color", "glow", L"Glow"),
        namedDescriptor("blackbody", "sun", L"Sun"),
    };
    const any_map initial = {
        {"tint", tint}, {"glow", Gained(tint, 1.0f)}, {"sun", Blackbody(6500.0f, 1.0f)}};
    any_map limited = namedDescriptor("blackbody", "sun", L"Sun");
    // The maximum holds for both numbers of the pair: a typed temperature of 5000 becomes 100, and
    // so does a typed gain of 250. Temperatures this low are shown in the colour of 1667 K,
    // "255,133,0".
    limited["max"] = 100.0f;

    // Only for rows with the toolkit's controls; with the library's own, the control is a swatch
    // and the cast gives null. The other two editors are reached through ColorDescriptorGUI as
    // well.
    auto picker = [](OrvaneParamsPanel* p, const std::string& bind) {
        return dynamic_cast<wxColourPickerCtrl*>(
            gui<ColorDescriptorGUI>(p, bind)->getColorControl());
    };
    // Here a typed value is committed by leaving the field, not by pressing Enter.
    auto type = [](wxTextCtrl* text, const wxString& value) {
        typeText(text, value);
        leave(text);
    };
    // Used for "sun" too, since the black-body editor is also a GainedColorDescriptorGUI.
    auto gainOf = [](OrvaneParamsPanel* p, const std::string& bind) {
        return gui<GainedColorDescriptorGUI>(p, bind)->getGainGUI()->getTextCtrl();
    };
    auto temperatureOf = [](OrvaneParamsPanel* p) {
        return gui<BlackbodyDescriptorGUI>(p, "sun")->getTemperatureGUI()->getTextCtrl();
    };
    // The library's picker: the user changes its colour, its panel announces the change.
    auto pickInPopup = [](OrvaneParamsPanel* p, const std::string& bind, float r, float g,
                          float b) {
        // getColorCtrl() is the pop-up picker, while getColorControl() is the swatch or picker
        // button in the panel's row. The names are close and easily swapped.
        OrvaneColorCtrl* popup = gui<ColorDescriptorGUI>(p, bind)->getColorCtrl();
        ASSERT_NE(popup, nullptr);
        popup->setRGB(ci::math::vec3<float>(r, g, b));
        popup->getPanel()->postColorChanged();
    };

    // The editors differ in what they keep of a pop-up choice. A plain colour keeps the floats, so
    // 0.999 stays 0.999 though the swatch shows 254. A gained colour is read back from the swatch:
    // 0.5 * 255 = 127.5 is cut to 127 and returns as 127 / 255.
    const std::vector<EditCase> cases = {
        {"colour chosen in the native picker", false, all, initial,
         [=](OrvaneParamsPanel* p) {
             // The old alpha of 0.5 is not carried over: the new colour has alpha 1.
             chooseInNativePicker(picker(p, "tint"), wxColour(255, 128, 0));
         },
         "tint", Color(1.0f, 128 / 255.0f, 0.0f, 1.0f), 1, "255,128,0"},
        {"colour chosen in the dialog of the picker's button", false, all, initial,
         [=](OrvaneParamsPanel* p) {
             // The answer has to be in place before the press, as the dialog is asked for during
             // it. The count proves that the press got as far as the dialog.
             DialogAnswer answer(wxID_OK, wxColour(10, 20, 30));
             pressPickerButton(picker(p, "tint"));
             EXPECT_EQ(answer.asked, 1);
         },
         "tint", Color(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f), 1, "10,20,30"},
        {"colour dialog cancelled", false, all, initial,
         [=](OrvaneParamsPanel* p) {
             // After a cancel the value must be the original one with its alpha of 0.5, not the
             // same colour read back with alpha 1, and no change may be announced.
             DialogAnswer answer(wxID_CANCEL, wxColour(10, 20, 30));
             pressPickerButton(picker(p, "tint"));
             EXPECT_EQ(answer.asked, 1);
         },
         "tint", tint, 0, "51,102,153"},
        {"colour chosen in the library's picker", true, all, initial,
         [=](OrvaneParamsPanel* p) { pickInPopup(p, "tint", 0.25f, 0.5f, 0.999f); },
         "tint", Color(0.25f, 0.5f, 0.999f, 1.0f), 1, "63,127,254"},  // the swatch truncates
        {"gain typed: the colour is read back at 8 bits with alpha 1", false, all, initial,
         [=](OrvaneParamsPanel* p) { type(gainOf(p, "glow"), "2.5"); }, "glow",
         Gained(Color(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f), 2.5f), 1, "51,102,153"},
        {"gained colour chosen in the native picker keeps the gain", false, all,
         {{"glow", Gained(tint, 4.0f)}},
         [=](OrvaneParamsPanel* p) {
             // This row gives a value for "glow" only. The other two editors start from their
             // fallbacks, and the snapshot taken before the edit covers those as well.
             chooseInNativePicker(picker(p, "glow"), wxColour(0, 0, 255));
         },
         "glow", Gained(Color(0.0f, 0.0f, 1.0f, 1.0f), 4.0f), 1, "0,0,255"},
        {"gained colour chosen in the library's picker keeps the gain", true, all,
         {{"glow", Gained(tint, 4.0f)}},
         [=](OrvaneParamsPanel* p) { pickInPopup(p, "glow", 1.0f, 0.5f, 0.0f); },
         "glow", Gained(Color(1.0f, 127 / 255.0f, 0.0f, 1.0f), 4.0f), 1, "255,127,0"},
        {"temperature typed shows its colour", false, all, initial,
         [=](OrvaneParamsPanel* p) { type(temperatureOf(p), "2000"); }, "sun",
         Blackbody(2000.0f, 1.0f), 1, "255,165,5"},
        {"black-body gain typed", false, all, initial,
         [=](OrvaneParamsPanel* p) { type(gainOf(p, "sun"), "3"); }, "sun",
         Blackbody(6500.0f, 3.0f), 1, "255,251,255"},
        {"black-body colour picked changes only what is shown", false, all, initial,
         [=](OrvaneParamsPanel* p) { chooseInNativePicker(picker(p, "sun"), wxColour(1, 2, 3)); },
         "sun", Blackbody(6500.0f, 1.0f), 1, "1,2,3"},
        {"black-body colour picked in the library's picker changes only what is shown", true, all,
         initial,
         [=](OrvaneParamsPanel* p) { pickInPopup(p, "sun", 0.0f, 1.0f, 0.0f); },
         "sun", Blackbody(6500.0f, 1.0f), 1, "0,255,0"},
        {"a maximum of 100 limits the temperature", false, {limited},
         {{"sun", Blackbody(50.0f, 2.0f)}},
         [=](OrvaneParamsPanel* p) { type(temperatureOf(p), "5000"); }, "sun",
         Blackbody(100.0f, 2.0f), 1, "255,133,0"},
        {"a maximum of 100 limits the gain", false, {limited}, {{"sun", Blackbody(50.0f, 2.0f)}},
         [=](OrvaneParamsPanel* p) { type(gainOf(p, "sun"), "250"); }, "sun",
         Blackbody(50.0f, 100.0f), 1, "255,133,0"},
        {"values of other types become the defaults", false,
         {namedDescriptor("color", "tint", L"Tint", Color(0.0f, 0.5f, 1.0f, 1.0f)),
          namedDescriptor("gained_color", "glow", L"Glow"), namedDescriptor("blackbody", "sun", L"Sun")},
         {{"tint", 3}, {"glow", std::string("x")}, {"sun", 6500}},
         [](OrvaneParamsPanel*) {}, "tint", Color(0.0f, 0.5f, 1.0f, 1.0f), 0, "0,128,255"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared first in the loop body, so it is destroyed last: the switch keeps its value
        // while the panel is built, edited and removed.
        CustomControls sw(c.custom);
        OrvaneParamsPanel* panel = makePanel(c.custom ? makeLayout() : nullptr, c.descriptors,
                                             c.initial);
        // Taken from the panel, not from c.initial, because reading already changes some values:
        // the gained colour given with alpha 0.5 is in this map with alpha 1. It must be a copy,
        // so that the edit cannot change it.
        const any_map before = panel->syncParameters();
        // Cleared after building and reading the panel, so that only what the edit causes is
        // counted.
        m_notified = 0;
        c.edit(panel);
        pump();
        EXPECT_EQ(m_notified, c.notified);
        const any_map after = panel->syncParameters();
        // Equal sizes, together with the loop over the old keys, mean that the edit neither added
        // nor removed a key.
        ASSERT_EQ(after.size(), before.size());
        for (const auto& entry : before)
            expectValue(after, entry.first, entry.first == c.bind ? c.expected : entry.second);
        ColorDescriptorGUI* edited = gui<ColorDescriptorGUI>(panel, c.bind);
        wxWindow* control = edited->getColorControl();
        // The library's swatch shows its colour as its window background; the toolkit's picker has
        // to be asked for its colour.
        const wxColour shown = c.custom ? control->GetBackgroundColour()
                                        : dynamic_cast<wxColourPickerCtrl*>(control)->GetColour();
        EXPECT_EQ(rgbOf(shown), c.shown);
        panel->Destroy();
        pump();
    }
}

TEST_F(ColorEditorsTest, ValuesOfOtherTypesWithoutDefaultsBecomeBlackOrSixThousandFiveHundredK) {
    // Three ways of having no usable value: "tint" holds an int, "glow" is absent, and "sun" holds
    // a pair of doubles where a pair of floats is needed.
    OrvaneParamsPanel* panel = makePanel(nullptr,
                                         {namedDescriptor("color", "tint", L"Tint"),
                                          namedDescriptor("gained_color", "glow", L"Glow"),
                                          namedDescriptor("blackbody", "sun", L"Sun")},
                                         {{"tint", 1}, {"sun", std::make_pair(1.0, 2.0)}});
    const any_map& map = panel->syncParameters();
    // The plain colour's fallback keeps its alpha of 0, in contrast to the gained colour below.
    expectValue(map, "tint", Color(0, 0, 0, 0));
    // Reading the panel asks every editor for its value; a gained colour reads its colour
    // back from its control, with alpha 1.
    expectValue(map, "glow", Gained(Color(0, 0, 0, 1), 1.0f));
    expectValue(map, "sun", Blackbody(6500.0f, 1.0f));
    // The fallback temperature has to reach the control as well: "255,251,255" is the colour of
    // 6500 K in the table of the first test.
    wxColourPickerCtrl* sun =
        dynamic_cast<wxColourPickerCtrl*>(gui<ColorDescriptorGUI>(panel, "sun")->getColorControl());
    EXPECT_EQ(rgbOf(sun->GetColour()), "255,251,255");
    panel->Destroy();
    pump();
}

TEST_F(ColorEditorsTest, ReadOnlyColoursOpenNoDialogAndNoPicker) {
    any_map locked = namedDescriptor("color", "tint", L"Tint");
    locked["read_only"] = true;
    const Color tint(0.2f, 0.4f, 0.6f, 1.0f);
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "library's picker" : "toolkit's picker");
        CustomControls sw(custom);
        // Both colours have the same value and differ only in "read_only". The free one shows that
        // the same clicks do work on an editor that is not locked.
        OrvaneParamsPanel* panel = makePanel(custom ? makeLayout() : nullptr,
                                             {locked, namedDescriptor("color", "free", L"Free")},
                                             {{"tint", tint}, {"free", tint}});
        ColorDescriptorGUI* tintGui = gui<ColorDescriptorGUI>(panel, "tint");
        ColorDescriptorGUI* freeGui = gui<ColorDescriptorGUI>(panel, "free");
        m_notified = 0;
        // The hook would answer OK with another colour, so a dialog opened by mistake would be
        // counted and could also change the value checked at the end.
        DialogAnswer answer(wxID_OK, wxColour(10, 20, 30));
        if (custom) {
            // A click on the locked swatch opens nothing; on the other it opens the picker
            // beside the swatch, showing the swatch's colour.
            leftDown(tintGui->getColorControl());
            EXPECT_FALSE(tintGui->hasSubDlgOpen());
            leftDown(freeGui->getColorControl());
            pump();
            EXPECT_TRUE(freeGui->hasSubDlgOpen());
            const wxRect swatch = freeGui->getColorControl()->GetScreenRect();
            const wxPoint at = freeGui->getColorCtrl()->GetPosition();
            // GetRight() is the last pixel inside the swatch, so the picker starts one further on:
            // a swatch at x 100 that is 40 wide ends at 139 and the picker begins at 140. The
            // minimum keeps the picker's right edge on the screen.
            EXPECT_EQ(at.x, std::min(swatch.GetRight() + 1,
                                     wxSystemSettings::GetMetric(wxSYS_SCREEN_X) -
                                         freeGui->getColorCtrl()->GetSize().x));
            const ci::math::vec3<float>& rgb = freeGui->getColorCtrl()->getRGB();
            EXPECT_EQ(rgb[0], 51 / 255.0f);
            EXPECT_EQ(rgb[2], 153 / 255.0f);
            // Closed before the frame is moved, so that the next click opens the picker anew and
            // its place is worked out again.
            freeGui->getColorCtrl()->Show(false);

            // Near the bottom right corner of the screen the picker is pulled back inside,
            // 50 pixels above the bottom.
            const int screenX = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
            const int screenY = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
            // This puts the frame's top left corner 150 pixels from the right edge and 60 from the
            // bottom, so the swatch is too near the corner for the picker to open beside it.
            m_host.get()->Move(screenX - 150, screenY - 60);
            pump();
            leftDown(freeGui->getColorControl());
            const wxSize size = freeGui->getColorCtrl()->GetSize();
            EXPECT_EQ(freeGui->getColorCtrl()->GetPosition(),
                      wxPoint(screenX - size.x, screenY - size.y - 50));
            freeGui->getColorCtrl()->Show(false);
        } else {
            wxColourPickerCtrl* locked =
                dynamic_cast<wxColourPickerCtrl*>(tintGui->getColorControl());
            // The native picker opens its own dialog on a click: only disabling stops it, and
            // enabling the panel's inputs does not undo that.
            EXPECT_FALSE(locked->IsEnabled());
            panel->enableInputs(false);
            panel->enableInputs(true);
            EXPECT_FALSE(locked->IsEnabled());
            EXPECT_TRUE(freeGui->getColorControl()->IsEnabled());
            // These events are sent straight to the control, which being disabled does not
            // prevent. The editor itself therefore has to ignore them, as the checks after the
            // branches confirm.
            pressPickerButton(locked);
            chooseInNativePicker(locked, wxColour(9, 9, 9));
            EXPECT_EQ(answer.asked, 0);
        }
        // Holds for both kinds of controls: opening and closing the free colour's picker without
        // choosing is not a change either.
        EXPECT_EQ(m_notified, 0);
        expectValue(panel->syncParameters(), "tint", tint);
        panel->Destroy();
        pump();
    }
}

TEST_F(ColorEditorsTest, TheColourControlFollowsItsLabelAndTheTypeChoiceColumn) {
    // A nameless colour has no label and no label column; a type choice above the row keeps
    // one column free.
    const struct {
        // The column is the number of things to the left of the control: one for a label, one for
        // the type choice. With both it is 2, with neither 0.
        const wchar_t* name;
        bool alternatives;
        int column;
    } cases[] = {{L"Tint", false, 1}, {L"", false, 0}, {L"Tint", true, 2}, {L"", true, 1}};
    const Color tint(0.2f, 0.4f, 0.6f, 1.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name[0] ? "named" : "nameless") +
                     (c.alternatives ? ", with a type choice" : ""));
        std::vector<any_map> list = {namedDescriptor("color", "tint", c.name, tint)};
        // A second descriptor with the same bind but another type is what makes the panel offer a
        // type choice. The value is a colour, so the colour editor is the one in use.
        if (c.alternatives)
            list.push_back(namedDescriptor("float", "tint", c.name, 1.0f));
        OrvaneParamsPanel* panel = makePanel(nullptr, list, {{"tint", tint}});
        ColorDescriptorGUI* g = gui<ColorDescriptorGUI>(panel, "tint");
        EXPECT_EQ(g->getNameLabel() != nullptr, c.name[0] != 0);
        EXPECT_EQ(panel->getGridSizer()->GetItemPosition(g->getColorControl()).GetCol(), c.column);
        panel->Destroy();
        pump();
    }
}

TEST_F(ColorEditorsTest, ScreenshotsOfTheEditorsWithEitherKindOfControls) {
    const std::vector<any_map> list = {namedDescriptor("color", "tint", L"Tint"),
                                       namedDescriptor("gained_color", "glow", L"Glow"),
                                       namedDescriptor("blackbody", "sun", L"Sun")};
    const any_map values = {{"tint", Color(0.2f, 0.4f, 0.6f, 1.0f)},
                            {"glow", Gained(Color(1.0f, 0.5f, 0.0f, 1.0f), 2.0f)},
                            {"sun", Blackbody(3000.0f, 1.5f)}};
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "library's controls" : "standard controls");
        CustomControls sw(custom);
        OrvaneParamsPanel* panel = makePanel(custom ? makeLayout() : nullptr, list, values);
        // The same colour as the background in makeLayout(), so the panel matches the themed
        // editors in the picture.
        if (custom)
            panel->SetBackgroundColour(wxColour(40, 42, 46));
        // Label, colour control and one field each, in one row per parameter.
        EXPECT_EQ(gui<ColorDescriptorGUI>(panel, "tint")->getUsedCols(), 3);
        EXPECT_EQ(gui<GainedColorDescriptorGUI>(panel, "glow")->getUsedCols(), 3);
        // A black body has two number fields, temperature and gain, so it needs more columns than
        // the other two.
        EXPECT_GT(gui<BlackbodyDescriptorGUI>(panel, "sun")->getUsedCols(), 3);
        panel->Layout();
        const std::string name = custom ? "/color_editors_custom.png" : "/color_editors.png";
        // The working directory is the resources folder during the test, so the path is built from
        // the starting directory. The two runs use different names, or the second picture would
        // replace the first.
        EXPECT_TRUE(saveScreenshot(m_host.get(), (m_start + name).ToStdString()));

        // Disabled, a black-body editor keeps its number fields editable.
        panel->enableInputs(false);
        // Done after the screenshot, so that the picture shows the editors enabled.
        BlackbodyDescriptorGUI* sun = gui<BlackbodyDescriptorGUI>(panel, "sun");
        // (The library's text control is disabled by making it read-only.)
        auto editable = [](wxTextCtrl* t) { return t->IsEnabled() && t->IsEditable(); };
        EXPECT_FALSE(sun->getColorControl()->IsEnabled());
        EXPECT_TRUE(editable(sun->getTemperatureGUI()->getTextCtrl()));
        EXPECT_TRUE(editable(sun->getGainGUI()->getTextCtrl()));
        GainedColorDescriptorGUI* glow = gui<GainedColorDescriptorGUI>(panel, "glow");
        // The contrast to the black body: the gain field of a gained colour is disabled along with
        // the rest.
        EXPECT_FALSE(editable(glow->getGainGUI()->getTextCtrl()));
        panel->Destroy();
        pump();
    }
}
