#pragma once
// The crash report of the Windows build, run on the UI thread once the entry that faulted has
// unwound (the guard writes the dump at the fault and does nothing else there): the user is
// asked; if the user agrees, the dump is uploaded behind ProgressDlg, and the user is thanked
// once the server holds the dump, or else told that the report could not be sent and where the
// dump is kept. wxWidgets code only, the same on every platform, so it is tested natively.
#include <filesystem>
#include <string>

namespace iface {

// The question, the thanks and the news that nothing was sent, as the user reads them.
extern const char* const crash_report_question;  // the message of the question
extern const char* const crash_report_thanks;    // the message of the thanks
extern const char* const crash_report_thanks_caption;
extern const char* const crash_report_not_sent;  // followed by a line with the dump's path
extern const char* const crash_report_not_sent_caption;
// The question's caption: product name and version, " has stopped working".
std::string crash_report_caption();

// Runs the report of the dump `dump` (its full path; on Windows the wide text the guard wrote
// it under): nothing when the path is empty (no dump could be written: there is nothing to send).
// Otherwise asks through the message-box seam (ui_seams.h); on OK uploads the dump behind the
// progress dialog ("Please wait", "Processing...", 0 to 100) and waits for the upload worker.
// When the server confirmed that it holds the dump, the user is thanked and the local file is
// removed. When it does not (no connection, no upload host configured, a refused or unconfirmed
// transfer, an empty or unreadable dump), the log says why, the user is told that the report
// could not be sent and where the dump is, and the file stays there. A declined report removes
// the dump. Never throws.
void run_crash_report(const std::filesystem::path& dump);

}  // namespace iface
