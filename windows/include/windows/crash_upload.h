#pragma once
// The crash report's upload: a worker thread sends the minidump over FTP into the maker's upload
// folder and then tells the report page about it, while the UI thread shows ProgressDlg, whose
// gauge the worker advances from 10 to 100 through queued calls. wxWidgets code only, the same on
// every platform.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include <boost/thread/thread.hpp>
#include <wx/dialog.h>

class wxGauge;
class wxStaticText;

namespace iface {

class ProgressDlg : public wxDialog {
public:
    ProgressDlg(const wxString& title, const wxString& message, int range);

    // Sets the gauge and repaints the dialog at once. UI thread only.
    virtual void setProgress(int value);

    // Runs the modal loop, unless the worker already asked to end it while no loop was running.
    int ShowModal() override;
    // Ends the modal loop with wxID_OK, or, with no loop running yet, makes the next ShowModal
    // return wxID_OK at once. UI thread only.
    void finish();

    wxStaticText* m_text = nullptr;
    wxGauge* m_gauge = nullptr;
    int m_range = 0;

private:
    bool m_finished = false;
};

// What a misbehaving FTP server may cost the upload: the bytes of one reply line (its line end
// included) and of one whole reply (all its lines), and the time of the whole FTP session, from
// the connection (the greeting included) to its end. The dump itself is sent from the file in
// chunks, so these bound the upload's memory too. A server that breaks a bound, like one that
// refuses the connection, ends the FTP steps; the report request is still sent.
struct crash_upload_limits {
    std::size_t reply_line_bytes = 2048;  // at least 4
    std::size_t reply_bytes = 65536;
    std::chrono::milliseconds session_time = std::chrono::seconds(120);
};

// The bounds of the uploads started from now on (the defaults above until set; tests make them
// small).
void set_crash_upload_limits(const crash_upload_limits& limits);
crash_upload_limits current_crash_upload_limits();

// What became of one upload, for the report to tell the user and the log.
struct crash_upload_outcome {
    // The server confirmed that it holds the whole dump.
    bool stored = false;
    // Why the dump is not on the server (empty when it is).
    std::string failure;
    // Why the report page was not told (empty when it answered).
    std::string page_failure;
};

// The worker's body: uploads the dump `full_path` as `file_name` into the folder product + version
// + host of the upload account, then sends the report request, which names the dump only when the
// server holds it; every progress value and, at the end, the end of the modal loop reach `dialog`
// as calls queued to the UI thread. The dump is read through its path's wide system form on
// Windows, however long the path. Never throws and shows nothing: the outcome says what happened.
crash_upload_outcome upload_crash_report(
    ProgressDlg* dialog, const std::string& file_name, const std::filesystem::path& full_path,
    const crash_upload_limits& limits = current_crash_upload_limits());

// Starts upload_crash_report on a new thread, with the bounds in force when it is called; the
// thread writes its outcome into `outcome`, which the caller reads once it has joined the thread.
boost::thread start_crash_upload(ProgressDlg* dialog, const std::string& file_name,
                                 const std::filesystem::path& full_path,
                                 crash_upload_outcome& outcome);

// The report page's request target for the dump `file_name` (empty when no dump reached the
// server: the page then learns of the crash without a file to look for): the page's path and the
// query keys df, pn, pv, ha and mid, each value percent-encoded on its own.
std::string crash_report_request(const std::string& file_name, const std::string& machine_id);

// The request as a URI allows it: characters a path or query may not hold are percent-encoded
// (their UTF-8 bytes); existing escapes and allowed characters stay as they are.
std::string escape_report_url(const std::string& request);

}  // namespace iface
