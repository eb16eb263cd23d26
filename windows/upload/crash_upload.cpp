// The crash report's upload worker and its progress dialog.
#include "framework/http_client.h"  // before any Boost.Asio header

#include "windows/crash_upload.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uri.h>

#include "bounded_ftp.h"
#include "framework/crash_handler.h"
#include "framework/file_paths.h"
#include "framework/machine_id.h"

namespace iface {

namespace {

const std::size_t kChunkSize = 8192;
const auto kReportTimeout = std::chrono::microseconds(20000000);

std::mutex g_limits_mutex;
crash_upload_limits g_limits;

// The upload host: "host" on the standard FTP port, or "host:port". False for a port that is no
// number from 1 to 65535.
bool upload_host(const std::string& domain, std::string& host, std::uint16_t& port) {
    host = domain;
    port = 21;
    const std::string::size_type colon = domain.rfind(':');
    if (colon != std::string::npos && colon + 1 < domain.size() &&
        domain.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
        domain.size() - colon - 1 <= 5) {
        const unsigned long number = std::stoul(domain.substr(colon + 1));
        if (number == 0 || number > 65535)
            return false;
        host = domain.substr(0, colon);
        port = static_cast<std::uint16_t>(number);
    }
    return true;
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

// Tells the report page of the crash; why it was not told, or empty when it answered.
std::string send_report(const std::string& file_name) {
    try {
        const std::string request = escape_report_url(
            crash_report_request(file_name, machine_identifier(crash_handler_t::m_product_name)));
        boost::asio::io_context io_service;
        http_client_t client(io_service, crash_handler_t::m_report_webhook_domain, request,
                             kReportTimeout);
        io_service.run();
        client.response();
        return std::string();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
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

void set_crash_upload_limits(const crash_upload_limits& limits) {
    std::lock_guard<std::mutex> lock(g_limits_mutex);
    g_limits = limits;
}

crash_upload_limits current_crash_upload_limits() {
    std::lock_guard<std::mutex> lock(g_limits_mutex);
    return g_limits;
}

crash_upload_outcome upload_crash_report(ProgressDlg* dialog, const std::string& file_name,
                                         const std::filesystem::path& full_path,
                                         const crash_upload_limits& limits) {
    // The worker touches no window: each value is handed to the UI thread, in order.
    auto progress = [dialog](int value) {
        dialog->CallAfter([dialog, value] { dialog->setProgress(value); });
    };
    crash_upload_outcome outcome;
    // The first reason the dump is not on the server is the one that counts.
    auto failed = [&outcome](const std::string& why) {
        if (outcome.failure.empty())
            outcome.failure = why;
    };
    try {
        // The dump is sent from the file a chunk at a time. On Windows the stream opens the
        // path's wide system form with _wfopen, however long it is; its size comes from the open
        // file too (the C run time's stat takes no such path). A missing or empty dump is not
        // sent (an empty file on the server is no dump), but the report page is still told of
        // the crash, as it is when the upload fails.
        errno = 0;
        std::ifstream dump(system_form(full_path), std::ios::binary);
        const int open_error = errno;
        std::uint64_t size = 0;
        bool size_known = false;
        if (dump && dump.seekg(0, std::ios::end)) {
            const std::streamoff end = dump.tellg();
            size_known = end >= 0 && dump.seekg(0, std::ios::beg);
            size = size_known ? static_cast<std::uint64_t>(end) : 0;
        }
        if (!dump.is_open())
            failed("the dump cannot be opened" +
                   (open_error ? ": " + std::generic_category().message(open_error) : std::string()));
        else if (!size_known)
            failed("the dump's size cannot be read");
        else if (size == 0)
            failed("the dump is empty");
        const bool have_dump = outcome.failure.empty();

        progress(10);
        bounded_ftp ftp(limits);
        progress(20);
        progress(30);
        try {
            std::string host;
            std::uint16_t port = 0;
            if (crash_handler_t::m_upload_domain.empty())
                throw ftp_failure("no upload host is configured");
            if (!upload_host(crash_handler_t::m_upload_domain, host, port))
                throw ftp_failure("the upload host's port is no port");
            ftp.open(host, port, crash_handler_t::m_upload_user,
                     crash_handler_t::m_upload_password);
            const std::string folder = crash_handler_t::m_product_name +
                                       crash_handler_t::m_product_version +
                                       crash_handler_t::m_host_app;
            progress(40);
            ftp.command("MKD", folder);
            progress(45);
            ftp.command("CWD", folder);
            progress(50);
            if (have_dump) {
                if (ftp.begin_upload(file_name)) {
                    std::vector<char> chunk(kChunkSize);
                    std::uint64_t written = 0;
                    while (written < size) {
                        const std::size_t n = static_cast<std::size_t>(
                            std::min<std::uint64_t>(kChunkSize, size - written));
                        if (!dump.read(chunk.data(), static_cast<std::streamsize>(n))) {
                            // The file changed under the upload: send no more of it.
                            failed("the dump could not be read to its end");
                            break;
                        }
                        ftp.write(chunk.data(), n);
                        written += n;
                        progress(static_cast<int>(50 + 40 * written / size));
                    }
                    const bool confirmed = ftp.end_upload();
                    if (written == size && !confirmed)
                        failed("the upload host did not confirm that it stored the dump");
                    outcome.stored = written == size && confirmed;
                } else {
                    failed("the upload host refused to store the dump");
                }
            }
            progress(90);
            ftp.close();
            progress(95);
        } catch (const ftp_failure& e) {
            // A refused connection, a failed one or a server that broke a bound: no more FTP,
            // but the report page is still told. A dump the server confirmed stays stored.
            wxLogTrace("ftp", "upload ended: %s", wxString::FromAscii(e.what()));
            if (!outcome.stored)
                failed(e.what());
        }
        outcome.page_failure = send_report(outcome.stored ? file_name : std::string());
    } catch (const std::exception& e) {
        // Whatever failed, the dialog still closes; the outcome says what it was.
        if (!outcome.stored)
            failed(e.what());
    } catch (...) {
        if (!outcome.stored)
            failed("unknown exception");
    }
    progress(100);
    dialog->CallAfter([dialog] { dialog->finish(); });
    return outcome;
}

boost::thread start_crash_upload(ProgressDlg* dialog, const std::string& file_name,
                                 const std::filesystem::path& full_path,
                                 crash_upload_outcome& outcome) {
    const crash_upload_limits limits = current_crash_upload_limits();
    crash_upload_outcome* out = &outcome;
    return boost::thread([dialog, file_name, full_path, limits, out] {
        *out = upload_crash_report(dialog, file_name, full_path, limits);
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
