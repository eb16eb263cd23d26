// Numeric and vector editors on real controls: where their label, text, unit label, slider and
// button go, how typed text, slider moves and loaded values are normalised, what is stored and
// reported, and how the three unit sets show and read values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ci/math/vec.h>
#include <ci/compare.h>
#include <ci/units_manager.h>

#include "panels/params_panel.h"

#include "color_descriptor_guis.h"
#include "numeric_descriptor_gui.h"
#include "vector_descriptor_gui.h"

#include "editor_grid.h"

using namespace OrvaneWidgets;
using namespace panels_test;

namespace {

// wxWidgets sends no event when SetValue moves a slider, so the event a user's drag would cause is
// built and sent by hand. The position is set on both the control and the event, so a handler may
// read either.
void moveSlider(wxSlider* slider, int position) {
    slider->SetValue(position);
    wxCommandEvent e(wxEVT_SLIDER, slider->GetId());
    e.SetEventObject(slider);
    e.SetInt(position);
    slider->ProcessWindowEvent(e);
}

// Leaving is the step that normalises and stores the text; without it the editor still holds the
// earlier value.
void typeAndLeave(wxTextCtrl* text, const wxString& value) {
    typeText(text, value);
    leave(text);
}

// Makes a new manager on each call, so a change of set in one case cannot reach editors that were
// given another.
boost::shared_ptr<ci::UnitsManager> unitsIn(const wchar_t* set) {
    boost::shared_ptr<ci::UnitsManager> units = boost::make_shared<ci::UnitsManager>();
    units->setCurrentUnitsSet(set);
    return units;
}

// Separate names only group the tests; both suites use the shared fixture as it is.
class NumericEditorTest : public EditorGrid {};
class VectorEditorTest : public EditorGrid {};

}  // namespace

TEST_F(NumericEditorTest, EveryControlHasACellOfItsOwn) {
    struct Case {
        const char* what;
        any_map extra;
        int alternatives;
        int text, unit, slider, button, usedCols;  // columns; -1: not made
    };
    const any_map slider{{"control_type", std::string("slider")}};
    const any_map unit{{"unit", std::wstring(L"cm")}};
    // Each richer set of extras starts as a copy of a simpler one, so `suggestions` and `button`
    // both carry the slider and the unit as well.
    any_map both = slider;
    both["unit"] = std::wstring(L"cm");
    any_map suggestions = both;
    suggestions["choices"] = std::vector<std::wstring>{L"1", L"2"};
    any_map button = both;
    button["callback_button"] = std::wstring(L"...");
    // The slider sits in column 3 even when no unit fills column 2, and it spans three columns, 3
    // to 5, giving 6 used. A button after it lands in 6, giving 7. A type choice or a list of
    // suggestions takes one column and moves what follows: the unit from 2 to 3, the slider from 3
    // to 4.
    const std::vector<Case> cases = {
        {"plain", {}, -1, 1, -1, -1, -1, 2},
        {"unit", unit, -1, 1, 2, -1, -1, 3},
        {"slider", slider, -1, 1, -1, 3, -1, 6},
        {"unit and slider", both, -1, 1, 2, 3, -1, 6},
        {"type-choice column, unit", unit, 1, 2, 3, -1, -1, 4},
        {"type-choice column, unit and slider", both, 1, 2, 3, 4, -1, 7},
        {"suggestions, unit and slider", suggestions, -1, 1, 3, 4, -1, 7},
        {"callback button after unit and slider", button, -1, 1, 2, 3, 6, 7},
    };
    // Counts on across the three types, so the 24 editors get 24 rows and no two share a cell.
    int row = 0;
    for (const char* type : {"float", "double", "int"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(type) + ": " + c.what);
            auto gui = build<NumericDescriptorGUI>(editorDescriptor(type, "n", L"Number", c.extra),
                                                   c.alternatives, row);
            ASSERT_TRUE(gui);
            EXPECT_EQ(cellOf(gui->getLabel()), wxGBPosition(row, 0));
            EXPECT_EQ(cellOf(gui->getTextCtrl()), wxGBPosition(row, c.text));
            // Compares presence both ways: a control that should not exist fails the case just as
            // a missing one does.
            EXPECT_EQ(gui->getUnitLabel() != nullptr, c.unit >= 0);
            if (gui->getUnitLabel()) {
                EXPECT_EQ(cellOf(gui->getUnitLabel()), wxGBPosition(row, c.unit));
                EXPECT_EQ(gui->getUnitLabel()->GetLabel(), "cm");
            }
            EXPECT_EQ(gui->getSlider() != nullptr, c.slider >= 0);
            if (gui->getSlider()) {
                EXPECT_EQ(cellOf(gui->getSlider()), wxGBPosition(row, c.slider));
                EXPECT_EQ(spanOf(gui->getSlider()), wxGBSpan(1, 3));
                // The slider counts positions from 0 to 255, not values; the editor scales them to
                // its own bounds.
                EXPECT_EQ(gui->getSlider()->GetMax(), 255);
            }
            EXPECT_EQ(gui->getCallbackButton() != nullptr, c.button >= 0);
            if (gui->getCallbackButton())
                EXPECT_EQ(cellOf(gui->getCallbackButton()), wxGBPosition(row, c.button));
            // Only the suggestions case makes this control, directly after the text in column 1.
            if (gui->getChoiceCtrl())
                EXPECT_EQ(cellOf(gui->getChoiceCtrl()), wxGBPosition(row, 2));
            EXPECT_EQ(gui->getUsedRows(), 1);
            EXPECT_EQ(gui->getUsedCols(), c.usedCols);
            ++row;
        }
    }
}

TEST_F(NumericEditorTest, FloatTextAndSliderEdits) {
    any_map d = editorDescriptor("float", "f", L"F",
                                 {{"min", 0.0f}, {"max", 10.0f},
                                  {"control_type", std::string("slider")}});
    auto gui = build<FloatDescriptorGUI>(d);
    ASSERT_TRUE(gui);
    wxTextCtrl* text = gui->getTextCtrl();

    // Shown clamped, held as given; loading reports nothing.
    gui->set(12.0f);
    EXPECT_EQ(text->GetValue(), "10.00");
    EXPECT_EQ(gui->getSlider()->GetValue(), 255);
    EXPECT_EQ(boost::any_cast<float>(gui->get()), 12.0f);
    EXPECT_TRUE(m_reported.empty());

    typeAndLeave(text, "7.5");
    EXPECT_EQ(text->GetValue(), "7.50");
    // 7.5 / 10 * 255 = 191.25, which becomes position 191.
    EXPECT_EQ(gui->getSlider()->GetValue(), 191);
    EXPECT_EQ(boost::any_cast<float>(gui->get()), 7.5f);
    EXPECT_EQ(m_reported, std::vector<std::string>{"f"});

    // Leaving again changes nothing; the same value typed differently is normalised and
    // reported.
    leave(text);
    EXPECT_EQ(m_reported.size(), 1u);
    // The field already shows "7.50", so the number is the same but the text is not. That
    // difference alone makes leaving count as an edit.
    typeAndLeave(text, "7.5");
    EXPECT_EQ(text->GetValue(), "7.50");
    EXPECT_EQ(m_reported.size(), 2u);

    // 51 / 255 * 10 = 2, so the text and the value follow the slider without the field being left.
    moveSlider(gui->getSlider(), 51);
    EXPECT_EQ(text->GetValue(), "2.00");
    EXPECT_EQ(boost::any_cast<float>(gui->get()), 2.0f);
    EXPECT_EQ(m_reported.size(), 3u);

    // Beyond the bounds typed text is clamped; Enter in a window without an OK button stores
    // at once.
    typeText(text, "-4");
    pressEnter(text);
    EXPECT_EQ(text->GetValue(), "0.00");
    EXPECT_EQ(boost::any_cast<float>(gui->get()), 0.0f);
    EXPECT_EQ(m_reported.size(), 4u);

    // The no-value marker is replaced by the default once the field is left.
    gui->set(FLT_MAX);
    EXPECT_EQ(text->GetValue(), "-");
    leave(text);
    EXPECT_EQ(text->GetValue(), "0.00");
    EXPECT_EQ(boost::any_cast<float>(gui->get()), 0.0f);
    // Replacing the marker counts as an edit and is reported, although nobody typed anything.
    EXPECT_EQ(m_reported.size(), 5u);
}

TEST_F(NumericEditorTest, KindsKeepTheirValueTypes) {
    // A value of another type shows the default; text without a number reads as the default.
    auto f =
        build<FloatDescriptorGUI>(editorDescriptor("float", "f", L"F", {{"default", 1.5}}), -1, 0);
    // 3.0 is a double, so the float editor does not take it as a value. The default is a double as
    // well, yet it is accepted and becomes 1.5f.
    f->set(3.0);
    EXPECT_EQ(f->getTextCtrl()->GetValue(), "1.50");
    EXPECT_EQ(boost::any_cast<float>(f->get()), 1.5f);

    auto d = build<DoubleDescriptorGUI>(
        editorDescriptor("double", "d", L"D", {{"format", std::wstring(L"%.4f")}}), -1, 1);
    d->set(0.0);
    // Four decimals turn 2.12345 into 2.1235, and the value is then read from that text, so the
    // rounding reaches what is stored.
    typeAndLeave(d->getTextCtrl(), "2.12345");
    EXPECT_EQ(d->getTextCtrl()->GetValue(), "2.1235");
    EXPECT_DOUBLE_EQ(boost::any_cast<double>(d->get()), 2.1235);

    auto i = build<IntDescriptorGUI>(
        editorDescriptor("int", "i", L"I",
                         {{"default", 7}, {"min", 0}, {"max", 100},
                          {"control_type", std::string("slider")}}),
        -1, 2);
    i->set(std::string("not a number"));
    EXPECT_EQ(i->getTextCtrl()->GetValue(), "7");
    EXPECT_EQ(boost::any_cast<int>(i->get()), 7);
    moveSlider(i->getSlider(), 128);  // 128 / 255 * 100 = 50.2
    EXPECT_EQ(i->getTextCtrl()->GetValue(), "50");
    EXPECT_EQ(boost::any_cast<int>(i->get()), 50);
    // Text without a number falls back to the default of 7, not to zero or to the 50 stored
    // before.
    typeAndLeave(i->getTextCtrl(), "abc");
    EXPECT_EQ(i->getTextCtrl()->GetValue(), "7");
    EXPECT_EQ(boost::any_cast<int>(i->get()), 7);
    // The float editor was only loaded and so is absent; the int editor reports its slider move
    // and its typed text.
    EXPECT_EQ(m_reported, (std::vector<std::string>{"d", "i", "i"}));

    // Read-only: the text and the slider stay still.
    auto r = build<IntDescriptorGUI>(
        editorDescriptor("int", "r", L"R",
                         {{"read_only", true}, {"control_type", std::string("slider")}}),
        -1, 3);
    EXPECT_FALSE(r->getSlider()->IsEnabled());
    // This editor is not read-only, so its inputs can be switched off and on again after the
    // build.
    i->enableInputs(false);
    EXPECT_FALSE(i->getSlider()->IsEnabled());
    i->enableInputs(true);
    EXPECT_TRUE(i->getSlider()->IsEnabled());
}

// Every number field whose "format" comes from a descriptor, the vector components and the gain
// and temperature fields included: a pattern that does not fit the field's number shows the
// field's own form.
TEST_F(NumericEditorTest, FormatsThatDoNotFitTheNumberShowTheDefaultForm) {
    struct Case {
        std::string type;
        const wchar_t* format;
        boost::any value;
        const char* shown;
        const char* typedShown;  // after typing 3
    };
    // In a printf-style call %n and %s take their argument as a pointer, and %d takes a double as
    // an int, so such a pattern must not reach the formatter with these numbers. The last case is
    // the control: %03d fits an int and is used, turning 7 into 007.
    const std::vector<Case> cases = {
        {"float", L"%n", 2.5f, "2.50", "3.00"},
        {"float", L"%s", 2.5f, "2.50", "3.00"},
        {"double", L"%d", 2.5, "2.50", "3.00"},
        {"int", L"%s", 7, "7", "3"},
        {"int", L"%03d", 7, "007", "003"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + wxString(c.format).utf8_string());
        auto gui = build<NumericDescriptorGUI>(
            editorDescriptor(c.type, "n", L"N", {{"format", std::wstring(c.format)}}), -1, row++);
        gui->set(c.value);
        EXPECT_EQ(gui->getTextCtrl()->GetValue(), c.shown);
        typeAndLeave(gui->getTextCtrl(), "3");
        EXPECT_EQ(gui->getTextCtrl()->GetValue(), c.typedShown);
        // Reading into a double lets one check serve the float, double and int editors.
        double stored = 0;
        ASSERT_TRUE(
            ci::get_param<double>(gui->get(), stored, boost::integral_constant<bool, true>()));
        EXPECT_EQ(stored, 3.0);
    }

    // The one pattern is handed down to both components, and each falls back by itself.
    auto vector = build<FloatVec2DescriptorGUI>(
        editorDescriptor("vec2", "v", L"V", {{"format", std::wstring(L"%n%s")}}), -1, row++);
    vector->set(ci::math::vec2<float>(1, 2));
    EXPECT_EQ(vector->getComponents()[0]->getTextCtrl()->GetValue(), "1.00");
    EXPECT_EQ(vector->getComponents()[1]->getTextCtrl()->GetValue(), "2.00");

    auto glow = build<GainedColorDescriptorGUI>(
        editorDescriptor("gained_color", "g", L"G", {{"format", std::wstring(L"%s")}}), -1,
        row++);
    // The pair holds the colour and its gain; the pattern concerns the gain field, which shows
    // 1.50.
    glow->set(std::make_pair(ci::math::vec4<float>(1, 0, 0, 1), 1.5f));
    EXPECT_EQ(glow->getGainGUI()->getTextCtrl()->GetValue(), "1.50");

    auto sun = build<BlackbodyDescriptorGUI>(
        editorDescriptor("blackbody", "b", L"B", {{"format", std::wstring(L"%d K")}}), -1, row++);
    // The first number is the temperature, the second the gain. "%d K" asks for an int while both
    // fields hold floats, so the whole pattern is dropped, the K included.
    sun->set(std::make_pair(5000.0f, 2.0f));
    EXPECT_EQ(sun->getTemperatureGUI()->getTextCtrl()->GetValue(), "5000.00");
    EXPECT_EQ(sun->getGainGUI()->getTextCtrl()->GetValue(), "2.00");
}

// Typed numbers beyond an editor's range stop at its largest (smallest) real value: shown and
// stored as a number, never as the no-value marker.
TEST_F(NumericEditorTest, TypedNumbersBeyondTheRangeStayNumbers) {
    // FLT_MAX itself marks a missing value, so the largest real number is the float just below it.
    // The int editor likewise stops at 2147483646, one short of the largest int.
    const float largestFloat = std::nextafter(FLT_MAX, 0.0f);
    struct Case {
        std::string type;
        const char* typed;
        const char* shown;
        double stored;
    };
    // Each typed number overflows its type: 99999999999 does not fit 32 bits, and 1e39 exceeds the
    // float limit of about 3.4e38. The results are symmetric around zero.
    const std::vector<Case> cases = {
        {"int", "99999999999", "2147483646", 2147483646.0},
        {"int", "-99999999999", "-2147483646", -2147483646.0},
        {"float", "1e39", "340282326356119256160033759537265639424.00", largestFloat},
        {"float", "-1e39", "-340282326356119256160033759537265639424.00", -largestFloat},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.typed);
        m_reported.clear();
        auto gui = build<NumericDescriptorGUI>(editorDescriptor(c.type, "n", L"N"), -1, row++);
        // The value must have the editor's own type, or it would count as missing and the default
        // would be shown.
        gui->set(c.type == "int" ? boost::any(1) : boost::any(1.0f));
        typeAndLeave(gui->getTextCtrl(), c.typed);
        EXPECT_EQ(gui->getTextCtrl()->GetValue(), c.shown);
        EXPECT_EQ(m_reported, std::vector<std::string>{"n"});
        double stored = 0;
        ASSERT_TRUE(
            ci::get_param<double>(gui->get(), stored, boost::integral_constant<bool, true>()));
        // An exact comparison works here, since every int and every float converts to double
        // without loss.
        EXPECT_EQ(stored, c.stored);
    }
    // Committed without leaving the field (as OK reads every editor), the raw text is read the
    // same way.
    auto raw = build<IntDescriptorGUI>(editorDescriptor("int", "r", L"R"), -1, row++);
    raw->set(1);
    typeText(raw->getTextCtrl(), "-99999999999");
    // Stores what is in the field at this moment, before any normalising, so the limits must hold
    // on this path too.
    raw->changed();
    EXPECT_EQ(boost::any_cast<int>(raw->get()), -2147483646);
    auto rawFloat = build<FloatDescriptorGUI>(editorDescriptor("float", "rf", L"RF"), -1, row++);
    rawFloat->set(1.0f);
    typeText(rawFloat->getTextCtrl(), "1e39");
    rawFloat->changed();
    EXPECT_EQ(boost::any_cast<float>(rawFloat->get()), largestFloat);
}

// In a dialog with an OK button Enter goes to that button, unlike in the plain panel, where the
// field stores at once. The value then has to arrive through the loss of focus.
TEST_F(NumericEditorTest, EnterInADialogCommitsThroughTheOkButton) {
    wxDialog dialog(m_host.get(), -1, "numbers");
    wxButton* ok = new wxButton(&dialog, wxID_OK, "OK");
    wxGridBagSizer* grid = new wxGridBagSizer(0, 0);
    // The fixture's creator is bound to its own panel, so the dialog needs a creator with itself
    // as parent; both report to the same list.
    ControlsCreator creator(&dialog, grid, m_style,
                            [this](const std::string& bind) { m_reported.push_back(bind); },
                            ButtonCallback(), nullptr, wxString());
    dialog.SetSizer(new wxBoxSizer(wxVERTICAL));
    dialog.GetSizer()->Add(grid);
    dialog.GetSizer()->Add(ok);
    ParamDescriptorGUIPtr gui =
        creator.createParamDescriptorGUI(editorDescriptor("float", "f", L"F"), -1);
    gui->createGUI(&dialog, grid, m_style, 0, 0);
    gui->set(1.0f);
    // Shown without a modal loop, so the test keeps control and runs the waiting events itself
    // through `pump`.
    dialog.Show();
    pump();
    wxTextCtrl* text = dynamic_cast<FloatDescriptorGUI*>(gui.get())->getTextCtrl();
    typeText(text, "4");
    pressEnter(text);
    pump();
    // The focus loss stores the value, once, whether the display delivered it or the test does.
    leave(text);
    EXPECT_EQ(boost::any_cast<float>(gui->get()), 4.0f);
    // If the display has already taken the focus away, the second leave finds the text unchanged
    // and adds no report.
    EXPECT_EQ(m_reported, std::vector<std::string>{"f"});
    dialog.Hide();
}

TEST_F(NumericEditorTest, ThreeUnitSetsShowAndReadBack) {
    struct Case {
        const wchar_t* set;
        std::string type;
        std::wstring unit;
        boost::any stored;
        const char* shown;
        const char* label;
        const char* typed;
        double readBack;
    };
    // Values are stored in metres, or as a plain ratio for %. 0.25 is 25 cm, or 0.25 / 0.0254 =
    // 9.84 inches, and 10 typed inches come back as 0.254. Whole numbers are rounded both ways: 1
    // m shows as 39 inches, and 79 inches are 2.0066 m, stored as 2.
    const std::vector<Case> cases = {
        {L"SI", "float", L"cm", 0.25f, "25.00", "cm", "10", 0.1},
        {L"US", "float", L"cm", 0.25f, "9.84", "in.", "10", 0.254},
        {L"US2", "float", L"cm", 0.25f, "9.84", "in.", "10", 0.254},
        {L"SI", "double", L"m", 2.0, "2.00", "m", "3", 3.0},
        {L"US", "double", L"m", 2.0, "6.56", "ft", "32.81", 32.81 / 3.28084},
        {L"US2", "double", L"mm", 0.5, "19.69", "in.", "1", 0.0254},
        {L"SI", "int", L"%", 1, "100", "%", "250", 3.0},  // 2.5 to the nearest whole number
        {L"US", "int", L"%", 2, "200", "%", "100", 1.0},
        {L"US2", "int", L"cm", 1, "39", "in.", "79", 2.0},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(wxString(c.set).utf8_string()) + " " + c.type + " " +
                     wxString(c.unit).utf8_string());
        // Set before the build, so that the new editor works with this case's unit set.
        m_creator.setUnitsManager(unitsIn(c.set));
        m_reported.clear();
        auto gui = build<NumericDescriptorGUI>(
            editorDescriptor(c.type, "q", L"Q", {{"unit", c.unit}}), -1, row++);
        gui->set(c.stored);
        EXPECT_EQ(gui->getTextCtrl()->GetValue(), c.shown);
        EXPECT_EQ(gui->getUnitLabel()->GetLabel(), c.label);
        typeAndLeave(gui->getTextCtrl(), c.typed);
        EXPECT_EQ(m_reported, std::vector<std::string>{"q"});
        double back = 0;
        ASSERT_TRUE(
            ci::get_param<double>(gui->get(), back, boost::integral_constant<bool, true>()));
        // A tolerance is needed because float storage and the conversion factors both round.
        EXPECT_NEAR(back, c.readBack, 1e-5);
    }

    // A change of unit set shows on the next load; without a units manager nothing converts.
    boost::shared_ptr<ci::UnitsManager> units = unitsIn(L"SI");
    m_creator.setUnitsManager(units);
    auto gui = build<FloatDescriptorGUI>(
        editorDescriptor("float", "q", L"Q", {{"unit", std::wstring(L"cm")}}), -1, row++);
    gui->set(0.5f);
    EXPECT_EQ(gui->getTextCtrl()->GetValue(), "50.00");
    units->setCurrentUnitsSet(L"US");
    // The same value is loaded again only to refresh the field: 0.5 / 0.0254 = 19.69.
    gui->set(0.5f);
    EXPECT_EQ(gui->getTextCtrl()->GetValue(), "19.69");
    EXPECT_EQ(gui->getUnitLabel()->GetLabel(), "in.");
    m_creator.setUnitsManager(nullptr);
    auto plain = build<FloatDescriptorGUI>(
        editorDescriptor("float", "p", L"P", {{"unit", std::wstring(L"cm")}}), -1, row++);
    // The label still says cm, but the number is shown as stored: 0.50, not 50.00.
    plain->set(0.5f);
    EXPECT_EQ(plain->getTextCtrl()->GetValue(), "0.50");
    EXPECT_EQ(plain->getUnitLabel()->GetLabel(), "cm");
}

TEST_F(VectorEditorTest, RowsAndComponents) {
    struct Case {
        const char* what;
        std::string type;
        any_map extra;
        int alternatives;
        int firstComponentCol;
        size_t cells;  // grid items of the row: the name label's sizer and the components
        int usedCols;
    };
    // In the normal layout each component is a grid item, so a vec3 has the name's sizer and three
    // more. Compact puts all components in one cell, leaving two items and two columns. A type
    // choice adds a used column but no item from the editor.
    const std::vector<Case> cases = {
        {"point2", "point2", {}, -1, 1, 3, 3},
        {"vec2", "vec2", {}, -1, 1, 3, 3},
        {"vec3", "vec3", {}, -1, 1, 4, 4},
        {"vec3 under a type choice", "vec3", {}, 1, 2, 4, 5},
        {"vec3 compact", "vec3", {{"compact", true}}, -1, 1, 2, 2},
        {"vec2 without a name", "vec2", {{"name", std::wstring()}}, -1, 1, 3, 3},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sizer also holds the rows built before, so only the difference belongs to this
        // editor.
        const size_t before = m_sizer->GetItemCount();
        auto gui = build<FloatVecDescriptorGUI>(editorDescriptor(c.type, "v", L"Vector", c.extra),
                                                c.alternatives, row);
        ASSERT_TRUE(gui);
        const int dimension = c.type == "vec3" ? 3 : 2;
        ASSERT_EQ(gui->getComponents().size(), static_cast<size_t>(dimension));
        ASSERT_NE(gui->getNameLabel(), nullptr);
        EXPECT_EQ(m_sizer->GetItemCount() - before, c.cells);
        EXPECT_EQ(m_sizer->FindItemAtPosition(wxGBPosition(row, 0))->GetSizer()->GetItem(
                      gui->getNameLabel())->GetWindow(),
                  gui->getNameLabel());
        wxSizerItem* first = m_sizer->FindItemAtPosition(wxGBPosition(row, c.firstComponentCol));
        ASSERT_NE(first, nullptr);
        // The search goes down through nested sizers, since a component's text need not lie
        // directly in the cell's own sizer.
        EXPECT_NE(first->GetSizer()->GetItem(gui->getComponents()[0]->getTextCtrl(), true),
                  nullptr);
        const char* const names[] = {"X", "Y", "Z"};
        for (int i = 0; i < dimension; ++i)
            EXPECT_EQ(gui->getComponents()[i]->getLabel()->GetLabel(), names[i]);
        EXPECT_EQ(gui->getUsedRows(), 1);
        EXPECT_EQ(gui->getUsedCols(), c.usedCols);
        ++row;
    }
}

// Components are numeric editors of their own, but an edit in one must be reported under the
// vector's bind and must leave its neighbours' values alone.
TEST_F(VectorEditorTest, ComponentEditsReportTheVector) {
    auto v3 = build<FloatVec3DescriptorGUI>(
        editorDescriptor("vec3", "v", L"V",
                         {{"min", ci::math::vec3<float>(0, 0, 0)},
                          {"max", ci::math::vec3<float>(1, 2, 3)},
                          {"control_type", std::string("slider")}}),
        -1, 0);
    v3->set(ci::math::vec3<float>(0.5f, 1.0f, 1.5f));
    for (const auto& c : v3->getComponents())
        EXPECT_NE(c->getSlider(), nullptr);
    EXPECT_EQ(v3->getComponents()[1]->getTextCtrl()->GetValue(), "1.00");
    // The bounds are taken per component: y ends at 2, so 5 becomes 2.00, although z would allow
    // up to 3.
    typeAndLeave(v3->getComponents()[1]->getTextCtrl(), "5");
    EXPECT_EQ(v3->getComponents()[1]->getTextCtrl()->GetValue(), "2.00");
    EXPECT_EQ(m_reported, std::vector<std::string>{"v"});
    const auto& value = boost::any_cast<const ci::math::vec3<float>&>(v3->get());
    EXPECT_EQ(value.x(), 0.5f);
    EXPECT_EQ(value.y(), 2.0f);
    EXPECT_EQ(value.z(), 1.5f);

    // A single number bounds every component.
    m_reported.clear();
    // Only a minimum is given, so -1 is raised to 0 while 6 stays as typed.
    auto p2 = build<FloatVec2DescriptorGUI>(editorDescriptor("point2", "p", L"P", {{"min", 0.0f}}),
                                            -1, 1);
    p2->set(ci::math::vec2<float>(3, 4));
    typeAndLeave(p2->getComponents()[0]->getTextCtrl(), "-1");
    typeAndLeave(p2->getComponents()[1]->getTextCtrl(), "6");
    EXPECT_EQ(p2->getComponents()[0]->getTextCtrl()->GetValue(), "0.00");
    // Two components edited one after the other give two reports, both with the vector's bind.
    EXPECT_EQ(m_reported, (std::vector<std::string>{"p", "p"}));
    const auto& point = boost::any_cast<const ci::math::vec2<float>&>(p2->get());
    EXPECT_EQ(point.x(), 0.0f);
    EXPECT_EQ(point.y(), 6.0f);

    // A value or default of the wrong vector type gives zeros.
    auto z = build<FloatVec3DescriptorGUI>(
        editorDescriptor("vec3", "z", L"Z", {{"default", ci::math::vec2<float>(1, 2)}}), -1, 2);
    // The two numbers of the shorter vector are not carried over. As the default has the same
    // wrong type, it cannot help either, and `checkValue` puts three zeros in the caller's
    // variable.
    boost::any value3 = ci::math::vec2<float>(1, 2);
    z->checkValue(value3);
    const auto& zero = boost::any_cast<const ci::math::vec3<float>&>(value3);
    EXPECT_EQ(zero.x(), 0.0f);
    EXPECT_EQ(zero.y(), 0.0f);
    EXPECT_EQ(zero.z(), 0.0f);
    z->set(7.0f);
    EXPECT_EQ(z->getComponents()[2]->getTextCtrl()->GetValue(), "0.00");
}

// Confirming a panel (as OK does) hands back the loaded values exactly, not what their rounded,
// converted texts read back as; an edited field is read from its text.
TEST_F(NumericEditorTest, ConfirmingKeepsUntouchedValuesExact) {
    ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, false, true, true, false};
    OrvaneParamsPanel* panel = new OrvaneParamsPanel(
        m_host.get(), -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, 0, 0, 0, 5, 5,
        "OrvaneParamsPanel", style, ButtonCallback());
    // Comes before the descriptors, so that the editors are built with the unit set they must
    // show.
    panel->setUnitsManager(unitsIn(L"US"));
    const any_map cm{{"unit", std::wstring(L"cm")}};
    panel->setDescriptors({editorDescriptor("float", "f", L"F", cm),
                           editorDescriptor("double", "d", L"D"),
                           editorDescriptor("int", "i", L"I", {{"unit", std::wstring(L"%")}}),
                           editorDescriptor("vec3", "v", L"V", cm)},
                          {});
    // Chosen so that two decimals in inches cannot reproduce them; a value re-read from its text
    // would fail the exact comparisons below.
    const ci::math::vec3<float> vector(0.3333f, 0.25f, 1.0f / 7.0f);
    panel->setParameters(any_map{{"f", 0.123456f}, {"d", 1.0 / 3.0}, {"i", 5}, {"v", vector}});
    auto* f = dynamic_cast<FloatDescriptorGUI*>(panel->getGUIs().at("f").get());
    ASSERT_NE(f, nullptr);
    // 0.123456 / 0.0254 = 4.8605. Reading "4.86" back would give 0.123444, so the exact match
    // below shows that the text was not used.
    EXPECT_EQ(f->getTextCtrl()->GetValue(), "4.86");

    any_map root = panel->syncParameters();
    EXPECT_EQ(*held<float>(root, "f"), 0.123456f);
    EXPECT_EQ(*held<double>(root, "d"), 1.0 / 3.0);
    EXPECT_EQ(*held<int>(root, "i"), 5);
    const auto& v = *held<ci::math::vec3<float>>(root, "v");
    EXPECT_EQ(v.x(), vector.x());
    EXPECT_EQ(v.y(), vector.y());
    EXPECT_EQ(v.z(), vector.z());

    // Control: an edited field is taken from its text.
    typeText(f->getTextCtrl(), "10");
    leave(f->getTextCtrl());
    root = panel->syncParameters();
    // 10 inches are 0.254 m; the edited value has been through a conversion, so it is compared
    // with a tolerance.
    EXPECT_NEAR(*held<float>(root, "f"), 0.254f, 1e-6);
}

// User edits in a panel: each one tells the owner once, in the order made, and the root map
// ends with exactly the edited values in their own types.
TEST_F(NumericEditorTest, PanelEditsReachTheRootMapInOrder) {
    ParamDescriptorGUIStyle style{0, 0, 0, 5, 5, false, true, true, false};
    OrvaneParamsPanel* panel = new OrvaneParamsPanel(
        m_host.get(), -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, 0, 0, 0, 5, 5,
        "OrvaneParamsPanel", style, ButtonCallback());
    const any_map slider{{"control_type", std::string("slider")}};
    any_map bounded = slider;
    bounded["min"] = 0;
    bounded["max"] = 10;
    panel->setDescriptors(
        {editorDescriptor("float", "f", L"F"), editorDescriptor("int", "i", L"I", bounded),
         editorDescriptor("vec3", "v", L"V"),
         editorDescriptor("double", "d", L"D", {{"default", 9.0}})},
        {{"f", 1.0f}, {"i", 2}, {"v", ci::math::vec3<float>(1, 2, 3)}, {"d", 4.0}});
    // Which key each notification changed.
    std::vector<std::string> changes;
    int notified = 0;
    // A copy, not a reference: it must keep the state from before an edit while the panel's own
    // map changes.
    any_map last = panel->rootMap();
    panel->setParamsChangedCallback([&]() {
        ++notified;
        const any_map& now = panel->rootMap();
        for (const auto& entry : now) {
            any_map::const_iterator before = last.find(entry.first);
            const any_map& descriptor = panel->getGUIs().at(entry.first)->getDescriptor();
            // A key that was not there before counts as changed too; otherwise the values are
            // compared under the editor's own descriptor.
            if (before == last.end() || !ci::equal(before->second, entry.second, descriptor))
                changes.push_back(entry.first);
        }
        // Moves the snapshot forward, so the next notification shows only its own change and not
        // the earlier ones again.
        last = now;
    });
    auto guiOf = [&](const std::string& bind) {
        return dynamic_cast<NumericDescriptorGUI*>(panel->getGUIs().at(bind).get());
    };
    auto* vector = dynamic_cast<FloatVec3DescriptorGUI*>(panel->getGUIs().at("v").get());
    ASSERT_NE(vector, nullptr);

    // The editors are used in the order v, i, f, d, which is neither the order of the list nor
    // that of the names, so the recorded order can only come from the edits.
    typeAndLeave(vector->getComponents()[2]->getTextCtrl(), "-3.5");
    // The last position stands for the maximum, so the int becomes 10.
    moveSlider(guiOf("i")->getSlider(), 255);
    typeAndLeave(guiOf("f")->getTextCtrl(), "0.25");
    // No number can be read from "x", so Enter stores the default of 9.0 in place of the loaded
    // 4.0. That is a real change and is notified like the others.
    typeText(guiOf("d")->getTextCtrl(), "x");
    pressEnter(guiOf("d")->getTextCtrl());
    EXPECT_EQ(changes, (std::vector<std::string>{"v", "i", "f", "d"}));
    EXPECT_EQ(notified, 4);

    const any_map& root = panel->rootMap();
    EXPECT_EQ(root.size(), 4u);
    EXPECT_EQ(*held<float>(root, "f"), 0.25f);
    EXPECT_EQ(*held<int>(root, "i"), 10);
    EXPECT_EQ(*held<double>(root, "d"), 9.0);
    const auto& v = *held<ci::math::vec3<float>>(root, "v");
    // Only the third component was typed; the first two keep what was loaded.
    EXPECT_EQ(v.x(), 1.0f);
    EXPECT_EQ(v.y(), 2.0f);
    EXPECT_EQ(v.z(), -3.5f);
}
