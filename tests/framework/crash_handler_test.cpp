/*
 * Checks that constructing a crash handler puts its eight string arguments into static members,
 * that a later construction overwrites them, and that the values outlive the objects.
 */
#include "framework/crash_handler.h"

#include <gtest/gtest.h>

#include <memory>

using iface::crash_handler_t;

TEST(CrashHandler, ConstructionStoresEachSettingInItsOwnStaticMember) {
    // The eight values all differ, so two settings swapped in the constructor would fail a
    // comparison.
    auto first = std::make_shared<crash_handler_t>("Carvex", "Lite", "SketchUp", "upload.test",
                                                   "uploader", "secret", "report.test:8080",
                                                   "/crash_report.php");
    EXPECT_EQ(crash_handler_t::m_product_name, "Carvex");
    EXPECT_EQ(crash_handler_t::m_product_version, "Lite");
    EXPECT_EQ(crash_handler_t::m_host_app, "SketchUp");
    EXPECT_EQ(crash_handler_t::m_upload_domain, "upload.test");
    EXPECT_EQ(crash_handler_t::m_upload_user, "uploader");
    EXPECT_EQ(crash_handler_t::m_upload_password, "secret");
    EXPECT_EQ(crash_handler_t::m_report_webhook_domain, "report.test:8080");
    EXPECT_EQ(crash_handler_t::m_report_webhook_app, "/crash_report.php");
    // Construction alone must not mark an exception as raised.
    EXPECT_FALSE(crash_handler_t::m_exception_raised);

    // A later object replaces every value; releasing the objects leaves the values in place.
    auto second = std::make_shared<crash_handler_t>("P", "V", "H", "U", "N", "W", "D", "/A");
    // The first object goes after the second has set its values, so a destructor that cleared the
    // static members would show below.
    first.reset();
    second.reset();
    EXPECT_EQ(crash_handler_t::m_product_name, "P");
    EXPECT_EQ(crash_handler_t::m_product_version, "V");
    EXPECT_EQ(crash_handler_t::m_host_app, "H");
    EXPECT_EQ(crash_handler_t::m_upload_domain, "U");
    EXPECT_EQ(crash_handler_t::m_upload_user, "N");
    EXPECT_EQ(crash_handler_t::m_upload_password, "W");
    EXPECT_EQ(crash_handler_t::m_report_webhook_domain, "D");
    EXPECT_EQ(crash_handler_t::m_report_webhook_app, "/A");
}
