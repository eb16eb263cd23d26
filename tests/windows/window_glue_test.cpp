// The host-window glue over a fake desktop: which windows the product's modal windows switch off
// and on again, nested calls, and one call of the foreground-idle hook.
#include "windows/window_glue.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace {

using iface::host_window_switch;
using iface::window_list_t;
using window = window_list_t::window;

constexpr std::uint32_t self = 4242;
constexpr std::uint32_t other = 77;

// A desktop of top-level windows of this and other processes; records every switch.
class fake_desktop : public window_list_t {
public:
    struct entry {
        std::wstring title;
        std::uint32_t process = self;
        bool enabled = true;
    };
    std::map<window, entry> windows;
    std::vector<std::pair<window, bool>> switches;

    std::vector<window> top_level_windows() override {
        std::vector<window> all;
        for (const auto& w : windows)
            all.push_back(w.first);
        return all;
    }
    std::wstring title(window w) override { return windows.at(w).title; }
    std::uint32_t owner_process(window w) override {
        const auto found = windows.find(w);
        return found == windows.end() ? 0 : found->second.process;
    }
    std::uint32_t current_process() override { return self; }
    bool is_enabled(window w) override { return windows.at(w).enabled; }
    void enable(window w, bool on) override {
        windows.at(w).enabled = on;
        switches.emplace_back(w, on);
    }
    bool enabled(window w) const { return windows.at(w).enabled; }
};

std::wstring padded(std::size_t before, const std::wstring& text) {
    return std::wstring(before, L'x') + text;
}

TEST(WindowGlue, SwitchesOffOnlyThisProcesssWindowsWithTheMarkerAndOnAgain) {
    struct row {
        const char* what;
        std::wstring title;
        std::uint32_t process;
        bool switched;
    };
    const std::vector<row> rows = {
        {"marker alone", L"SketchUp", self, true},
        {"marker after other text", L"Untitled - SketchUp Pro 2017", self, true},
        {"marker ending at the 511th character", padded(503, L"SketchUp"), self, true},
        {"marker only in lower case", L"Untitled - sketchup", self, false},
        {"marker cut by the 511th character", padded(504, L"SketchUp"), self, false},
        {"marker after the 511th character", padded(600, L"SketchUp"), self, false},
        {"no title", L"", self, false},
        {"another program's window with the marker", L"SketchUp Viewer", other, false},
    };
    fake_desktop desktop;
    for (std::size_t i = 0; i < rows.size(); ++i)
        desktop.windows[100 + i] = {rows[i].title, rows[i].process, true};

    host_window_switch glue;
    glue.set_enabled(desktop, false);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(desktop.enabled(100 + i), !rows[i].switched) << rows[i].what;

    glue.set_enabled(desktop, true);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(desktop.enabled(100 + i)) << rows[i].what;
    // Each switched window off once and on once; the others never touched.
    std::size_t switched = 0;
    for (const row& r : rows)
        switched += r.switched ? 1 : 0;
    EXPECT_EQ(desktop.switches.size(), 2 * switched);
}

TEST(WindowGlue, WindowsAlreadyOffStayOff) {
    fake_desktop desktop;
    desktop.windows[1] = {L"SketchUp", self, true};
    desktop.windows[2] = {L"SketchUp - Outliner", self, false};  // off before the modal window
    host_window_switch glue;
    glue.set_enabled(desktop, false);
    glue.set_enabled(desktop, true);
    EXPECT_TRUE(desktop.enabled(1));
    EXPECT_FALSE(desktop.enabled(2));
    for (const auto& s : desktop.switches)
        EXPECT_NE(s.first, 2u);
}

TEST(WindowGlue, NestedCallsSwitchOnOnlyAtTheOutermostPair) {
    fake_desktop desktop;
    desktop.windows[1] = {L"SketchUp", self, true};
    host_window_switch glue;

    glue.set_enabled(desktop, false);  // a modal window
    glue.set_enabled(desktop, false);  // a message box over it
    EXPECT_EQ(glue.depth(), 2u);
    glue.set_enabled(desktop, true);  // the message box closed: the modal window is still up
    EXPECT_FALSE(desktop.enabled(1));
    glue.set_enabled(desktop, true);
    EXPECT_TRUE(desktop.enabled(1));
    EXPECT_EQ(glue.depth(), 0u);
    EXPECT_EQ(desktop.switches.size(), 2u);

    // A call with true without its pair changes nothing, nor does it let a later pair end early.
    desktop.windows[1].enabled = false;
    glue.set_enabled(desktop, true);
    EXPECT_FALSE(desktop.enabled(1));
    EXPECT_EQ(glue.depth(), 0u);
    desktop.windows[1].enabled = true;
    glue.set_enabled(desktop, false);
    EXPECT_EQ(glue.depth(), 1u);
    EXPECT_FALSE(desktop.enabled(1));
    glue.set_enabled(desktop, true);
    EXPECT_TRUE(desktop.enabled(1));
}

TEST(WindowGlue, AfterAFaultTheScopesTheBodyOpenedAreClosed) {
    fake_desktop desktop;
    desktop.windows[1] = {L"SketchUp", self, true};
    desktop.windows[2] = {L"SketchUp - Outliner", self, false};  // off before
    host_window_switch glue;

    // A body that began outside every modal scope faulted inside two of them.
    glue.set_enabled(desktop, false);
    glue.set_enabled(desktop, false);
    glue.restore(desktop, 0);
    EXPECT_EQ(glue.depth(), 0u);
    EXPECT_TRUE(desktop.enabled(1));
    EXPECT_FALSE(desktop.enabled(2));
    // Later pairs work as before.
    glue.set_enabled(desktop, false);
    EXPECT_FALSE(desktop.enabled(1));
    glue.set_enabled(desktop, true);
    EXPECT_TRUE(desktop.enabled(1));

    // A body that began inside a modal scope (a window event of the modal dialog) faulted inside
    // a message box's scope: the dialog's scope stays, and its own closing call ends it.
    glue.set_enabled(desktop, false);
    glue.set_enabled(desktop, false);
    glue.restore(desktop, 1);
    EXPECT_EQ(glue.depth(), 1u);
    EXPECT_FALSE(desktop.enabled(1));
    glue.set_enabled(desktop, true);
    EXPECT_TRUE(desktop.enabled(1));

    // A body that opened no scope: nothing changes.
    const std::size_t switches = desktop.switches.size();
    glue.restore(desktop, 0);
    glue.set_enabled(desktop, false);
    glue.restore(desktop, 1);
    EXPECT_EQ(glue.depth(), 1u);
    EXPECT_EQ(desktop.switches.size(), switches + 1);
    glue.set_enabled(desktop, true);
}

TEST(WindowGlue, AWindowClosedMeanwhileIsNotSwitchedOn) {
    fake_desktop desktop;
    desktop.windows[1] = {L"SketchUp", self, true};
    desktop.windows[2] = {L"SketchUp - Layers", self, true};
    host_window_switch glue;
    glue.set_enabled(desktop, false);
    desktop.windows.erase(1);
    desktop.windows[2] = {L"Editor", other, false};  // its handle now another program's window
    glue.set_enabled(desktop, true);
    EXPECT_FALSE(desktop.enabled(2));
    EXPECT_EQ(desktop.switches.size(), 2u);  // the two switched off, none on
}

TEST(WindowGlue, IdleHookCallRunsThePumpOnceForANonNegativeCode) {
    struct row {
        int code;
        int passes;
    };
    for (const row r : {row{-1, 0}, row{-100, 0}, row{0, 1}, row{3, 1}}) {
        int passes = 0;
        std::vector<std::tuple<int, std::uintptr_t, std::intptr_t>> next_calls;
        const std::intptr_t result = iface::foreground_idle_pass(
            r.code, 0xABCD, -17, [&] { ++passes; },
            [&](int c, std::uintptr_t w, std::intptr_t l) {
                next_calls.emplace_back(c, w, l);
                return std::intptr_t{99};
            });
        EXPECT_EQ(passes, r.passes) << r.code;
        ASSERT_EQ(next_calls.size(), 1u) << r.code;
        EXPECT_EQ(next_calls[0], std::make_tuple(r.code, std::uintptr_t{0xABCD}, std::intptr_t{-17}));
        EXPECT_EQ(result, 99);
    }
}

}  // namespace
