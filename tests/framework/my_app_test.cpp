// The embedded wxWidgets application's pump, on a real GTK display. Without DISPLAY the test
// starts a private Xvfb server for its process; without Xvfb it is skipped.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <wx/evtloop.h>
#include <wx/debug.h>
#include <wx/init.h>

#include "framework/host_interface.h"
#include "framework/my_app.h"
#include "support/private_display.h"

// Under the leak checker: what the system's GUI libraries keep for the life of the process once
// the toolkit is up is theirs, not ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libfontconfig.so\n"
           "leak:libX11.so\n"
           "leak:libatk-1.0.so\n"
           "leak:libatk-bridge-2.0.so\n";
}

namespace {

using carvex_test::abort_on_assert;
using carvex_test::private_display;

// What reached the handlers; the idle handler asks for more idle time `more_requests` times.
struct probe {
    int idle_events = 0;
    int more_requests = 0;
    std::vector<std::string> trace;
};

class Pump : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wxSetAssertHandler(abort_on_assert);
        if (!private_display::ensure())
            return;
        static char name[] = "pump-test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        s_ready = wxInitialize(argc, argv);
    }

    void SetUp() override {
        if (!s_ready)
            GTEST_SKIP() << "no display for wxWidgets";
        app().eventLoopExit();  // nothing left over from an earlier test
        app().Bind(wxEVT_IDLE, &Pump::on_idle, this);
    }

    void TearDown() override {
        if (s_ready)
            app().Unbind(wxEVT_IDLE, &Pump::on_idle, this);
    }

    static MyApp& app() { return wxGetApp(); }

    void on_idle(wxIdleEvent& event) {
        ++m_probe.idle_events;
        m_probe.trace.push_back("idle");
        if (m_probe.more_requests > 0) {
            --m_probe.more_requests;
            event.RequestMore();
        }
        event.Skip();
    }

    static bool s_ready;
    probe m_probe;
};

bool Pump::s_ready = false;

TEST_F(Pump, OnePassRunsIdleUntilNoMoreIsAskedThenTheQueue) {
    struct asked {
        int more;
        int idle_events;
    };
    for (const asked& c : {asked{0, 1}, asked{1, 2}, asked{3, 4}}) {
        m_probe = probe();
        m_probe.more_requests = c.more;
        app().CallAfter([this] { m_probe.trace.push_back("queued"); });
        app().eventLoopIteration();
        EXPECT_EQ(m_probe.idle_events, c.idle_events) << "more requested " << c.more;
        ASSERT_FALSE(m_probe.trace.empty());
        EXPECT_EQ(m_probe.trace.back(), "queued") << "queued events follow the idle processing";
    }
}

TEST_F(Pump, ACallQueuedByAHandlerRunsAfterTheHandlerNeverInsideIt) {
    std::vector<std::string> order;
    app().CallAfter([&] {
        order.push_back("handler begins");
        app().CallAfter([&] { order.push_back("queued call"); });
        order.push_back("handler ends");
    });
    EXPECT_TRUE(order.empty()) << "nothing runs before a pass";
    app().eventLoopIteration();
    app().eventLoopIteration();
    EXPECT_EQ(order, (std::vector<std::string>{"handler begins", "handler ends", "queued call"}));
}

TEST_F(Pump, TheActiveLoopIsRestoredAfterAPassAndAfterAFailure) {
    wxGUIEventLoop modal;  // stands for the loop of a modal dialog
    wxEventLoopBase::SetActive(&modal);
    wxEventLoopBase* seen_inside = &modal;
    app().CallAfter([&] { seen_inside = wxEventLoopBase::GetActive(); });
    app().eventLoopIteration();
    EXPECT_EQ(seen_inside, nullptr) << "no loop is active during the pass";
    EXPECT_EQ(wxEventLoopBase::GetActive(), &modal);

    app().CallAfter([] { throw std::runtime_error("handler failed"); });
    EXPECT_THROW(app().eventLoopIteration(), std::runtime_error);
    EXPECT_EQ(wxEventLoopBase::GetActive(), &modal);
    wxEventLoopBase::SetActive(nullptr);
}

TEST_F(Pump, TheFinalDrainRunsUntilARoundFindsTheQueueEmpty) {
    int depth = 0;
    std::function<void()> chain = [&] {
        if (++depth < 5)
            app().CallAfter(chain);
    };
    app().CallAfter(chain);
    app().eventLoopExit();
    EXPECT_EQ(depth, 5);
    EXPECT_FALSE(app().HasPendingEvents());

    app().eventLoopExit();  // nothing queued: returns after one round
    EXPECT_EQ(depth, 5);
}

// Handlers that never stop asking cannot hold the host's loop: a pass ends after a bounded
// number of idle rounds and queued calls, and later passes go on with the rest.
TEST_F(Pump, APassEndsWhenHandlersNeverStopAsking) {
    m_probe.more_requests = 1 << 30;  // always wants more idle time
    app().eventLoopIteration();
    EXPECT_EQ(m_probe.idle_events, MyApp::max_idle_rounds);
    app().eventLoopIteration();
    EXPECT_EQ(m_probe.idle_events, 2 * MyApp::max_idle_rounds) << "the next pass goes on";
    m_probe.more_requests = 0;

    int calls = 0;
    std::function<void()> again = [&] {
        ++calls;
        app().CallAfter(again);  // every call queues the next one
    };
    app().CallAfter(again);
    app().eventLoopIteration();
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, MyApp::max_queued_per_pass);
    const int after_one = calls;
    app().eventLoopIteration();
    EXPECT_GT(calls, after_one) << "the next pass goes on";
    EXPECT_TRUE(app().HasPendingEvents());

    // At quit the drain ends too, and says so, leaving the rest unprocessed.
    std::vector<std::string> reported;
    iface::set_failure_reporter([&](const std::string& entry, const std::string& what) {
        reported.push_back(entry + ": " + what);
    });
    const int before_drain = calls;
    app().eventLoopExit();
    iface::set_failure_reporter({});
    EXPECT_GT(calls, before_drain);
    EXPECT_LE(calls - before_drain, MyApp::max_drain_rounds * MyApp::max_queued_per_pass);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("still queued"), std::string::npos) << reported[0];

    // Stop the chain: the next drain finds it and ends with an empty queue.
    again = [&] { ++calls; };
    app().eventLoopExit();
    EXPECT_FALSE(app().HasPendingEvents());
}

TEST_F(Pump, AFailureOutsideThePumpIsReportedAndEventsGoOn) {
    std::vector<std::string> reported;
    iface::set_failure_reporter([&](const std::string& entry, const std::string& what) {
        reported.push_back(entry + ": " + what);
    });
    bool go_on = false;
    try {
        throw std::runtime_error("button handler failed");
    } catch (...) {
        go_on = app().OnExceptionInMainLoop();
    }
    iface::set_failure_reporter({});
    EXPECT_TRUE(go_on);
    EXPECT_EQ(reported, std::vector<std::string>{"window event: button handler failed"});
}

TEST_F(Pump, ATimerTickThatFailsIsReportedAndDoesNotLeaveTheHandler) {
    app().CallAfter([] { throw std::runtime_error("tick failed"); });
    wxTimer timer;
    wxTimerEvent tick(timer);
    EXPECT_NO_THROW(app().OnIdleTimer(tick));
    EXPECT_FALSE(app().HasPendingEvents());
}

}  // namespace
