// What the Windows build does after a failure inside an entry, driven through the platform seam:
// a test platform whose guard takes, as the Windows guard does, every C++ exception that escapes
// the body but a host's error (`ruby_error`), the product's failures played by a `fake_fault`, and
// "writes the dump" at that moment. The extension runs its real start-up in the host stand-in
// (the embedded interpreter) on a display of its own, and the host calls its module functions
// through Ruby. After the unwinding the undo operation the entry opened is aborted, a pre-save
// leaves the stored blob as it was, the user is asked once per process, and an agreed report is
// uploaded: thanked for and its dump removed once the server holds the dump; otherwise the user
// is told that nothing was sent and where the dump is, the log says why, and the dump stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <wx/defs.h>
#include <wx/event.h>

#include "carvex/extension.h"
#include "framework/crash_handler.h"
#include "framework/host_interface.h"
#include "framework/my_app.h"
#include "framework/platform.h"
#include "framework/sketchup_extension.h"
#include "framework/sketchup_extension_model.h"
#include "framework/ui_seams.h"
#include "ftp_test_server.h"
#include "support/embedded_ruby.h"
#include "support/test_server.h"
#include "windows/crash_report.h"
#include "support/private_display.h"

namespace {

namespace fs = std::filesystem;
using iface::crash_handler_t;

// Thrown where the product would fault.
struct fake_fault {};

// Where the product faults next ("" nowhere): "update" (inside its undo operation), "modified",
// "help", "pre_save" (after the blob was written), "quit", "create_model" (making the object of
// a model that has none yet).
std::string g_fault_at;
void fault_point(const char* name) {
    if (g_fault_at == name)
        throw fake_fault();
}

fs::path g_folder;            // the test process's own folder: home, extension folder, temp
std::string g_pending_dump;   // the dump written at the first fault, until the report takes it
std::string g_dump_bytes;     // what the dump holds
int g_dumps_written = 0;
int g_faults_taken = 0;           // by the guard
std::function<void()> g_at_fault;  // runs at the fault, before anything unwinds

// The Windows platform's guard and report, with the fault played by `fake_fault`.
class FaultingPlatform : public iface::platform_t {
public:
    std::string platform_word() const override { return "Win"; }
    std::filesystem::path library_folder() const override { return g_folder; }
    bool pump_by_timer() const override { return false; }
    bool writes_blobs_on_new_model() const override { return false; }

    bool run_guarded(const std::function<void()>& body) override {
        try {
            body();
            return true;
        } catch (const iface::ruby_error&) {
            throw;
        } catch (...) {
            ++g_faults_taken;
            if (g_at_fault)
                g_at_fault();
            if (!crash_handler_t::m_exception_raised.exchange(true)) {
                const fs::path dump = g_folder / "CarvexLiteSketchUp-0a1b-2c3d-4e5f-6a7b.dmp";
                std::ofstream(dump, std::ios::binary) << g_dump_bytes;
                g_pending_dump = dump.string();
                ++g_dumps_written;
            }
            return false;
        }
    }

    void after_fault() override { iface::run_crash_report(std::exchange(g_pending_dump, "")); }
};

class FaultModel : public SketchUpExtensionModel {
public:
    explicit FaultModel(SketchUpExtension* extension) : SketchUpExtensionModel(extension) {}

    // An update: one undo operation around the work.
    void on_element_added(VALUE, VALUE) override {
        iface::call(m_model, "start_operation", {iface::str_new("Boolean operation"), iface::host_true});
        fault_point("update");
        iface::call(m_model, "commit_operation");
    }
    void on_element_modified(VALUE, VALUE) override { fault_point("modified"); }
    void on_pre_save_model(VALUE) override { fault_point("pre_save"); }
    void get_file_data(std::vector<unsigned char>& data) override {
        data.insert(data.end(), m_data.begin(), m_data.end());
    }

    std::vector<unsigned char> m_data;
};

product_identity test_identity() {
    product_identity id;
    id.product_name = "Carvex";
    id.product_version = "Lite";
    id.module_name = "CarvexLite";
    id.dictionary_name = "Carvex";
    id.version = {1, 0, 2};
    id.log_page = "/log.php";
    id.help_page = "help.php";
    id.forums_page = "forums.php";
    id.crash_report_page = "/crash_report.php";
    return id;
}

class FaultExtension : public SketchUpExtension {
public:
    FaultExtension() : SketchUpExtension(test_identity()) {}
    SketchUpExtensionModel* create_model() override {
        fault_point("create_model");
        return new FaultModel(this);
    }
    void cleanup() override { fault_point("quit"); }
    void on_help() override { fault_point("help"); }
};

struct box {
    std::string message, caption;
    long style;
    bool dump_there;          // the dump file existed when the box was shown
    std::string operations;   // the model's open undo operations then
};

class CrashGuardFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (s_ready)
            return;
        wxSetAssertHandler(carvex_test::abort_on_assert);
        if (!carvex_test::private_display::ensure())
            return;
        g_folder = fs::temp_directory_path() / ("carvex-crash-flow-" + std::to_string(getpid()));
        fs::remove_all(g_folder);
        fs::create_directories(g_folder);
        // The documents folder of the start-up is this folder, not the user's.
        setenv("HOME", g_folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_folder / "config").c_str(), 1);
        if (!carvex_test::start_ruby_with_stand_in("crash_guard_flow_test"))
            return;
        iface::install_platform(std::unique_ptr<iface::platform_t>(new FaultingPlatform));
        // The extension object lives as long as the process, as in the host: it is not
        // destroyed among the static objects at exit, after the registry of its Ruby variables.
        // Held through a volatile pointer, which the compiler keeps, so that the leak checker sees
        // the object referred to.
        static boost::shared_ptr<SketchUpExtension>* volatile kept =
            new boost::shared_ptr<SketchUpExtension>(new FaultExtension);
        SketchUpExtension::set_instance(*kept);
        SketchUpExtension::instance()->init_instance();
        s_ready = SketchUpExtension::instance()->running();
    }

    static void TearDownTestSuite() {
        if (s_ready)
            SketchUpExtension::instance()->cleanup_models();
        if (!g_folder.empty())
            fs::remove_all(g_folder);
    }

    void SetUp() override {
        if (!s_ready)
            GTEST_SKIP() << "the extension did not start (no display or no interpreter)";
        rb("Host.new_model");
        crash_handler_t::m_exception_raised = false;
        g_fault_at.clear();
        g_at_fault = nullptr;
        g_dumps_written = 0;
        g_faults_taken = 0;
        g_dump_bytes = "MDMP and the rest of the dump";
        m_answer = wxCANCEL;
        m_boxes.clear();
        iface::set_message_box_hook([this](const std::string& message, const std::string& caption,
                                           long style) {
            m_boxes.push_back({message, caption, style, fs::exists(dumpPath()),
                               text("Sketchup.active_model.open_operations.inspect")});
            return m_answer;
        });
    }

    void TearDown() override { iface::set_message_box_hook(nullptr); }

    // Where the test platform writes the dump.
    static fs::path dumpPath() {
        return g_folder / "CarvexLiteSketchUp-0a1b-2c3d-4e5f-6a7b.dmp";
    }

    static VALUE rb(const std::string& code) { return iface::eval(code); }
    static std::string text(const std::string& code) { return iface::to_s(iface::eval(code)); }
    static FaultModel* perModel() {
        return dynamic_cast<FaultModel*>(SketchUpExtension::instance()->active_model());
    }
    static std::string storedBlob() {
        return text("d = Sketchup.active_model.attribute_dictionary('Carvex'); d ? d.to_a.inspect : 'none'");
    }

    static inline bool s_ready = false;
    int m_answer = wxCANCEL;
    std::vector<box> m_boxes;
};

TEST_F(CrashGuardFlow, FaultInAnUpdateAbortsItsOperationThenAsksOnceAndLaterFaultsAreSilent) {
    const std::string added = "CarvexLite.elementAdded(Sketchup.active_model.entities, nil)";
    // Control: without a fault the update commits its operation.
    EXPECT_EQ(rb(added), iface::host_true);
    EXPECT_EQ(text("Sketchup.active_model.operations.last.inspect"),
              "[\"Boolean operation\", :commit]");

    g_fault_at = "update";
    EXPECT_EQ(rb(added), iface::host_false);
    EXPECT_EQ(text("Sketchup.active_model.operations.last.inspect"),
              "[\"Boolean operation\", :abort]");
    EXPECT_EQ(text("Sketchup.active_model.open_operations.inspect"), "[]");
    EXPECT_TRUE(iface::open_operations().empty());
    EXPECT_TRUE(crash_handler_t::m_exception_raised);

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].message,
              "Please send us this report to help fix the problem and improve this software.");
    EXPECT_EQ(m_boxes[0].caption, "CarvexLite has stopped working");
    EXPECT_EQ(m_boxes[0].style, wxOK | wxCANCEL | wxCENTRE);
    // Asked after the unwinding, with the host's operation already aborted, and with the dump
    // there; after Cancel the dump is gone.
    EXPECT_EQ(m_boxes[0].operations, "[]");
    EXPECT_TRUE(m_boxes[0].dump_there);
    EXPECT_FALSE(fs::exists(dumpPath()));

    // Later faults: each entry answers its fallback, nothing is asked, no dump is written.
    struct later {
        const char* fault;
        const char* call;
        VALUE fallback;
    };
    const later faults[] = {
        {"update", "CarvexLite.elementAdded(Sketchup.active_model.entities, nil)", iface::host_false},
        {"modified", "CarvexLite.elementModified(Sketchup.active_model.entities, nil)", iface::host_false},
        {"help", "CarvexLite.help", iface::host_false},
    };
    for (const later& f : faults) {
        SCOPED_TRACE(f.call);
        g_fault_at = f.fault;
        EXPECT_EQ(rb(f.call), f.fallback);
    }
    EXPECT_EQ(text("Sketchup.active_model.open_operations.inspect"), "[]");
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(g_dumps_written, 1);
    // After a fault the timer does nothing; other entries run as before.
    g_fault_at.clear();
    EXPECT_EQ(rb("CarvexLite.onTimer"), iface::host_false);
    EXPECT_EQ(rb("CarvexLite.help"), iface::host_true);
}

TEST_F(CrashGuardFlow, FaultInTheProductsRunOrPickedIsTakenByTheGuard) {
    // The product's own module functions, defined as its start-up defines them.
    const VALUE module = rb("CarvexLite");
    iface::define_module_function(module, "run", &carvexsketchup::Extension::run);
    iface::define_module_function(module, "picked", &carvexsketchup::Extension::picked);
    for (const char* call : {"CarvexLite.run", "CarvexLite.picked(nil)"}) {
        SCOPED_TRACE(call);
        rb("Host.new_model");  // no object yet: the entry makes it, and faults there
        const int taken = g_faults_taken;
        g_fault_at = "create_model";
        EXPECT_EQ(rb(call), iface::host_false);
        EXPECT_EQ(g_faults_taken, taken + 1);
    }
    // Reported as any entry's fault: the question once, for the first.
    EXPECT_TRUE(crash_handler_t::m_exception_raised);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "CarvexLite has stopped working");
}

// The extension's log, wherever the start-up made it under the test's folder.
std::string extensionLog() {
    for (const auto& entry : fs::recursive_directory_iterator(g_folder))
        if (entry.path().filename() == "CarvexLite.log") {
            std::ifstream in(entry.path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return std::string();
}

// An agreed report: thanked for only when the server holds the dump; for every other end of the
// upload the user reads that nothing was sent and where the dump is, the log says why, the dump
// stays, and the report page hears of the crash without a file named.
TEST_F(CrashGuardFlow, AgreedReportThanksOnlyForADumpTheServerHolds) {
    const std::string name = "CarvexLiteSketchUp-0a1b-2c3d-4e5f-6a7b.dmp";
    const fs::path ftp_root = g_folder / "ftp";
    fs::create_directories(ftp_root);
    carvex_test::test_ftp_server ftp(ftp_root.string(), "carvex", "pw-5d1c");
    crash_handler_t::m_upload_user = "carvex";
    crash_handler_t::m_upload_password = "pw-5d1c";
    struct route {
        const char* what;
        std::string upload_host;
        std::string dump;
        const char* why;  // in the log; empty: sent
    };
    const route routes[] = {
        {"upload stored", ftp.host(), "MDMP and the rest of the dump", ""},
        {"upload port closed", "127.0.0.1:" + std::to_string(carvex_test::unused_local_port()),
         "MDMP and the rest of the dump", "cannot connect to the upload host: "},
        {"no upload host (services file unreadable)", "", "MDMP and the rest of the dump",
         "no upload host is configured"},
        {"empty dump", ftp.host(), "", "the dump is empty"},
    };
    for (const route& r : routes) {
        SCOPED_TRACE(r.what);
        crash_handler_t::m_exception_raised = false;
        m_boxes.clear();
        fs::remove_all(ftp_root / "CarvexLiteSketchUp");
        fs::remove(dumpPath());
        carvex_test::test_http_server http;
        crash_handler_t::m_upload_domain = r.upload_host;
        crash_handler_t::m_report_webhook_domain = http.host();
        g_dump_bytes = r.dump;
        m_answer = wxOK;

        g_fault_at = "modified";
        EXPECT_EQ(rb("CarvexLite.elementModified(Sketchup.active_model.entities, nil)"),
                  iface::host_false);

        ASSERT_EQ(m_boxes.size(), 2u);
        EXPECT_EQ(m_boxes[0].caption, "CarvexLite has stopped working");
        EXPECT_TRUE(m_boxes[0].dump_there);
        EXPECT_EQ(m_boxes[1].style, wxOK | wxCENTRE);
        const auto records = http.wait_for_records(1);
        ASSERT_EQ(records.size(), 1u);
        const fs::path stored = ftp_root / "CarvexLiteSketchUp" / name;
        if (*r.why == '\0') {
            EXPECT_EQ(m_boxes[1].message, "Report sent, thanks for helping!");
            EXPECT_EQ(m_boxes[1].caption, "Thanks!");
            EXPECT_FALSE(fs::exists(dumpPath()));
            EXPECT_TRUE(fs::exists(stored));
            EXPECT_EQ(records[0].rfind("GET /crash_report.php?df=" + name +
                                           "&pn=Carvex&pv=Lite&ha=SketchUp&mid=", 0),
                      0u)
                << records[0];
            continue;
        }
        EXPECT_EQ(m_boxes[1].message, "Sorry, the report could not be sent. It was kept in this "
                                      "file:\n" + dumpPath().string());
        EXPECT_EQ(m_boxes[1].caption, "Report not sent");
        ASSERT_TRUE(fs::exists(dumpPath())) << "the dump that was not sent is gone";
        EXPECT_EQ(fs::file_size(dumpPath()), r.dump.size());
        EXPECT_FALSE(fs::exists(stored));
        EXPECT_EQ(records[0].rfind("GET /crash_report.php?df=&pn=Carvex&pv=Lite&ha=SketchUp&mid=",
                                   0),
                  0u)
            << records[0];
        const std::string log = extensionLog();
        const std::string line = std::string("crash report failed: not sent: ") + r.why;
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_NE(log.find("; the dump is kept in " + dumpPath().string()), std::string::npos)
            << log;
        EXPECT_EQ(log.find("pw-5d1c"), std::string::npos) << "the password reached the log";
    }
    fs::remove(dumpPath());
}

TEST_F(CrashGuardFlow, FaultInPreSaveLeavesTheStoredBlobAsItWas) {
    const std::string save = "CarvexLite.preSaveModel(Sketchup.active_model)";
    perModel()->m_data.assign(3000, 'a');
    EXPECT_EQ(rb(save), iface::host_true);
    const std::string before = storedBlob();
    ASSERT_NE(before, "none");

    // The new blob is written, then the product faults.
    std::string at_fault;
    g_at_fault = [&] { at_fault = storedBlob(); };
    perModel()->m_data.assign(5000, 'b');
    g_fault_at = "pre_save";
    EXPECT_EQ(rb(save), iface::host_false);
    EXPECT_NE(at_fault, before) << "control: the fault came after the new blob was written";
    EXPECT_EQ(storedBlob(), before);
    EXPECT_EQ(m_boxes.size(), 1u);

    // A model that had no blob has none after the fault.
    rb("Host.new_model");
    g_fault_at = "pre_save";
    EXPECT_EQ(rb(save), iface::host_false);
    EXPECT_EQ(storedBlob(), "none");
}

TEST_F(CrashGuardFlow, RubyErrorHalfwayThroughTheBlobLeavesItAsItWasWithoutAReport) {
    const std::string save = "CarvexLite.preSaveModel(Sketchup.active_model)";
    perModel()->m_data.assign(3000, 'a');
    EXPECT_EQ(rb(save), iface::host_true);
    const std::string before = storedBlob();

    // The host refuses the third entry of the new blob.
    rb(R"RUBY(
      $carvex_refuse_store = 0
      Sketchup::AttributeDictionary.prepend(Module.new do
        def []=(key, value)
          if $carvex_refuse_store && name == 'Carvex' && ($carvex_refuse_store += 1) == 3
            raise IOError, 'the host refused to store'
          end
          super
        end
      end)
    )RUBY");
    perModel()->m_data.assign(5000, 'b');
    EXPECT_EQ(text("begin; " + save + "; 'no error'; rescue IOError => e; e.message; end"),
              "the host refused to store");
    rb("$carvex_refuse_store = nil");
    EXPECT_EQ(storedBlob(), before);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(crash_handler_t::m_exception_raised);
}

TEST_F(CrashGuardFlow, FaultInAWindowEventHandlerIsReportedAndEventsGoOn) {
    if (!dynamic_cast<MyApp*>(wxTheApp))
        GTEST_SKIP() << "another test of this process made the application object";
    const VALUE model = rb("Sketchup.active_model");
    wxEvtHandler window;
    window.Bind(wxEVT_BUTTON, [model](wxCommandEvent&) {
        iface::call(model, "start_operation", {iface::str_new("Boolean operation"), iface::host_true});
        throw fake_fault();
    });
    bool next_ran = false;
    window.Bind(wxEVT_MENU, [&](wxCommandEvent&) { next_ran = true; });

    wxCommandEvent click(wxEVT_BUTTON);
    EXPECT_NO_THROW(window.ProcessEvent(click));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].operations, "[]");
    EXPECT_EQ(text("Sketchup.active_model.operations.last.inspect"),
              "[\"Boolean operation\", :abort]");
    wxCommandEvent menu(wxEVT_MENU);
    window.ProcessEvent(menu);
    EXPECT_TRUE(next_ran);
}

// Last: "quit" shuts the extension down.
TEST_F(CrashGuardFlow, FaultInQuitAnswersTrueAfterTheReport) {
    g_fault_at = "quit";
    EXPECT_EQ(rb("CarvexLite.quit"), iface::host_true);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_FALSE(fs::exists(dumpPath()));
}

}  // namespace
