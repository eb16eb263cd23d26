// The combo box on a real window: items, selection and client data; the popup opened from the
// arrow button and from a click on a read-only field, its placement and size, and how it closes.
#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/listctrl.h>
#include <wx/settings.h>

#include <controls/combo_box.h>
#include <controls/text_ctrl.h>

#include "support.h"

using OrvaneWidgets::ComboPopup;
using OrvaneWidgets::OrvaneComboBox;
using controls_test::driveUntil;
using controls_test::pump;

namespace {

// Counts its own destructions through a caller's int, so a test can tell when the combo box
// releases an object it was given. The int must outlive every instance.
struct Counted : wxClientData {
    explicit Counted(int* deaths) : m_deaths(deaths) {}
    ~Counted() override { ++*m_deaths; }
    int* m_deaths;
};

// Labels run from "item a" and start again after 26: `letters(4)` ends with "item d", while in
// `letters(200)` row 26 is "item a" once more, so long lists hold duplicate texts.
wxArrayString letters(int n) {
    wxArrayString a;
    for (int i = 0; i < n; ++i) a.Add(wxString::Format("item %c", char('a' + i % 26)));
    return a;
}

// Records the selection events that reach the combo box.
struct Selections {
    // The handler captures `this`, so a recorder must stay at its address for as long as the combo
    // box can still send selection events.
    explicit Selections(OrvaneComboBox* combo) {
        combo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) { rows.push_back(e.GetInt()); });
    }
    std::vector<int> rows;
};

// Sends the button event straight to the arrow button, with the button as its source. The handlers
// run before this returns, and neither real mouse input nor focus is needed.
void pressArrow(OrvaneComboBox* combo) {
    wxCommandEvent e(wxEVT_BUTTON, combo->getButton()->GetId());
    e.SetEventObject(combo->getButton());
    combo->getButton()->ProcessWindowEvent(e);
}

// Opens the popup through `open` and runs `inside` once it is open; true when the popup opened
// and then closed.
bool withPopup(OrvaneComboBox* combo, std::function<void()> open, std::function<void()> inside) {
    ComboPopup* popup = combo->getPopup();
    // Separates "not open yet" from "closed again": a closed popup counts as the end only after it
    // has been seen open.
    bool seen = false;
    open();
    const bool ended = driveUntil([&]() {
        if (!seen && popup->isOpen()) {
            // Set before `inside()` runs, because the condition is evaluated repeatedly and the
            // callback must run only once, even if it leads back here.
            seen = true;
            inside();
        }
        return seen && !popup->isOpen();
    });
    // A popup that `inside` did not get closed is closed here, so that it does not stay open into
    // the next step of the test.
    if (popup->isOpen())
        combo->closePopup();
    pump();
    return seen && ended;
}

}  // namespace

TEST(ComboBox, OwnBackgroundOfBothBuilds) {
    using OrvaneWidgets::BuildTarget;
    using OrvaneWidgets::comboBoxBackground;
    // Alpha 40 makes the two targets differ: the macOS one keeps the red, green and blue but
    // forces alpha to 255, the Windows one returns the colour unchanged.
    const wxColour translucent(10, 20, 30, 40);
    EXPECT_EQ(wxColour(10, 20, 30, 255), comboBoxBackground(translucent, BuildTarget::MacOS));
    EXPECT_EQ(translucent, comboBoxBackground(translucent, BuildTarget::Windows));

    // The box keeps its build's colour; its field and button get the colour as given, the
    // popup's list a lighter one.
    controls_test::HostFrame frame;
    OrvaneComboBox* combo = new OrvaneComboBox(frame.get(), true);
    combo->SetBackgroundColour(translucent);
    // The one-argument overload gives the expected value for the target being built, so this check
    // holds on either platform.
    EXPECT_EQ(comboBoxBackground(translucent), combo->GetBackgroundColour());
    EXPECT_EQ(translucent, combo->getButton()->GetBackgroundColour());
}

// The selection is an index that only SetSelection changes: Delete, Clear and SetString leave it
// and the field's text as they are.
TEST(ComboBox, SelectionIndexChangesOnlyThroughSetSelection) {
    controls_test::HostFrame frame;
    OrvaneComboBox* combo =
        new OrvaneComboBox(frame.get(), wxID_ANY, wxDefaultPosition, wxDefaultSize, letters(4));
    // Passing a list of choices to the constructor gives a read-only field; the shorter
    // constructor takes that as its `bool` argument instead.
    EXPECT_TRUE(combo->getTextCtrl()->HasFlag(wxTE_READONLY));
    EXPECT_EQ(-1, combo->GetSelection());
    EXPECT_EQ("", combo->GetStringSelection());

    // The steps share one combo box and build on each other, so their order matters. After "delete
    // before" the items are b, c, d: index 2 now names d, yet the field still says "item c". After
    // "delete selected" only two items remain, so index 2 is out of range and the string selection
    // is empty although the field keeps "renamed". Selecting 5 stores the index as given and
    // empties the field.
    struct Step {
        const char* what;
        std::function<void()> act;
        int selection;
        const char* field;
        const char* stringSelection;
        unsigned count;
    } steps[] = {
        {"select c", [&] { combo->SetSelection(2); }, 2, "item c", "item c", 4},
        {"delete before", [&] { combo->Delete(0); }, 2, "item c", "item c", 3},
        {"delete out of range", [&] { combo->Delete(7); }, 2, "item c", "item c", 3},
        {"rename selected", [&] { combo->SetString(2, "renamed"); }, 2, "item c", "item c", 3},
        {"select renamed", [&] { combo->SetSelection(2); }, 2, "renamed", "renamed", 3},
        {"delete selected", [&] { combo->Delete(2); }, 2, "renamed", "", 2},
        {"select out of range", [&] { combo->SetSelection(5); }, 5, "", "", 2},
        {"select first", [&] { combo->SetSelection(0); }, 0, "item b", "item b", 2},
        {"clear", [&] { combo->Clear(); }, 0, "item b", "", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(s.selection, combo->GetSelection());
        EXPECT_EQ(s.field, combo->getTextCtrl()->GetValue());
        EXPECT_EQ(s.stringSelection, combo->GetStringSelection());
        EXPECT_EQ(s.count, combo->GetCount());
    }
    EXPECT_TRUE(combo->IsEmpty());
    // Asking for a row of an empty list yields an empty string.
    EXPECT_EQ("", combo->GetString(0));
}

TEST(ComboBox, StringSelectionIsWhatTheFieldShows) {
    controls_test::HostFrame frame;
    OrvaneComboBox* combo = new OrvaneComboBox(frame.get(), false);
    EXPECT_FALSE(combo->getTextCtrl()->HasFlag(wxTE_READONLY));
    combo->Append("one");
    combo->Append("two");
    combo->SetSelection(1);
    // Typing replaces the text "two" but leaves index 1 in place. As that index is still valid,
    // the string selection is the typed text and not the item's.
    combo->getTextCtrl()->SetValue("typed");
    EXPECT_EQ("typed", combo->GetStringSelection());
    combo->SetSelection(-1);
    EXPECT_EQ("", combo->GetStringSelection());
}

TEST(ComboBox, ClientDataAndOwnedClientObjects) {
    controls_test::HostFrame frame;
    OrvaneComboBox* combo = new OrvaneComboBox(frame.get(), true);
    // Data attached to the control and data attached to an item are separate slots: setting
    // `control` without an index must not disturb the pointers of rows 0 and 1.
    int a = 1, b = 2, control = 3;
    combo->Append("a", &a);
    combo->Append("b");
    combo->SetClientData(&control);
    combo->SetClientData(1, &b);
    combo->SetClientData(9, &b);  // ignored
    EXPECT_EQ(&a, combo->GetClientData(0));
    EXPECT_EQ(&b, combo->GetClientData(1));
    EXPECT_EQ(nullptr, combo->GetClientData(9));
    EXPECT_EQ(&control, combo->GetClientData());

    // Three objects are handed over and each is released in its own way: the first when it is
    // replaced, the one on row 1 when its row is deleted, and the last, on row 0, together with
    // the control.
    int deaths = 0;
    Counted* first = new Counted(&deaths);
    combo->SetClientObject(0, first);
    EXPECT_EQ(first, combo->GetClientObject(0));
    combo->SetClientObject(0, new Counted(&deaths));
    EXPECT_EQ(1, deaths);  // the replaced object is released
    combo->SetClientObject(1, new Counted(&deaths));
    combo->Delete(1);
    EXPECT_EQ(2, deaths);
    // Row 5 does not exist; setting a null object there has no effect, and reading it back gives
    // null.
    combo->SetClientObject(5, nullptr);
    EXPECT_EQ(nullptr, combo->GetClientObject(5));
    combo->Destroy();
    pump();
    EXPECT_EQ(3, deaths);
}

TEST(ComboBox, MinimumWidthFollowsTheWidestItem) {
    controls_test::HostFrame frame;
    OrvaneComboBox* combo = new OrvaneComboBox(frame.get(), true);
    // With no items the field has no minimum width of its own; -1 is wxWidgets' "unspecified".
    EXPECT_EQ(-1, combo->getTextCtrl()->GetMinSize().x);
    combo->Append("short");
    combo->Append("a much longer item text");
    // One "X" in the field's font is the margin added to the widest item's text.
    const int x = combo->getTextCtrl()->GetTextExtent("X").x;
    EXPECT_EQ(combo->GetTextExtent("a much longer item text").x + x,
              combo->getTextCtrl()->GetMinSize().x);
    // The maximum width caps the computed minimum. The `Append` that follows adds a narrower item,
    // so the 40 comes from the cap and not from the new text.
    combo->SetMaxSize(wxSize(40, -1));
    combo->Append("z");
    EXPECT_EQ(40, combo->getTextCtrl()->GetMinSize().x);
}

TEST(ComboBox, WithoutItemsThePopupDoesNotOpen) {
    controls_test::HostFrame frame;
    OrvaneComboBox* combo = new OrvaneComboBox(frame.get(), true);
    // Remembers even a brief showing, which the `IsShown()` check at the end would miss. `Skip()`
    // lets the popup's own handling of the event go on.
    bool opened = false;
    combo->getPopup()->Bind(wxEVT_SHOW, [&](wxShowEvent& e) {
        opened = opened || e.IsShown();
        e.Skip();
    });
    pressArrow(combo);
    pump();
    combo->showList();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(combo->getPopup()->IsShown());
}

TEST(ComboBox, ClickOnTheThirdRowSelectsItAndCloses) {
    controls_test::HostFrame frame;
    OrvaneComboBox* combo = new OrvaneComboBox(frame.get(), wxID_ANY, wxPoint(10, 30),
                                               wxSize(160, -1), letters(4));
    // Layout and pending events are settled first, because the popup's expected place and width
    // are computed from the control's final geometry.
    frame.get()->Layout();
    pump();
    Selections selections(combo);
    ComboPopup* popup = combo->getPopup();
    wxPoint placed;
    wxSize size;
    int rowHeight = 0;
    const bool ran = withPopup(
        combo, [&] { pressArrow(combo); },
        [&] {
            // Place, size and row height are read while the popup is open, as the click below
            // closes it.
            placed = popup->GetScreenPosition();
            size = popup->GetSize();
            wxRect first;
            popup->getList()->GetItemRect(0, first);
            rowHeight = first.height;
            // Aims at the middle of the third row: with rows 20 high starting at 0, y is 50,
            // inside 40 to 59, which is row 2.
            controls_test::mouse(popup->getListMouseWindow(), wxEVT_LEFT_DOWN, 5,
                                 first.y + 2 * first.height + first.height / 2);
        });
    ASSERT_TRUE(ran);
    const wxPoint at = combo->GetScreenPosition();
    EXPECT_EQ(wxPoint(at.x, at.y + combo->GetSize().y), placed);  // directly below, left-aligned
    EXPECT_EQ(combo->getTextCtrl()->GetSize().x + combo->getButton()->GetSize().x + 4 + 2, size.x);
    // The height is that of the four rows plus 2, so a short list is shown whole.
    EXPECT_EQ(4 * rowHeight + 2, size.y);
    EXPECT_EQ(2, combo->GetSelection());
    EXPECT_EQ("item c", combo->getTextCtrl()->GetValue());
    // One click must give exactly one selection event, carrying the row index.
    EXPECT_EQ(std::vector<int>{2}, selections.rows);
}

TEST(ComboBox, EscapeAndDeactivationCloseWithoutSelecting) {
    controls_test::HostFrame frame;
    OrvaneComboBox* combo =
        new OrvaneComboBox(frame.get(), wxID_ANY, wxDefaultPosition, wxDefaultSize, letters(3));
    // Selected before the recorder is bound, so whatever lands in `rows` can only come from the
    // popup openings below.
    combo->SetSelection(1);
    Selections selections(combo);
    ComboPopup* popup = combo->getPopup();
    int shownSelected = -1;
    EXPECT_TRUE(withPopup(combo, [&] { pressArrow(combo); }, [&] {
        // The popup opens with the current selection highlighted; `GetFirstSelected()` would give
        // -1 if no row were.
        shownSelected = int(popup->getList()->GetFirstSelected());
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_ESCAPE;
        popup->getListMouseWindow()->GetEventHandler()->ProcessEvent(key);
    }));
    EXPECT_EQ(1, shownSelected);
    EXPECT_TRUE(withPopup(combo, [&] { pressArrow(combo); }, [&] {
        wxActivateEvent off(wxEVT_ACTIVATE, false);
        off.SetEventObject(popup);
        popup->GetEventHandler()->ProcessEvent(off);
    }));
    // A click below the last row selects nothing and keeps the popup open until Escape.
    EXPECT_TRUE(withPopup(combo, [&] { pressArrow(combo); }, [&] {
        // With three rows, y = 1000 lies far below the last one, so the click hits no item.
        controls_test::mouse(popup->getListMouseWindow(), wxEVT_LEFT_DOWN, 5, 1000);
        EXPECT_TRUE(popup->isOpen());
        combo->closePopup();
    }));
    EXPECT_TRUE(selections.rows.empty());
    EXPECT_EQ(1, combo->GetSelection());
}

TEST(ComboBox, ClickOnAReadOnlyFieldOpensTheList) {
    controls_test::HostFrame frame;
    OrvaneComboBox* combo =
        new OrvaneComboBox(frame.get(), wxID_ANY, wxDefaultPosition, wxDefaultSize, letters(2));
    // The mouse press on the field takes the place of the arrow button; `inside` then closes the
    // popup so that the wait can end.
    EXPECT_TRUE(withPopup(
        combo, [&] { controls_test::mouse(combo->getTextCtrl(), wxEVT_LEFT_DOWN, 3, 3); },
        [&] { combo->closePopup(); }));
}

TEST(ComboBox, TallListsAreCutToHalfTheScreenAndKeptAboveItsFoot) {
    // The expected geometry depends on the screen the test runs on, so it is computed from the
    // real height. On a screen 1080 high the cut is 540: from a frame at 20 the list fits below
    // the box, from one at 880 it would pass the foot and moves up to 1080 - 50 - 540 = 490.
    const int screen = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    struct Case {
        int frameY;
        bool movedUp;
    } cases[] = {{20, false}, {screen - 200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameY);
        controls_test::HostFrame frame(wxSize(300, 150), wxPoint(20, c.frameY));
        OrvaneComboBox* combo = new OrvaneComboBox(frame.get(), wxID_ANY, wxPoint(5, 5),
                                                   wxSize(150, -1), letters(200));
        pump();
        ComboPopup* popup = combo->getPopup();
        wxSize size;
        wxPoint placed;
        ASSERT_TRUE(withPopup(combo, [&] { pressArrow(combo); }, [&] {
            size = popup->GetSize();
            placed = popup->GetScreenPosition();
            combo->closePopup();
        }));
        const int b = screen / 2;
        const int width = combo->getTextCtrl()->GetSize().x + combo->getButton()->GetSize().x + 4;
        // A list that is cut is 20 wider than one shown whole, whose width is only `width + 2`.
        EXPECT_EQ(wxSize(width + 20 + 2, b + 2), size);
        const wxPoint at = combo->GetScreenPosition();
        if (c.movedUp)
            EXPECT_EQ(wxPoint(at.x, screen - 50 - b), placed);
        else
            EXPECT_EQ(wxPoint(at.x, at.y + combo->GetSize().y), placed);
    }
}

TEST(ComboBox, EnterAndLeavingAnEditableFieldReachTheComboBox) {
    controls_test::HostFrame frame;
    OrvaneComboBox* combo = new OrvaneComboBox(frame.get(), false, 321);
    int enters = 0, leaves = 0;
    // The field's event must arrive as the combo box's own. Checking the source and the id 321
    // keeps an event that merely propagates up from the field from being counted.
    combo->Bind(wxEVT_TEXT_ENTER, [&](wxCommandEvent& e) {
        if (e.GetEventObject() == combo && e.GetId() == 321)
            ++enters;
    });
    combo->Bind(wxEVT_KILL_FOCUS, [&](wxFocusEvent& e) {
        if (e.GetEventObject() == combo)
            ++leaves;
    });
    wxCommandEvent enter(wxEVT_TEXT_ENTER, combo->getTextCtrl()->GetId());
    enter.SetEventObject(combo->getTextCtrl());
    combo->getTextCtrl()->ProcessWindowEvent(enter);
    wxFocusEvent leave(wxEVT_KILL_FOCUS, combo->getTextCtrl()->GetId());
    leave.SetEventObject(combo->getTextCtrl());
    combo->getTextCtrl()->ProcessWindowEvent(leave);
    // Checked before `pump()`: the forwarded Enter reaches the combo box's handlers only once
    // pending events are processed.
    EXPECT_EQ(0, enters);  // queued, not handled at once
    pump();
    EXPECT_EQ(1, enters);
    EXPECT_EQ(1, leaves);
}
