/*
 * Checks how the services configuration is read: text goes in through a string stream or a file
 * path, and the values come back together with a list of problems. A bad line adds a problem and
 * reading goes on, so one input can be checked for both its values and its complaints. Some tests
 * compare the wording of the problems exactly, because that text must not carry a value. The path
 * test changes the process environment, and the last test reads the real file from the source
 * tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/services_config.h"

namespace {

TEST(ServicesConfig, ReadsKeysTrimsAndSkipsComments) {
    std::istringstream in(
        "# delivered with the product\n"
        "\n"
        "  service_host =  127.0.0.1:8080  \r\n"
        "crash_upload_host=upload.example\n"
        "crash_upload_user = carvex\n"
        "crash_upload_password = a=b=c\n");  // only the first '=' separates
    const iface::services_config c = iface::parse_services_config(in);
    // The carriage return before the line end is trimmed with the blanks, so a file with Windows
    // line ends gives the same value.
    EXPECT_EQ(c.service_host, "127.0.0.1:8080");
    EXPECT_EQ(c.crash_upload_host, "upload.example");
    EXPECT_EQ(c.crash_upload_user, "carvex");
    EXPECT_EQ(c.crash_upload_password, "a=b=c");
    EXPECT_TRUE(c.problems.empty());
}

TEST(ServicesConfig, ReportsBadLinesAndKeepsTheRest) {
    std::istringstream in(
        "service_host = first\n"
        "no separator here\n"
        "colour = blue\n"
        "service_host = second\n");
    const iface::services_config c = iface::parse_services_config(in);
    EXPECT_EQ(c.service_host, "second");
    ASSERT_EQ(c.problems.size(), 2u);
    EXPECT_NE(c.problems[0].find("line 2"), std::string::npos);
    EXPECT_NE(c.problems[1].find("colour"), std::string::npos);
}

// The problems go to the log: no value and no line as it stands may appear in them.
TEST(ServicesConfig, ProblemsNameTheLineAndKeyButNeverAValue) {
    std::istringstream in(
        "crash_upload_user = uploader\n"
        "crash_upload_password s3cret-one\n"
        "   \n"
        "crash_upload_pasword = s3cret-two\n"
        "s3cret-three\n");
    const iface::services_config c = iface::parse_services_config(in);
    EXPECT_EQ(c.problems, (std::vector<std::string>{"line 2: no '='",
                                                     "line 4: unknown key \"crash_upload_pasword\"",
                                                     "line 5: no '='"}));
    // The made-up values all start with the same text, so one search per problem covers the three
    // of them.
    for (const std::string& problem : c.problems)
        EXPECT_EQ(problem.find("s3cret"), std::string::npos) << problem;
}

// A line whose text before '=' is no key may hold a value: it is reported by its number only.
TEST(ServicesConfig, TextBeforeTheSeparatorThatMayBeAValueIsNotNamed) {
    // A plain lower-case word is not enough to be named: "crash_upload_passwordsecretpw" looks
    // like one, but begins with a known key that has more text run on to it.
    const struct {
        const char* line;
        const char* problem;
    } cases[] = {
        {"c2VjcmV0UFc0==", "line 1: no known key before '='"},  // a password without its key
        {"= c2VjcmV0UFc0", "line 1: no known key before '='"},
        {"crash_upload_password c2VjcmV0UFc0 = more", "line 1: no known key before '='"},
        {"crash_upload_passwordc2VjcmV0UFc0=", "line 1: no known key before '='"},
        {"crash_upload_passwordsecretpw = x", "line 1: no known key before '='"},
        {"Secret_PW4 = x", "line 1: no known key before '='"},
        {"colour = blue", "line 1: unknown key \"colour\""},  // control: a plain identifier
        {"crash_upload_pasword = c2VjcmV0UFc0", "line 1: unknown key \"crash_upload_pasword\""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.line);
        const iface::services_config config = iface::parse_services_config(in);
        EXPECT_EQ(config.problems, std::vector<std::string>{c.problem}) << c.line;
        EXPECT_TRUE(config.crash_upload_password.empty()) << c.line;
    }
}

TEST(ServicesConfig, MissingFileGivesEmptyValuesAndAProblem) {
    const iface::services_config c = iface::read_services_config("/nonexistent/services.conf");
    EXPECT_TRUE(c.service_host.empty());
    EXPECT_EQ(c.problems.size(), 1u);
}

TEST(ServicesConfig, PathBesideTheLibraryUnlessTheEnvironmentNamesOne) {
    unsetenv(iface::services_config_variable);
    EXPECT_EQ(iface::services_config_path("/opt/ext"), "/opt/ext/services.conf");
    // A variable that is set but empty counts as not set.
    setenv(iface::services_config_variable, "", 1);
    EXPECT_EQ(iface::services_config_path("/opt/ext"), "/opt/ext/services.conf");
    setenv(iface::services_config_variable, "/tmp/test.conf", 1);
    EXPECT_EQ(iface::services_config_path("/opt/ext"), "/tmp/test.conf");
    unsetenv(iface::services_config_variable);
}

TEST(ServicesConfig, TheDeliveredFileIsComplete) {
    // Three steps up from this source file lead to the project root, so the source tree must be
    // there when the test runs.
    const iface::services_config c =
        iface::read_services_config((std::filesystem::path(__FILE__).parent_path().parent_path()
                                         .parent_path() / "resources" / "services.conf")
                                        .string());
    EXPECT_TRUE(c.problems.empty());
    EXPECT_FALSE(c.service_host.empty());
    EXPECT_FALSE(c.crash_upload_host.empty());
    EXPECT_FALSE(c.crash_upload_user.empty());
    // Only the length is compared, so a failure prints no password; a new one of another length
    // needs this number changed.
    EXPECT_EQ(c.crash_upload_password.size(), 12u);
}

}  // namespace
