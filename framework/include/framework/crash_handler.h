#pragma once
// What a crash report needs to know: the product and host it concerns, where the minidump is
// uploaded and with which account, and which web page is told about the upload. The extension
// creates one object at construction; the values live in static members, read by the Windows
// crash reporter. On other platforms they are only stored and m_exception_raised stays false.
// The upload host, account and report host are deployment configuration, never code.
#include <atomic>
#include <string>

namespace iface {

class crash_handler_t {
public:
    // Assigns each argument to the static member of the same meaning, replacing earlier values.
    crash_handler_t(const std::string& product_name, const std::string& product_version,
                    const std::string& host_app, const std::string& upload_domain,
                    const std::string& upload_user, const std::string& upload_password,
                    const std::string& report_webhook_domain,
                    const std::string& report_webhook_app);
    virtual ~crash_handler_t();

    static inline std::string m_product_name;
    static inline std::string m_product_version;
    static inline std::string m_host_app;
    static inline std::string m_upload_domain;
    static inline std::string m_upload_user;
    static inline std::string m_upload_password;
    static inline std::string m_report_webhook_domain;  // may carry ":port"
    static inline std::string m_report_webhook_app;     // request path of the report page
    // Set once a crash report has started in this process (by the Windows crash reporter, on the
    // thread that failed); read on the UI thread.
    static inline std::atomic<bool> m_exception_raised{false};
};

}  // namespace iface
