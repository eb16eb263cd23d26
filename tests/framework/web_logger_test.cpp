#include "framework/web_logger.h"

#include "support/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using iface::web_logger_t;

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using pairs_t = std::vector<std::pair<std::string, std::string>>;

web_logger_t::event_t event(const std::string& type, const std::string& params) {
    return web_logger_t::event_t(type, "Carvex", "Lite", "machine-1", params);
}

// The path and the decoded key-value pairs of a recorded request line "GET <target> HTTP/1.0".
std::pair<std::string, pairs_t> split_request(const std::string& line) {
    const auto begin = line.find(' ') + 1;
    const std::string target = line.substr(begin, line.rfind(' ') - begin);
    const auto question = target.find('?');
    pairs_t pairs;
    std::string query = target.substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string item = query.substr(0, amp);
        const auto eq = item.find('=');
        pairs.emplace_back(carvex_test::percent_decode(item.substr(0, eq)),
                           eq == std::string::npos ? "" : carvex_test::percent_decode(item.substr(eq + 1)));
        query = amp == std::string::npos ? "" : query.substr(amp + 1);
    }
    return {target.substr(0, question), pairs};
}

}  // namespace

TEST(WebLogger, EventsArriveInOrderWithTheirQuery) {
    carvex_test::test_http_server server;
    {
        web_logger_t logger(server.host(), "/log.php");
        logger.log(event("init", "17.0.18899 Linux 1.0.2 P"));
        logger.log(event("file", "model.skp"));
        logger.log(web_logger_t::event_t("iapi", "", "", "", ""));
        server.wait_for_records(3);
    }
    EXPECT_EQ(server.records(),
              (std::vector<std::string>{
                  "GET /log.php?et=init&pn=Carvex&pv=Lite&mid=machine-1"
                  "&ep=17.0.18899%20Linux%201.0.2%20P HTTP/1.0",
                  "GET /log.php?et=file&pn=Carvex&pv=Lite&mid=machine-1&ep=model.skp HTTP/1.0",
                  "GET /log.php?et=iapi&pn=&pv=&mid=&ep= HTTP/1.0",
              }));
}

TEST(WebLogger, EachValueIsEscapedOnItsOwnAsUtf8) {
    const std::vector<std::string> values = {
        "a&et=forged",          // cannot add a key
        "x=y",                  // cannot split a pair
        "part#fragment",        // cannot cut the query
        "two  spaces + plus",
        "100%25 already",       // an escape in the text is text
        "C:\\Models\\Hütte/日本.skp",
        "?/:@!$'()*,;",
    };
    carvex_test::test_http_server server;
    {
        web_logger_t logger(server.host(), "/log.php");
        for (const auto& value : values) {
            logger.log(web_logger_t::event_t("file", "Carvex", value, "mid", value));
        }
        server.wait_for_records(values.size());
    }
    const auto records = server.records();
    ASSERT_EQ(records.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        const auto [path, pairs] = split_request(records[i]);
        EXPECT_EQ(path, "/log.php");
        EXPECT_EQ(pairs, (pairs_t{{"et", "file"}, {"pn", "Carvex"}, {"pv", values[i]},
                                  {"mid", "mid"}, {"ep", values[i]}}));
    }
}

// Client names are cut to ten bytes before they are sent: never inside a character.
TEST(WebLogger, ACutEndsBetweenCharacters) {
    struct cut_case {
        const char* text;
        const char* cut;
    };
    const cut_case cases[] = {
        {"short", "short"},
        {"exactly10b", "exactly10b"},
        {"fourteen chars", "fourteen c"},
        {"abcdefghi\xc3\xa4", "abcdefghi"},              // a two-byte letter across the cut
        {"abcdefgh\xc3\xa4xyz", "abcdefgh\xc3\xa4"},     // ... that ends right at the cut
        {"abcdefgh\xe2\x82\xac", "abcdefgh"},            // a three-byte euro sign
        {"abc\xf0\x9f\x98\x80\xf0\x9f\x98\x80", "abc\xf0\x9f\x98\x80"},  // four-byte emoji
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa7\xe3\x81\x99",
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        // No UTF-8 at the cut (only continuation bytes): cut where asked.
        {"\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"},
    };
    for (const cut_case& c : cases)
        EXPECT_EQ(web_logger_t::cut_utf8(c.text, 10), c.cut) << c.text;
}

TEST(WebLogger, EscapingWritesEveryOtherByteAsLowerCaseHex) {
    EXPECT_EQ(web_logger_t::escape_query_value("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(web_logger_t::escape_query_value("a b&c=d#e"), "a%20b%26c%3dd%23e");
    EXPECT_EQ(web_logger_t::escape_query_value("\xc3\xbc"), "%c3%bc");  // ü, its UTF-8 bytes
    EXPECT_EQ(web_logger_t::request_target("/log.php", event("init", "1 2")),
              "/log.php?et=init&pn=Carvex&pv=Lite&mid=machine-1&ep=1%202");
    // A configured path that carries a query already gets the event's pairs appended to it.
    EXPECT_EQ(web_logger_t::request_target("/log.php?site=a", event("x", "")),
              "/log.php?site=a&et=x&pn=Carvex&pv=Lite&mid=machine-1&ep=");
}

TEST(WebLogger, LogReturnsAtOnceWhileTheServerHoldsTheRequest) {
    // The server reads each request and never answers.
    carvex_test::test_http_server server({"--mode", "silent", "--delay", "60"});
    auto logger = std::make_unique<web_logger_t>(server.host(), "/log.php");
    logger->log(event("init", "0"));
    ASSERT_EQ(server.wait_for_records(1).size(), 1u);  // that request is now held
    const auto start = clock_type::now();
    for (int i = 1; i < 6; ++i) logger->log(event("file", std::to_string(i)));
    EXPECT_LT(clock_type::now() - start, 2s);  // far inside the held request's 5-second deadline

    // Destruction gives the queue a few seconds, not six deadlines of five seconds.
    const auto destroy_start = clock_type::now();
    logger.reset();
    EXPECT_LT(clock_type::now() - destroy_start, 10s);
}

TEST(WebLogger, DestructionWithTheServerDownEndsPromptly) {
    const std::string host = "127.0.0.1:" + std::to_string(carvex_test::unused_local_port());
    const auto start = clock_type::now();
    {
        web_logger_t logger(host, "/log.php", 5s, 30s);
        for (int i = 0; i < 5; ++i) logger.log(event("init", std::to_string(i)));
    }
    // Refused connections fail at once: nothing comes near the 30-second shutdown limit.
    EXPECT_LT(clock_type::now() - start, 15s);
}

TEST(WebLogger, DestructionSendsWhatIsQueuedWhenTheServerAnswers) {
    carvex_test::test_http_server server;
    {
        web_logger_t logger(server.host(), "/log.php");
        logger.log(event("first", ""));
        logger.log(event("second", ""));
    }
    const auto records = server.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(split_request(records[0]).second.front().second, "first");
    EXPECT_EQ(split_request(records[1]).second.front().second, "second");
}

TEST(WebLogger, AFailedEventDoesNotStopTheNextOnes) {
    // Every request fails, each in its own way; each event is still sent once.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--mode", "close"},
          std::vector<std::string>{"--mode", "status", "--status", "500"},
          std::vector<std::string>{"--mode", "redirect", "--location", "https://127.0.0.1/"}}) {
        SCOPED_TRACE(options[1]);
        carvex_test::test_http_server server(options);
        {
            web_logger_t logger(server.host(), "/log.php");
            for (int i = 0; i < 3; ++i) logger.log(event("init", std::to_string(i)));
            server.wait_for_records(3);
        }
        const auto records = server.records();
        ASSERT_EQ(records.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(split_request(records[i]).second.back().second, std::to_string(i));
        }
    }
}

TEST(WebLogger, DestroyingAnIdleLoggerEndsTheWorkerAtOnce) {
    const auto start = clock_type::now();
    { web_logger_t logger("127.0.0.1:9", "/log.php", 5s, 60s); }
    EXPECT_LT(clock_type::now() - start, 20s);  // would take the 60-second limit if it waited
}
