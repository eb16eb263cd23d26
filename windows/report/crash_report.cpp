// The crash report after the unwinding: question, upload with its progress dialog, thanks.
#include "windows/crash_report.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include <wx/msgdlg.h>

#include "framework/crash_handler.h"
#include "framework/host_interface.h"
#include "framework/ui_seams.h"
#include "windows/crash_upload.h"

namespace iface {

const char* const crash_report_question =
    "Please send us this report to help fix the problem and improve this software.";
const char* const crash_report_thanks = "Report sent, thanks for helping!";
const char* const crash_report_thanks_caption = "Thanks!";

std::string crash_report_caption() {
    return crash_handler_t::m_product_name + crash_handler_t::m_product_version + " " +
           "has stopped working";
}

namespace {

void send_dump(const std::filesystem::path& dump) {
    ProgressDlg* dialog = new ProgressDlg("Please wait", "Processing...", 100);
    dialog->setProgress(0);
    boost::thread worker = start_crash_upload(dialog, dump.filename().u8string(), dump.u8string());
    dialog->ShowModal();
    worker.join();
    show_message_box(crash_report_thanks, crash_report_thanks_caption, wxOK | wxCENTRE);
    dialog->Destroy();
}

}  // namespace

void run_crash_report(const std::string& dump_path) {
    if (dump_path.empty())
        return;
    const std::filesystem::path dump = std::filesystem::u8path(dump_path);
    try {
        if (show_message_box(crash_report_question, crash_report_caption(),
                             wxOK | wxCANCEL | wxCENTRE) == wxOK)
            send_dump(dump);
    } catch (const std::exception& e) {
        report_failure("crash report", e.what());
    } catch (...) {
        report_failure("crash report", "unknown exception");
    }
    // A memory image of the host process is kept no longer than the report needs it.
    std::error_code ignored;
    std::filesystem::remove(dump, ignored);
}

}  // namespace iface
