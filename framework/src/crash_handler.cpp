/*
 * Keeps the product, host, upload and webhook settings for crash reports as its own copies of the
 * strings; constructing it only stores them.
 */
#include "framework/crash_handler.h"

namespace iface {

// All eight arguments are strings, so the compiler cannot notice two that are swapped; the order
// has to be kept at each call.
crash_handler_t::crash_handler_t(const std::string& product_name,
                                 const std::string& product_version, const std::string& host_app,
                                 const std::string& upload_domain, const std::string& upload_user,
                                 const std::string& upload_password,
                                 const std::string& report_webhook_domain,
                                 const std::string& report_webhook_app) {
    m_product_name = product_name;
    m_product_version = product_version;
    m_host_app = host_app;
    m_upload_domain = upload_domain;
    m_upload_user = upload_user;
    m_upload_password = upload_password;
    m_report_webhook_domain = report_webhook_domain;
    m_report_webhook_app = report_webhook_app;
}

crash_handler_t::~crash_handler_t() = default;

}  // namespace iface
