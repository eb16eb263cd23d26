#pragma once
// The crash report's upload: a worker thread sends the minidump over FTP into the maker's upload
// folder and then tells the report page about it, while the UI thread shows ProgressDlg, whose
// gauge the worker advances from 10 to 100 through queued calls. wxWidgets code only, the same on
// every platform.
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

// The worker's body: uploads the dump `full_path` as `file_name` into the folder product + version
// + host of the upload account, then sends the report request; every progress value and, at the
// end, the end of the modal loop reach `dialog` as calls queued to the UI thread. Never throws;
// no failure produces a message.
void upload_crash_report(ProgressDlg* dialog, const std::string& file_name,
                         const std::string& full_path);

// Starts upload_crash_report on a new thread. Call it on the UI thread: wxWidgets' sockets are set
// up here, before the worker uses any.
boost::thread start_crash_upload(ProgressDlg* dialog, const std::string& file_name,
                                 const std::string& full_path);

// The report page's request target for the dump `file_name`: the page's path and the query keys
// df, pn, pv, ha and mid, each value percent-encoded on its own.
std::string crash_report_request(const std::string& file_name, const std::string& machine_id);

// The request as a URI allows it: characters a path or query may not hold are percent-encoded
// (their UTF-8 bytes); existing escapes and allowed characters stay as they are.
std::string escape_report_url(const std::string& request);

}  // namespace iface
