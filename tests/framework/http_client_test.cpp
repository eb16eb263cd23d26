/*
 * Checks how the HTTP client parses addresses, what it sends and how its requests end, with a
 * local test server on the other side. The address tests call http_address_t directly with tables
 * of input and expected parts. The request tests go through fetch, which runs one client to its
 * end and turns the result, or the exception, into an outcome_t. Where a test needs an exact
 * answer, raw_path packs its bytes into the query and the server sends them back. What the client
 * really asked for is read from the server's records, in the order of the requests.
 */
#include "framework/http_client.h"

#include "support/test_server.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using iface::http_address_t;
using iface::http_client_t;

namespace {

using namespace std::chrono_literals;

// ok is set only when run returned without an exception. The other fields are copied from the
// client in either case, so a test can also check what a failed request leaves behind: status 0
// and an empty body.
struct outcome_t {
    bool ok = false;
    std::string error;
    std::uint32_t status = 0;
    std::vector<std::string> headers;
    std::string body;
    std::uint32_t redirects = 0;
};

outcome_t fetch(const std::string& host, const std::string& path,
                std::chrono::steady_clock::duration timeout = 10s) {
    outcome_t outcome;
    boost::asio::io_context io;
    // Constructing the client is enough to queue the request on io; the work is done inside run.
    // io is declared first because the client uses it and so must be destroyed before it.
    http_client_t client(io, host, path, timeout);
    try {
        // run returns when no work is left, and an exception thrown in a handler comes out of it
        // here. That is how failures during the request reach the catch; a bad address throws from
        // the constructor above, outside the try.
        io.run();
        outcome.ok = true;
    } catch (const std::runtime_error& e) {
        outcome.error = e.what();
    }
    outcome.status = client.m_status_code;
    outcome.headers = client.m_headers;
    outcome.body = client.response();
    outcome.redirects = client.m_redirects;
    return outcome;
}

// The test server's /_/raw path sends the decoded query as the whole answer.
std::string raw_path(const std::string& answer) {
    static const char digits[] = "0123456789ABCDEF";
    std::string path = "/_/raw?";
    // unsigned char matters: isalnum has undefined behaviour for most negative values, and c >> 4
    // of a negative char would index before the digits.
    for (unsigned char c : answer) {
        if (std::isalnum(c)) {
            path += static_cast<char>(c);
        } else {
            path += '%';
            // High half first, then low: a carriage return, 13, gives digits[0] and digits[13],
            // "%0D".
            path += digits[c >> 4];
            path += digits[c & 15];
        }
    }
    return path;
}

// Servers started without the head record form are compared with this text: the request line
// alone, without its line end.
std::string request_line(const std::string& path) { return "GET " + path + " HTTP/1.0"; }

}  // namespace

// ---- addresses -------------------------------------------------------------------------------

TEST(HttpAddress, HostAndPathAreParsed) {
    struct case_t {
        std::string host, path;
        bool valid;
        std::string want_host;
        std::uint16_t want_port;
        std::string want_path, want_authority;
    };
    // Port 80 is the default and is left out of the authority, so "example.org:80" gives
    // "example.org". The brackets of "[::1]:81" are cut from the host, which becomes ::1, and come
    // back in the authority. Ports 0 and 65536 lie just outside the valid range and are refused,
    // and so are spaces and line ends in a path, as they would break up the request line.
    const std::vector<case_t> cases = {
        {"example.org", "/log.php", true, "example.org", 80, "/log.php", "example.org"},
        {"example.org:8080", "/a?b=c", true, "example.org", 8080, "/a?b=c", "example.org:8080"},
        {"example.org:", "", true, "example.org", 80, "/", "example.org"},
        {"127.0.0.1:65535", "?q", true, "127.0.0.1", 65535, "/?q", "127.0.0.1:65535"},
        {"[::1]:81", "/x", true, "::1", 81, "/x", "[::1]:81"},
        {"example.org:80", "log.php", true, "example.org", 80, "/log.php", "example.org"},
        {"", "/", false, "", 0, "", ""},
        {"example.org:0", "/", false, "", 0, "", ""},
        {"example.org:65536", "/", false, "", 0, "", ""},
        {"example.org:8o", "/", false, "", 0, "", ""},
        {"example.org/x", "/", false, "", 0, "", ""},
        {"user@example.org", "/", false, "", 0, "", ""},
        {"example.org", "/a b", false, "", 0, "", ""},
        {"example.org", "/a\r\nX-Injected: 1", false, "", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + " " + c.path);
        const auto address = http_address_t::from_host_and_path(c.host, c.path);
        ASSERT_EQ(address.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(address->m_host, c.want_host);
        EXPECT_EQ(address->m_port, c.want_port);
        EXPECT_EQ(address->m_path, c.want_path);
        EXPECT_EQ(address->authority(), c.want_authority);
    }
}

TEST(HttpAddress, LocationsResolveAgainstTheCurrentAddress) {
    const http_address_t base{"example.org", 8080, "/dir/sub/page.php?x=1"};
    struct case_t {
        std::string location;
        std::optional<http_address_t> want;
    };
    // A relative location replaces what follows the last slash of the base path, without its
    // query: "next.php?z=3" gives /dir/sub/next.php?z=3, and "../up" drops sub as well. Steps
    // above the root stop there, so four ".." from /dir/sub/ still give /above. A query alone
    // keeps page.php. The space and carriage return around a location are trimmed and a fragment
    // is dropped; the https, ftp and mailto schemes give no address.
    const std::vector<case_t> cases = {
        {"http://other.net/new?y=2", http_address_t{"other.net", 80, "/new?y=2"}},
        {"HTTP://other.net:81/new", http_address_t{"other.net", 81, "/new"}},
        {"http://other.net", http_address_t{"other.net", 80, "/"}},
        {"http://other.net:81?q", http_address_t{"other.net", 81, "/?q"}},
        {" http://other.net/a#frag\r", http_address_t{"other.net", 80, "/a"}},
        {"//other.net:82/b", http_address_t{"other.net", 82, "/b"}},
        {"/top", http_address_t{"example.org", 8080, "/top"}},
        {"next.php?z=3", http_address_t{"example.org", 8080, "/dir/sub/next.php?z=3"}},
        {"../up", http_address_t{"example.org", 8080, "/dir/up"}},
        {"./here/", http_address_t{"example.org", 8080, "/dir/sub/here/"}},
        {"../../../../above", http_address_t{"example.org", 8080, "/above"}},
        {"?only=query", http_address_t{"example.org", 8080, "/dir/sub/page.php?only=query"}},
        {"https://other.net/secure", std::nullopt},
        {"ftp://other.net/file", std::nullopt},
        {"mailto:someone@example.org", std::nullopt},
        {"http://", std::nullopt},
        {"", std::nullopt},
        {"/with space", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const auto got = base.resolve(c.location);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->m_host, c.want->m_host);
            EXPECT_EQ(got->m_port, c.want->m_port);
            EXPECT_EQ(got->m_path, c.want->m_path);
        }
    }
}

TEST(HttpAddress, UrlsOfTheConfigurationAreParsed) {
    EXPECT_EQ(http_address_t::from_url("http://logs.example.org:8000/log.php"),
              (http_address_t{"logs.example.org", 8000, "/log.php"}));
    EXPECT_EQ(http_address_t::from_url("http://logs.example.org"),
              (http_address_t{"logs.example.org", 80, "/"}));
    EXPECT_FALSE(http_address_t::from_url("https://logs.example.org/log.php"));
    EXPECT_FALSE(http_address_t::from_url("logs.example.org/log.php"));
}

TEST(HttpClient, AnAddressThatCannotBeParsedIsRefusedAtConstruction) {
    boost::asio::io_context io;
    EXPECT_THROW(http_client_t(io, "example.org:99999", "/", 1s), std::invalid_argument);
    EXPECT_THROW(http_client_t(io, "example.org", "/a b", 1s), std::invalid_argument);
}

// ---- requests against a real server ----------------------------------------------------------

TEST(HttpClient, SendsTheExactRequestAndReadsStatusHeadersAndBody) {
    const std::string body(100000, 'x');  // longer than one read
    // The body is 100000 + 3 = 100003 bytes, the Content-Length expected below, and "end" at its
    // tail shows that the last read was not lost. The head form makes the server record the whole
    // request head, not its first line alone.
    carvex_test::test_http_server server({"--record-form", "head", "--body", body + "end"});

    const auto outcome = fetch(server.host(), "/log.php?et=init&ep=a%20b");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.status, 200u);
    EXPECT_EQ(outcome.body, body + "end");
    // Header lines are cut at the line feed and keep their carriage return, so code that reads
    // them has to deal with it.
    EXPECT_EQ(outcome.headers,
              (std::vector<std::string>{"Content-Type: text/plain; charset=utf-8\r",
                                        "Content-Length: 100003\r", "Connection: close\r"}));

    const auto records = server.wait_for_records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "GET /log.php?et=init&ep=a%20b HTTP/1.0\\r\\n"
                          "Host: 127.0.0.1:" + std::to_string(server.port()) + "\\r\\n"
                          "Accept: */*\\r\\n"
                          "Connection: close\\r\\n"
                          "\\r\\n");
}

TEST(HttpClient, AnEmptyPathIsRequestedAsTheRoot) {
    carvex_test::test_http_server server;
    ASSERT_TRUE(fetch(server.host(), "").ok);
    EXPECT_EQ(server.wait_for_records(1), std::vector<std::string>{request_line("/")});
}

TEST(HttpClient, ResponsesAreReadWhateverTheirShape) {
    struct case_t {
        std::string name, answer, body;
        std::vector<std::string> headers;
    };
    // The first blank line ends the headers; later ones belong to the body. None of these answers
    // has a Content-Length, so the body ends where the server closes the connection.
    const std::vector<case_t> cases = {
        {"no header lines", "HTTP/1.0 200 OK\r\n\r\nhi", "hi", {}},
        {"empty body", "HTTP/1.1 200 OK\r\nX-A: 1\r\n\r\n", "", {"X-A: 1\r"}},
        {"blank lines in the body", "HTTP/1.0 200 OK\r\nX-A: 1\r\n\r\n\r\n\r\nb\r\n", "\r\n\r\nb\r\n",
         {"X-A: 1\r"}},
    };
    carvex_test::test_http_server server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = fetch(server.host(), raw_path(c.answer));
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(outcome.status, 200u);
        EXPECT_EQ(outcome.body, c.body);
        EXPECT_EQ(outcome.headers, c.headers);
    }
}

TEST(HttpClient, FailuresOfTheServerAreReportedWithTheirText) {
    struct case_t {
        std::string name, path, error;
    };
    // The status text keeps the carriage return of its line. "HTTPS/1.0" shows that a line
    // beginning with "HTTP" is not enough. A connection closed before the blank line is an
    // end-of-file failure, even though "200 OK" had already been sent.
    const std::vector<case_t> cases = {
        {"not found", "/_/status/404",
         "Response returned with status code : 404 Message: Not Found\r"},
        {"server error", "/_/status/500",
         "Response returned with status code : 500 Message: Internal Server Error\r"},
        {"see other is no redirect", "/_/status/303",
         "Response returned with status code : 303 Message: Status\r"},
        {"no HTTP version", raw_path("HTTPS/1.0 200 OK\r\n\r\n"), "Invalid response"},
        {"no status code", raw_path("HTTP/1.0 OK\r\n\r\n"), "Invalid response"},
        {"garbage", raw_path("hello\r\n\r\n"), "Invalid response"},
        {"closed without an answer", "/_/close", "Error: End of file"},
        {"closed inside the headers", raw_path("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n"),
         "Error: End of file"},
    };
    carvex_test::test_http_server server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = fetch(server.host(), c.path);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.error);
        // A failed request leaves 0, also for 404 and 500: those codes are found in the error text
        // alone.
        EXPECT_EQ(outcome.status, 0u);
        EXPECT_EQ(outcome.body, "");
    }
}

// A response is kept only up to its limits: a longer one fails as soon as it passes them,
// long before the deadline, whatever part never ends.
TEST(HttpClient, AResponseBeyondItsLimitsFailsAtTheLimit) {
    const std::string head_error = "Error: the response's status line and headers are longer than " +
                                   std::to_string(http_client_t::m_max_head_bytes) + " bytes";
    const std::string body_error = "Error: the response body is longer than " +
                                   std::to_string(http_client_t::m_max_body_bytes) + " bytes";
    struct case_t {
        std::string path, error;
    };
    // The status line and the headers share one limit and one message. The last path asks for a
    // body one byte over its limit, the smallest that must fail.
    const std::vector<case_t> cases = {
        {"/_/endless/status", head_error},
        {"/_/endless/headers", head_error},
        {"/_/endless/body", body_error},
        {"/_/body/" + std::to_string(http_client_t::m_max_body_bytes + 1), body_error},
    };
    carvex_test::test_http_server server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The deadline is long so that the limit is what ends the request; running into the
        // deadline would give another error text.
        const auto outcome = fetch(server.host(), c.path, 60s);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.status, 0u);
        EXPECT_EQ(outcome.body, "");
    }
    // Control: a body of exactly the limit is read whole.
    const auto largest = fetch(server.host(), "/_/body/" + std::to_string(http_client_t::m_max_body_bytes));
    ASSERT_TRUE(largest.ok) << largest.error;
    EXPECT_EQ(largest.body, std::string(http_client_t::m_max_body_bytes, 'b'));
}

// ---- redirects -------------------------------------------------------------------------------

TEST(HttpClient, FollowsRedirectsUpToTheLimit) {
    struct case_t {
        std::string path;
        bool ok;
        std::vector<std::string> requested;
    };
    // The number in the path is the redirects still to come, so /5 takes five redirects and six
    // requests, the most that is allowed. /6 also makes six requests, but the answer to the sixth
    // is one more redirect, and so /0 is not requested.
    const std::vector<case_t> cases = {
        {"/_/redirect/abs/5", true,
         {"/_/redirect/abs/5", "/_/redirect/abs/4", "/_/redirect/abs/3", "/_/redirect/abs/2",
          "/_/redirect/abs/1", "/_/redirect/abs/0"}},
        {"/_/redirect/path/2", true, {"/_/redirect/path/2", "/_/redirect/path/1", "/_/redirect/path/0"}},
        {"/_/redirect/rel/2", true, {"/_/redirect/rel/2", "/_/redirect/rel/1", "/_/redirect/rel/0"}},
        {"/_/redirect/abs/6", false,
         {"/_/redirect/abs/6", "/_/redirect/abs/5", "/_/redirect/abs/4", "/_/redirect/abs/3",
          "/_/redirect/abs/2", "/_/redirect/abs/1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new server for each case, so its records start empty and can be compared whole.
        carvex_test::test_http_server server;
        const auto outcome = fetch(server.host(), c.path);
        std::vector<std::string> want;
        for (const auto& path : c.requested) want.push_back(request_line(path));
        EXPECT_EQ(server.wait_for_records(want.size()), want);
        if (c.ok) {
            ASSERT_TRUE(outcome.ok) << outcome.error;
            EXPECT_EQ(outcome.status, 200u);
            EXPECT_EQ(outcome.body, "redirected");
            EXPECT_EQ(outcome.redirects, c.requested.size() - 1);
        } else {
            EXPECT_EQ(outcome.error, "Error: maximum number of redirects reached");
            EXPECT_EQ(outcome.status, 0u);
        }
    }
}

TEST(HttpClient, ARedirectToAnotherHostNamesItInTheHostLine) {
    // "localhost" is another host name for the same server; the new request must carry it, and
    // the Location's carriage return must not reach the request line.
    carvex_test::test_http_server server({"--record-form", "head"});
    const std::string port = std::to_string(server.port());
    const auto outcome = fetch(
        server.host(),
        raw_path("HTTP/1.0 302 Found\r\nLocation: http://localhost:" + port + "/moved\r\n\r\n"));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.body, "ok");
    const auto records = server.wait_for_records(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], "GET /moved HTTP/1.0\\r\\nHost: localhost:" + port +
                              "\\r\\nAccept: */*\\r\\nConnection: close\\r\\n\\r\\n");
}

TEST(HttpClient, RedirectsWithoutAUsableLocationFail) {
    carvex_test::test_http_server server;
    const std::string port = std::to_string(server.port());
    // The https answer names the right server and port, so the scheme alone makes it unusable. An
    // answer without a Location has no target and fails, though 301 is taken as a redirect.
    const std::vector<std::string> answers = {
        "HTTP/1.0 302 Found\r\nLocation: https://127.0.0.1:" + port + "/secure\r\n\r\n",
        "HTTP/1.0 301 Moved Permanently\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.0 302 Found\r\nlocation: http://127.0.0.1:" + port + "/\r\n\r\n",
        "HTTP/1.0 302 Found\r\nLocation:\r\n\r\n",
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer);
        const auto outcome = fetch(server.host(), raw_path(answer));
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, "Error: cannot resolve redirect location");
    }
    // Control: the same answer with a usable Location is followed.
    const auto followed = fetch(
        server.host(),
        raw_path("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + port + "/\r\n\r\n"));
    EXPECT_TRUE(followed.ok) << followed.error;
    EXPECT_EQ(followed.body, "ok");
}

// ---- deadline and unreachable servers --------------------------------------------------------

TEST(HttpClient, TheDeadlineEndsTheRequestAsAFailure) {
    carvex_test::test_http_server server;
    for (const std::string path : {"/_/silent/60", "/_/slow/60"}) {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        // 300 ms is the client's deadline; the bound of 20 s below is much looser, so that a busy
        // machine does not fail the test.
        const auto outcome = fetch(server.host(), path, 300ms);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);  // did not wait for the server
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, "Error: the request timed out");
        EXPECT_EQ(outcome.status, 0u);
        EXPECT_EQ(outcome.body, "");
    }
    // Control: the same short deadline is enough for a server that answers.
    const auto fast = fetch(server.host(), "/_/ok", 5s);
    EXPECT_TRUE(fast.ok) << fast.error;
}

TEST(HttpClient, ARefusedConnectionIsAFailure) {
    const auto outcome =
        fetch("127.0.0.1:" + std::to_string(carvex_test::unused_local_port()), "/log.php");
    EXPECT_FALSE(outcome.ok);
    // rfind with position 0 tests the beginning of the text. The prefix and the word "refused" are
    // compared and nothing more, since the rest is the system's wording.
    EXPECT_EQ(outcome.error.rfind("Error: ", 0), 0u) << outcome.error;
    EXPECT_NE(outcome.error.find("refused"), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.status, 0u);
}
