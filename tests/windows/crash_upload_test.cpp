// The crash report's upload against real servers on 127.0.0.1: an FTP server (pyftpdlib) for the
// dump and the HTTP test server for the report request, with the progress dialog shown modally on
// a real GTK display while the worker thread runs. Without DISPLAY the test starts a private Xvfb.
#include "framework/http_client.h"  // before any Boost.Asio header

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/debug.h>
#include <wx/gauge.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "framework/crash_handler.h"
#include "framework/machine_id.h"
#include "support/test_server.h"
#include "ftp_test_server.h"
#include "windows/crash_upload.h"
#include "support/private_display.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using carvex_test::abort_on_assert;
using carvex_test::private_display;
using carvex_test::test_ftp_server;

// Every log line wxWidgets writes, its traces included.
class recording_log : public wxLog {
public:
    std::string m_text;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override {
        m_text += msg.utf8_str();
        m_text += '\n';
    }
};

// ---------------------------------------------------------------- fixture

// The dialog with every progress value it was given, in order.
class recording_dialog : public iface::ProgressDlg {
public:
    recording_dialog() : ProgressDlg("Please wait", "Processing...", 100) {}
    // The value is recorded before the dialog handles it, so repeats and their order stay visible
    // in m_values, while the gauge shows only the latest value.
    void setProgress(int value) override {
        m_values.push_back(value);
        ProgressDlg::setProgress(value);
    }
    std::vector<int> m_values;
};

// SetUp gives this account to the crash handler and the tests give it to the FTP server, so both
// sides must keep using the same pair or the login fails.
const char* const kUser = "carvex-upload";
const char* const kPassword = "pw-7f3e91c2";

// The crash handler's settings and the upload limits are static state shared by the whole process.
// SetUp sets them anew before a test runs, so a test may overwrite them without restoring them.
// wxWidgets is started once for the suite.
class CrashUpload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wxSetAssertHandler(abort_on_assert);
        // Returning here leaves s_ready false, which makes SetUp skip the tests instead of letting
        // them fail for lack of a display.
        if (!private_display::ensure()) return;
        // wxWidgets takes a writable argv and keeps the pointers, so the name and the array are
        // static and outlive this function.
        static char name[] = "crash-upload-test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        // The instance must be set before wxInitialize, which creates a console application when
        // it finds none.
        wxApp::SetInstance(new wxApp);  // a GUI application: the dialog needs the toolkit
        s_ready = wxInitialize(argc, argv);
        // The screenshot test saves a PNG, and wxImage writes a format only after its handler is
        // added. wxImage then owns the handler.
        if (s_ready) wxImage::AddHandler(new wxPNGHandler);
    }

    void SetUp() override {
        // The skip returns from SetUp at once, so m_root stays empty and no folders are created.
        if (!s_ready) GTEST_SKIP() << "no display for wxWidgets";
        // The process id and the test name keep test processes that run at the same time in
        // separate folders.
        m_root = fs::temp_directory_path() /
                 ("carvex-crash-upload-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by an aborted run may have this very
        // name. It is cleared before use.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "ftp");
        fs::create_directories(m_root / "local");
        // The object is dropped at once; what counts is the static settings its constructor fills.
        // Running it for each test also undoes changes such as the product version set by an
        // earlier one. Tests that need a server replace the hosts once its port is known.
        iface::crash_handler_t("Carvex", "Lite", "SketchUp", "127.0.0.1:1", kUser, kPassword,
                               "127.0.0.1:1", "/crash_report.php");
        iface::set_crash_upload_limits(iface::crash_upload_limits());
    }

    void TearDown() override {
        iface::set_crash_upload_limits(iface::crash_upload_limits());
        // TearDown runs even after SetUp has skipped, and m_root is empty then.
        if (!m_root.empty()) fs::remove_all(m_root);
    }

    // Writes a dump file into the local folder; nothing is written for `bytes` == nullptr.
    std::string local_dump(const std::string& name, const std::string* bytes) {
        const fs::path path = m_root / "local" / name;
        // Binary mode keeps line ends as they are. The temporary stream closes at the end of the
        // statement, so the file is complete before a worker opens it. An empty string still
        // creates a file, of zero bytes, which is how the empty dump differs from the missing one.
        if (bytes) std::ofstream(path, std::ios::binary) << *bytes;
        return path.string();
    }

    // The whole run as the crash report does it: dialog at 0, worker, modal loop, join; the
    // progress values, and in `outcome` what became of the dump.
    std::vector<int> run_upload(const std::string& name, const std::string& path, int* result,
                                iface::crash_upload_outcome* outcome = nullptr) {
        recording_dialog dialog;
        // This happens before the worker starts, so 0 is sure to be the first recorded value.
        dialog.setProgress(0);
        // The worker fills this object while the dialog is up. It must outlive the worker, and it
        // is read only after the join.
        iface::crash_upload_outcome ended;
        boost::thread worker = iface::start_crash_upload(&dialog, name, path, ended);
        // A watchdog: a dialog that stayed open would hang the test.
        bool fired = false;
        // The timer fires on the main thread, from inside the modal loop, so the handler may end
        // the dialog directly and the flag needs no lock.
        wxTimer watchdog;
        watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            fired = true;
            dialog.EndModal(wxID_CANCEL);
        });
        watchdog.StartOnce(30000);
        *result = dialog.ShowModal();
        watchdog.Stop();
        // A worker that has not ended still reports to the dialog: the test cannot go on.
        if (fired) {
            ADD_FAILURE() << "the dialog did not close by itself";
            // abort does not flush stdio buffers, so without this the failure message could be
            // lost.
            std::fflush(stdout);
            std::abort();
        }
        // The dialog may close while the worker is still finishing. The join keeps the dialog and
        // the outcome alive until it is done and makes its writes visible here.
        worker.join();
        if (outcome) *outcome = ended;
        return dialog.m_values;
    }

    static std::string read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The query of a recorded request line "GET <target> HTTP/1.0", decoded, key by key in order.
    static std::vector<std::pair<std::string, std::string>> query_of(const std::string& record) {
        // Skips the four characters of "GET " and stops at the last " HTTP/". In "GET /p?df=&pn=x
        // HTTP/1.0" that text starts at 15, so the target is the 11 characters from 4.
        const std::string target = record.substr(4, record.rfind(" HTTP/") - 4);
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string query = target.substr(target.find('?') + 1);
        std::size_t start = 0;
        // The comparison includes the end so that an empty last item still counts: "a=1&" gives
        // two items. After the last item start is one past the size, which ends the loop.
        while (start <= query.size()) {
            const std::size_t amp = std::min(query.find('&', start), query.size());
            const std::string item = query.substr(start, amp - start);
            const std::size_t eq = item.find('=');
            // The item is split at its first '=' before the value is decoded, so an escaped '&' or
            // '=' inside a value cannot split it. "ha=Sketch%3DUp%3F" gives the key "ha" and the
            // value "Sketch=Up?".
            pairs.emplace_back(item.substr(0, eq), carvex_test::percent_decode(item.substr(eq + 1)));
            start = amp + 1;
        }
        return pairs;
    }

    static inline bool s_ready = false;
    fs::path m_root;
};

// ---------------------------------------------------------------- tests

TEST_F(CrashUpload, DumpArrivesWholeAndIsReportedWithThePartsSteps) {
    // 20,000 bytes with line ends and NUL bytes: chunks of 8192, 8192 and 3616.
    std::string bytes;
    for (int i = 0; bytes.size() < 20000; ++i) {
        // The explicit length of 9 keeps the bytes after the NUL. With the counter byte a pass
        // adds 10 bytes, so 2000 passes give exactly 20,000, and the counter runs through all 256
        // byte values several times.
        bytes += std::string("MDMP\r\n\0\x01\xff", 9);
        bytes += static_cast<char>(i & 0xff);
    }
    bytes.resize(20000);
    const std::string name = "CarvexLiteSketchUp-0a1b-2c3d-4e5f-6a7b.dmp";
    const std::string path = local_dump(name, &bytes);

    test_ftp_server ftp((m_root / "ftp").string(), kUser, kPassword);
    carvex_test::test_http_server http;
    iface::crash_handler_t::m_upload_domain = ftp.host();
    iface::crash_handler_t::m_report_webhook_domain = http.host();

    // The upload folder exists already: creating it fails, which is no failure of the upload,
    // and wxWidgets logs the failed command, which shows that the log below sees the worker's.
    fs::create_directories(m_root / "ftp" / "CarvexLiteSketchUp");
    recording_log* log = new recording_log;
    wxLog* previous = wxLog::SetActiveTarget(log);
    // wxWidgets drops trace messages whose mask is not enabled, and the FTP commands are logged as
    // traces under this one.
    wxLog::AddTraceMask("ftp");
    wxLog::SetLogLevel(wxLOG_Max);

    int result = 0;
    iface::crash_upload_outcome outcome;
    const std::vector<int> steps = run_upload(name, path, &result, &outcome);

    // wxLog holds back messages from other threads until the main thread flushes them. This must
    // run while the recording log is still the active target, or the worker's lines would go
    // elsewhere.
    wxLog::FlushActive();
    wxLog::RemoveTraceMask("ftp");
    // The log is taken out before the first ASSERT, whose early return would otherwise leave it
    // installed for later tests.
    wxLog::SetActiveTarget(previous);
    const std::string logged = log->m_text;
    delete log;

    EXPECT_EQ(result, wxID_OK);
    // The steps from 50 to 90 follow the bytes sent: 8192 of 20,000 is 40.96 percent of 40, giving
    // 66, then 16,384 gives 82 and 20,000 gives 90. The second 90 is the fixed step after the
    // transfer, which also appears when no chunk is sent.
    EXPECT_EQ(steps, (std::vector<int>{0, 10, 20, 30, 40, 45, 50, 66, 82, 90, 90, 95, 100}));
    const fs::path uploaded = m_root / "ftp" / "CarvexLiteSketchUp" / name;
    ASSERT_TRUE(fs::exists(uploaded));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 20,000-byte strings.
    EXPECT_TRUE(read_file(uploaded) == bytes) << "the uploaded file differs from the dump";
    EXPECT_TRUE(outcome.stored);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.page_failure, "");

    const auto records = http.wait_for_records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "GET /crash_report.php?df=" + name +
                              "&pn=Carvex&pv=Lite&ha=SketchUp&mid=" +
                              iface::machine_identifier("Carvex") + " HTTP/1.0");

    EXPECT_NE(logged.find("MKD CarvexLiteSketchUp"), std::string::npos)
        << "control: the worker's log lines reach the log";
    EXPECT_EQ(logged.find(kPassword), std::string::npos) << "the password reached the log";
}

// The page is told of every crash, but its request names a dump only when the server holds it:
// with no connection, or no upload host configured (an unreadable services file), it names none,
// and the outcome says why nothing was stored.
TEST_F(CrashUpload, DumpNotStoredIsNamedToNoOneAndTheOutcomeSaysWhy) {
    const std::string dump = "dump";
    const std::string name = "CarvexLiteSketchUp-0a1b-2c3d-4e5f-6a7b.dmp";
    const std::string path = local_dump(name, &dump);
    struct route {
        const char* what;
        std::string upload_domain;
        // Only the beginning of the expected text, because the system's own error message may
        // follow it.
        const char* failure;
    };
    const route routes[] = {
        {"closed port", "127.0.0.1:" + std::to_string(carvex_test::unused_local_port()),
         "cannot connect to the upload host: "},
        {"no upload host", "", "no upload host is configured"},
    };
    for (const route& r : routes) {
        SCOPED_TRACE(r.what);
        carvex_test::test_http_server http;
        iface::crash_handler_t::m_upload_domain = r.upload_domain;
        iface::crash_handler_t::m_report_webhook_domain = http.host();
        // A raw '#' would start a fragment and cut off the rest of the query, so these values show
        // whether the escaping works.
        iface::crash_handler_t::m_product_version = "Lite 2#beta";
        iface::crash_handler_t::m_host_app = "Sketch=Up?";

        int result = 0;
        iface::crash_upload_outcome outcome;
        // The run ends after 30, where the connection would be made, and jumps to 100 once the
        // page has been told.
        EXPECT_EQ(run_upload(name, path, &result, &outcome), (std::vector<int>{0, 10, 20, 30, 100}));
        EXPECT_EQ(result, wxID_OK);
        EXPECT_FALSE(outcome.stored);
        EXPECT_EQ(outcome.failure.rfind(r.failure, 0), 0u) << outcome.failure;
        EXPECT_EQ(outcome.page_failure, "");

        const auto records = http.wait_for_records(1);
        ASSERT_EQ(records.size(), 1u);
        // The raw text is checked as well, because query_of decodes the values and so hides how
        // they were escaped.
        EXPECT_NE(records[0].find("Lite%202%23beta"), std::string::npos) << records[0];
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"df", ""}, {"pn", "Carvex"}, {"pv", "Lite 2#beta"}, {"ha", "Sketch=Up?"},
            {"mid", iface::machine_identifier("Carvex")}};
        // Comparing the whole list also fixes the order and number of the keys, and shows that df
        // is sent with an empty value rather than left out.
        EXPECT_EQ(query_of(records[0]), expected);
    }
    EXPECT_TRUE(fs::exists(path)) << "the upload removed the local dump";
}

TEST_F(CrashUpload, ReportRequestEncodesEachValueOnItsOwn) {
    iface::crash_handler_t::m_product_version = "Lite 2#beta";
    // The '&' in the file name and the '=' in the machine id become %26 and %3D. Left as they are,
    // the '&' would end df early and start another parameter.
    EXPECT_EQ(iface::crash_report_request("CarvexLite & Co-1.dmp", "m=1"),
              "/crash_report.php?df=CarvexLite%20%26%20Co-1.dmp&pn=Carvex&pv=Lite%202%23beta"
              "&ha=SketchUp&mid=m%3D1");
}

TEST_F(CrashUpload, HostileServerEndsTheUploadWithinItsBoundsAndTheReportIsStillSent) {
    using std::chrono::seconds;
    // Each case is given one bound that can end it; the others are longer than the watchdog.
    const iface::crash_upload_limits defaults;
    // Ten minutes is far beyond the 30 seconds of the watchdog in run_upload, so a byte bound that
    // failed to work shows up as an abort and is not covered up by the time bound.
    const auto never = std::chrono::minutes(10);
    struct hostile_case {
        const char* mode;
        iface::crash_upload_limits limits;
        std::size_t dump_bytes;
        // Tells whether the server lets the session get as far as sending the dump, which decides
        // the progress values to expect.
        bool transfer_starts;
    };
    const hostile_case cases[] = {
        {"endless-line", {1024, defaults.reply_bytes, never}, 20000, false},
        {"endless-reply", {defaults.reply_line_bytes, 65536, never}, 20000, false},
        {"silent-banner", {defaults.reply_line_bytes, defaults.reply_bytes, seconds(1)}, 20000,
         false},
        // More than the connection's buffers hold: the worker is stopped inside a write.
        {"stall", {defaults.reply_line_bytes, defaults.reply_bytes, seconds(1)}, 16 << 20, true},
        {"trickle", {defaults.reply_line_bytes, defaults.reply_bytes, seconds(1)}, 20000, true},
    };
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string name = std::string("CarvexLiteSketchUp-") + c.mode + ".dmp";
        const std::string bytes(c.dump_bytes, 'd');
        const std::string path = local_dump(name, &bytes);
        // New servers for each case keep the recorded requests apart, so the first record is sure
        // to belong to this case.
        test_ftp_server ftp((m_root / "ftp").string(), kUser, kPassword, c.mode);
        carvex_test::test_http_server http;
        iface::crash_handler_t::m_upload_domain = ftp.host();
        iface::crash_handler_t::m_report_webhook_domain = http.host();
        // The limits are set before the worker starts, so they apply to its whole run.
        iface::set_crash_upload_limits(c.limits);

        int result = 0;
        iface::crash_upload_outcome outcome;
        const std::vector<int> steps = run_upload(name, path, &result, &outcome);
        EXPECT_EQ(result, wxID_OK);
        EXPECT_FALSE(outcome.stored);
        EXPECT_NE(outcome.failure, "");
        if (c.transfer_starts) {
            // Seven fixed steps and the final 100 make at least eight values, and the range taken
            // below needs the first seven to exist. The number of chunk steps in between depends
            // on how much the connection accepted.
            ASSERT_GE(steps.size(), 8u);
            EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 7),
                      (std::vector<int>{0, 10, 20, 30, 40, 45, 50}));
            EXPECT_EQ(std::count(steps.begin(), steps.end(), 95), 0)
                << "the FTP session ended as if nothing had happened";
            EXPECT_EQ(steps.back(), 100);
        } else {
            EXPECT_EQ(steps, (std::vector<int>{0, 10, 20, 30, 100}));
        }
        const auto records = http.wait_for_records(1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].rfind("GET /crash_report.php?df=&", 0), 0u) << records[0];
    }
}

// A crash whose dump could not be written is still reported: the page learns of the crash, no
// empty file stands for the dump on the server, and the request names no file.
TEST_F(CrashUpload, MissingOrEmptyDumpIsNotStoredButTheCrashIsReported) {
    const std::string empty;
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "empty dump" : "missing dump");
        const std::string name = exists ? "empty.dmp" : "missing.dmp";
        const std::string path = local_dump(name, exists ? &empty : nullptr);
        test_ftp_server ftp((m_root / "ftp").string(), kUser, kPassword);
        carvex_test::test_http_server http;
        iface::crash_handler_t::m_upload_domain = ftp.host();
        iface::crash_handler_t::m_report_webhook_domain = http.host();

        int result = 0;
        iface::crash_upload_outcome outcome;
        // The session runs to its normal end with no chunk to send, so 50 is followed directly by
        // the fixed 90.
        EXPECT_EQ(run_upload(name, path, &result, &outcome),
                  (std::vector<int>{0, 10, 20, 30, 40, 45, 50, 90, 95, 100}));
        EXPECT_EQ(result, wxID_OK);
        EXPECT_FALSE(fs::exists(m_root / "ftp" / "CarvexLiteSketchUp" / name));
        EXPECT_FALSE(outcome.stored);
        EXPECT_EQ(outcome.failure, exists ? "the dump is empty"
                                          : "the dump cannot be opened: " +
                                                std::generic_category().message(ENOENT));
        const auto records = http.wait_for_records(1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].rfind("GET /crash_report.php?df=&", 0), 0u) << records[0];
    }
}

TEST_F(CrashUpload, WorkerThatEndsBeforeTheModalLoopStillClosesTheDialog) {
    for (const bool events_run_first : {false, true}) {
        SCOPED_TRACE(events_run_first ? "queued calls ran before the loop" : "calls still queued");
        // Both hosts are closed ports, so the worker fails quickly at the connection and again at
        // the report, and the dialog must close all the same.
        iface::crash_handler_t::m_upload_domain =
            "127.0.0.1:" + std::to_string(carvex_test::unused_local_port());
        iface::crash_handler_t::m_report_webhook_domain =
            "127.0.0.1:" + std::to_string(carvex_test::unused_local_port());
        const std::string dump = "d";
        const std::string path = local_dump("early.dmp", &dump);
        recording_dialog dialog;
        iface::crash_upload_outcome outcome;
        boost::thread worker = iface::start_crash_upload(&dialog, "early.dmp", path, outcome);
        // Joining before any event loop runs works only because the worker queues its calls to the
        // dialog. If it waited for the main thread to carry them out, this would deadlock.
        worker.join();
        // Delivers the queued calls while the dialog is not yet modal, so the request to close
        // arrives before there is a modal loop to end and has to take effect when ShowModal is
        // called.
        if (events_run_first) wxTheApp->ProcessPendingEvents();
        bool fired = false;
        wxTimer watchdog;
        watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            fired = true;
            dialog.EndModal(wxID_CANCEL);
        });
        watchdog.StartOnce(20000);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        watchdog.Stop();
        EXPECT_FALSE(fired);
        // The list starts at 10 because this test does not set the initial 0 that run_upload sets.
        EXPECT_EQ(dialog.m_values, (std::vector<int>{10, 20, 30, 100}));
        EXPECT_EQ(dialog.m_gauge->GetValue(), 100);
    }
}

TEST_F(CrashUpload, DialogLayoutAndScreenshot) {
    iface::ProgressDlg dialog("Please wait", "Processing...", 100);
    EXPECT_EQ(dialog.GetTitle(), "Please wait");
    EXPECT_EQ(dialog.m_text->GetLabel(), "Processing...");
    EXPECT_EQ(dialog.m_gauge->GetRange(), 100);
    EXPECT_EQ(dialog.m_range, 100);
    EXPECT_EQ(dialog.m_gauge->GetSize().GetWidth(), 300);
    EXPECT_TRUE(dialog.HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(dialog.GetName(), "dialog");
    EXPECT_EQ(dialog.m_gauge->GetName(), "gauge");
    EXPECT_EQ(dialog.m_text->GetName(), "staticText");

    dialog.Show();
    dialog.setProgress(66);
    EXPECT_EQ(dialog.m_gauge->GetValue(), 66);
    // Ten rounds of event handling with 20 ms pauses give the window about 200 ms to be mapped and
    // painted before the screen is copied.
    for (int i = 0; i < 10; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
    const wxRect rect = dialog.GetScreenRect();
    ASSERT_GT(rect.width, 300);
    wxBitmap bitmap(rect.width, rect.height, 24);
    wxMemoryDC memory(bitmap);
    wxScreenDC screen;
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    // The bitmap must be released from the memory DC before it is saved.
    memory.SelectObject(wxNullBitmap);
    EXPECT_TRUE(bitmap.SaveFile("crash_upload_progress.png", wxBITMAP_TYPE_PNG));
    dialog.Hide();
}

// A plain TEST without the fixture, so it also runs where there is no display. The second case
// shows that an existing escape is kept: "%20" does not become "%2520".
TEST(EscapeReportUrl, EscapesWhatAUriMayNotHoldAndKeepsTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"/crash_report.php?df=a b", "/crash_report.php?df=a%20b"},
        {"/crash_report.php?df=a%20b&pn=x", "/crash_report.php?df=a%20b&pn=x"},
        {"/p?df=\xC3\xA9", "/p?df=%c3%a9"},  // as wxWidgets writes escapes
        {"/p?df=a:b@c/d?e=f", "/p?df=a:b@c/d?e=f"},
    };
    for (const auto& c : cases) EXPECT_EQ(iface::escape_report_url(c.first), c.second) << c.first;
}

}  // namespace
