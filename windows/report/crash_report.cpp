// The crash report after the unwinding: question, upload with its progress dialog, and then the
// thanks, or the news that the report could not be sent.
#include "windows/crash_report.h"

#include <exception>

#include <wx/msgdlg.h>

#include "framework/crash_handler.h"
#include "framework/file_paths.h"
#include "framework/host_interface.h"
#include "framework/ui_seams.h"
#include "windows/crash_upload.h"

namespace iface {

const char* const crash_report_question =
    "Please send us this report to help fix the problem and improve this software.";
const char* const crash_report_thanks = "Report sent, thanks for helping!";
const char* const crash_report_thanks_caption = "Thanks!";
const char* const crash_report_not_sent =
    "Sorry, the report could not be sent. It was kept in this file:";
const char* const crash_report_not_sent_caption = "Report not sent";

std::string crash_report_caption() {
    return crash_handler_t::m_product_name + crash_handler_t::m_product_version + " " +
           "has stopped working";
}

namespace {

// Uploads the dump behind the progress dialog, then thanks the user or says that nothing was
// sent; whether the server holds the dump.
bool send_dump(const std::filesystem::path& dump) {
    crash_upload_outcome outcome;
    std::string failure;  // of the report itself, before or while the worker ran
    ProgressDlg* dialog = new ProgressDlg("Please wait", "Processing...", 100);
    boost::thread worker;
    try {
        dialog->setProgress(0);
        worker = start_crash_upload(dialog, path_text(dump.filename()), dump, outcome);
        dialog->ShowModal();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The worker writes the outcome; it is read once the worker has ended.
    if (worker.joinable())
        worker.join();
    if (!outcome.stored && outcome.failure.empty())
        outcome.failure = failure.empty() ? "the upload did not end" : failure;
    const std::string where = path_text(dump);
    if (outcome.stored) {
        if (!outcome.page_failure.empty())
            report_failure("crash report page", outcome.page_failure);
        show_message_box(crash_report_thanks, crash_report_thanks_caption, wxOK | wxCENTRE);
    } else {
        report_failure("crash report", "not sent: " + outcome.failure + "; the dump is kept in " +
                                           where);
        show_message_box(std::string(crash_report_not_sent) + "\n" + where,
                         crash_report_not_sent_caption, wxOK | wxCENTRE);
    }
    dialog->Destroy();
    return outcome.stored;
}

}  // namespace

void run_crash_report(const std::filesystem::path& dump) {
    if (dump.empty())
        return;
    // A memory image of the host process is kept no longer than the report needs it, unless it
    // could not be sent: then it stays where the user was told it is.
    bool remove = true;
    try {
        if (show_message_box(crash_report_question, crash_report_caption(),
                             wxOK | wxCANCEL | wxCENTRE) == wxOK) {
            remove = false;
            remove = send_dump(dump);
        }
    } catch (const std::exception& e) {
        report_failure("crash report", e.what());
    } catch (...) {
        report_failure("crash report", "unknown exception");
    }
    if (!remove)
        return;
    std::string reason;
    if (!remove_file(dump, &reason))
        report_failure("crash report", "cannot remove the dump " + path_text(dump) + ": " + reason);
}

}  // namespace iface
