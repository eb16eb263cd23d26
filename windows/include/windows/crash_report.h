#pragma once
// The crash report of the Windows build, run on the UI thread once the entry that faulted has
// unwound (the guard writes the dump at the fault and does nothing else there): the user is
// asked; if the user agrees, the dump is uploaded behind ProgressDlg and the user is thanked.
// wxWidgets code only, the same on every platform, so it is tested natively.
#include <string>

namespace iface {

// The question and the thanks, as the user reads them.
extern const char* const crash_report_question;  // the message of the question
extern const char* const crash_report_thanks;    // the message of the thanks
extern const char* const crash_report_thanks_caption;
// The question's caption: product name and version, " has stopped working".
std::string crash_report_caption();

// Runs the report of the dump `dump_path` (full path, UTF-8): nothing when the path is empty (no
// dump could be written: there is nothing to send). Otherwise asks through the message-box seam
// (ui_seams.h); on OK uploads the dump behind the progress dialog ("Please wait",
// "Processing...", 0 to 100), waits for the upload worker and thanks. The dump file is removed
// once the report is over, whether it was sent or not. Never throws.
void run_crash_report(const std::string& dump_path);

}  // namespace iface
