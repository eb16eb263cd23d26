// The crash report's upload worker and its progress dialog.
#include "framework/http_client.h"  // before any Boost.Asio header

#include "windows/crash_upload.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <wx/gauge.h>
#include <wx/protocol/ftp.h>
#include <wx/sizer.h>
#include <wx/socket.h>
#include <wx/stattext.h>
#include <wx/uri.h>

#include "framework/crash_handler.h"
#include "framework/machine_id.h"

namespace iface {

namespace {

const std::size_t kChunkSize = 8192;
const auto kReportTimeout = std::chrono::microseconds(20000000);

wxString from_narrow(const std::string& text) {
    return wxString(text.c_str(), wxConvLibc);
}

// Connects to the upload host: "host" on the standard FTP port, or "host:port".
bool connect_upload_host(wxFTP& ftp, const std::string& domain) {
    const std::string::size_type colon = domain.rfind(':');
    if (colon != std::string::npos && colon + 1 < domain.size() &&
        domain.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
        domain.size() - colon - 1 <= 5) {
        const unsigned long port = std::stoul(domain.substr(colon + 1));
        if (port == 0 || port > 65535) return false;
        return ftp.Connect(from_narrow(domain.substr(0, colon)), static_cast<unsigned short>(port));
    }
    return ftp.Connect(from_narrow(domain));
}

// The whole dump, or false when it cannot be read or holds nothing (then there is nothing to
// upload and nothing to report).
bool read_dump(const std::string& path, std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && !bytes.empty();
}

// Letters, digits and "-._~" stay; every other byte becomes %XX.
std::string encode_query_value(const std::string& value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

void send_report(const std::string& file_name) {
    try {
        const std::string request = escape_report_url(
            crash_report_request(file_name, machine_identifier(crash_handler_t::m_product_name)));
        boost::asio::io_context io_service;
        http_client_t client(io_service, crash_handler_t::m_report_webhook_domain, request,
                             kReportTimeout);
        io_service.run();
        client.response();
    } catch (...) {
        // The report page is told on a best-effort basis.
    }
}

}  // namespace

// ---------------------------------------------------------------- ProgressDlg

ProgressDlg::ProgressDlg(const wxString& title, const wxString& message, int range)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSTAY_ON_TOP, "dialog"),
      m_range(range) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_text = new wxStaticText(this, wxID_ANY, message, wxDefaultPosition, wxDefaultSize, 0,
                              "staticText");
    sizer->Add(m_text, 0, wxALL | wxALIGN_CENTER, 10);
    m_gauge = new wxGauge(this, wxID_ANY, range, wxDefaultPosition, wxSize(300, -1),
                          wxGA_HORIZONTAL, wxDefaultValidator, "gauge");
    sizer->Add(m_gauge, 0, wxALL | wxALIGN_CENTER, 10);
    SetSizer(sizer);
    Layout();
    sizer->Fit(this);
    Centre(wxBOTH);
}

void ProgressDlg::setProgress(int value) {
    m_gauge->SetValue(value);
    Update();
}

int ProgressDlg::ShowModal() {
    if (m_finished) return wxID_OK;
    return wxDialog::ShowModal();
}

void ProgressDlg::finish() {
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        m_finished = true;
    }
}

// ---------------------------------------------------------------- the worker

void upload_crash_report(ProgressDlg* dialog, const std::string& file_name,
                         const std::string& full_path) {
    // The worker touches no window: each value is handed to the UI thread, in order.
    auto progress = [dialog](int value) {
        dialog->CallAfter([dialog, value] { dialog->setProgress(value); });
    };
    try {
        std::vector<char> dump;
        const bool have_dump = read_dump(full_path, dump);

        progress(10);
        wxFTP ftp;
        ftp.SetUser(from_narrow(crash_handler_t::m_upload_user));
        progress(20);
        ftp.SetPassword(from_narrow(crash_handler_t::m_upload_password));
        progress(30);
        if (connect_upload_host(ftp, crash_handler_t::m_upload_domain)) {
            const wxString folder = from_narrow(crash_handler_t::m_product_name +
                                                crash_handler_t::m_product_version +
                                                crash_handler_t::m_host_app);
            progress(40);
            ftp.MkDir(folder);
            progress(45);
            ftp.ChDir(folder);
            progress(50);
            // A missing or empty dump is not sent: an empty file on the server is no report.
            std::unique_ptr<wxOutputStream> out(have_dump ? ftp.GetOutputStream(from_narrow(file_name))
                                                          : nullptr);
            if (out) {
                const std::uint64_t size = dump.size();
                std::uint64_t written = 0;
                while (written < size) {
                    const std::size_t n = static_cast<std::size_t>(
                        std::min<std::uint64_t>(kChunkSize, size - written));
                    out->Write(dump.data() + written, n);
                    if (out->LastWrite() != n) break;
                    written += n;
                    progress(static_cast<int>(50 + 40 * written / size));
                }
                out.reset();  // ends the data transfer
            }
            progress(90);
            ftp.Close();
            progress(95);
        }
        if (have_dump) send_report(file_name);
    } catch (...) {
        // Whatever failed, the dialog still closes.
    }
    progress(100);
    dialog->CallAfter([dialog] { dialog->finish(); });
}

boost::thread start_crash_upload(ProgressDlg* dialog, const std::string& file_name,
                                 const std::string& full_path) {
    // Sockets used from another thread must be set up on the main thread first.
    wxSocketBase::Initialize();
    return boost::thread([dialog, file_name, full_path] {
        upload_crash_report(dialog, file_name, full_path);
    });
}

// ---------------------------------------------------------------- the report request

std::string crash_report_request(const std::string& file_name, const std::string& machine_id) {
    return crash_handler_t::m_report_webhook_app + "?df=" + encode_query_value(file_name) +
           "&pn=" + encode_query_value(crash_handler_t::m_product_name) +
           "&pv=" + encode_query_value(crash_handler_t::m_product_version) +
           "&ha=" + encode_query_value(crash_handler_t::m_host_app) +
           "&mid=" + encode_query_value(machine_id);
}

std::string escape_report_url(const std::string& request) {
    const wxURI uri(wxString::FromUTF8(request.c_str()));
    return std::string(uri.BuildURI().utf8_str());
}

}  // namespace iface
