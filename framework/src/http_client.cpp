/*
 * Fetches an http resource with GET over Boost.Asio, following 301 and 302 redirects. The
 * constructor queues the first attempt, which advances while the caller runs the io_context:
 * resolve, connect, write, status line, headers. A 200 then reads the body until the server
 * closes; a redirect starts a new attempt with its own connection_t. Handlers share m_done and
 * m_connection and drop out once the request is over or their attempt was replaced. on_body()
 * stores the response and calls finish(), while errors and the deadline go through fail(), which
 * throws; both stop the io_context.
 */
#include "framework/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cctype>
#include <istream>
#include <stdexcept>

namespace iface {

namespace {

using boost::asio::ip::tcp;
using error_code = boost::system::error_code;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string& text) {
    auto begin = text.begin();
    auto end = text.end();
    while (begin != end && is_blank(*begin)) ++begin;
    while (end != begin && is_blank(*(end - 1))) --end;
    return std::string(begin, end);
}

std::string to_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Spaces and control characters would break the request line (or smuggle header lines into it).
bool fits_request_line(const std::string& text) {
    // The parameter is unsigned char so that UTF-8 bytes from 0x80 up pass; as negative signed
    // values they would fall under the 0x20 test.
    return std::none_of(text.begin(), text.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7f;
    });
}

// "host", "host:port", "host:" or "[v6]:port" into host and port.
bool parse_authority(const std::string& authority, std::string& host, std::uint16_t& port) {
    std::string port_text;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return false;
        // For "[::1]:8080" the bracket closes at index 4, so the host is "::1" without brackets
        // and the rest is ":8080".
        host = authority.substr(1, close - 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port_text = rest.substr(1);
        }
    } else {
        const auto colon = authority.find(':');
        // Exactly one colon splits host from port; "::1" has a second one and stays whole as the
        // host.
        if (colon != std::string::npos && authority.find(':', colon + 1) == std::string::npos) {
            host = authority.substr(0, colon);
            port_text = authority.substr(colon + 1);
        } else {
            host = authority;  // no port, or a bare IPv6 address
        }
    }
    if (host.empty() || !fits_request_line(host) ||
        host.find_first_of("/?#@[]") != std::string::npos) {
        return false;
    }
    port = 80;
    if (port_text.empty()) return true;
    // At most five digits keep the value below 100000, so stoul cannot throw for overflow; 65536
    // to 99999 are left to the range check below.
    if (port_text.size() > 5 || !std::all_of(port_text.begin(), port_text.end(),
                                             [](unsigned char c) { return std::isdigit(c); })) {
        return false;
    }
    const unsigned long value = std::stoul(port_text);
    if (value == 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Removes "." and ".." segments from an absolute path.
std::string remove_dot_segments(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = 1;
    // The <= lets a trailing slash count: in "/a/" start reaches 3, the size, and yields an empty
    // last segment that keeps the slash in the result.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        const bool last = end == path.size();
        // A final dot segment stands for a directory, so an empty segment is added to keep the
        // slash: "/a/b/.." gives "/a/". A ".." with nothing left to remove is dropped, so "/../a"
        // gives "/a".
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (segment == ".") {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string result;
    for (const auto& segment : segments) result += "/" + segment;
    return result.empty() ? "/" : result;
}

// A request target always starts with '/': "" and "?q" become "/" and "/?q", "a" becomes "/a".
std::string normalise_target(const std::string& target) {
    if (target.empty() || target.front() != '/') return "/" + target;
    return target;
}

std::string strip_fragment(const std::string& text) { return text.substr(0, text.find('#')); }

// Read condition for the header block after the status line: it ends at the first empty line,
// which may follow the status line at once when the response has no header lines.
struct end_of_head {
    template <typename Iterator>
    std::pair<Iterator, bool> operator()(Iterator begin, Iterator end) const {
        static const char empty_line[] = "\r\n\r\n";
        Iterator i = begin;
        // The buffer starts just behind the status line, so a head without header lines shows up
        // as a lone "\r\n" that the four-byte search would miss. This test moves i, which is why
        // the search starts from begin.
        if (i != end && *i == '\r' && ++i != end && *i == '\n') return {++i, true};
        Iterator found = std::search(begin, end, empty_line, empty_line + 4);
        if (found != end) return {std::next(found, 4), true};
        return {begin, false};  // look again from the start once more has arrived
    }
};

}  // namespace
}  // namespace iface

// Lets async_read_until accept end_of_head as a match condition rather than a delimiter. It has to
// stand before the call in on_status_line().
template <>
struct boost::asio::is_match_condition<iface::end_of_head> : std::true_type {};

namespace iface {

// ---- addresses -------------------------------------------------------------------------------

std::optional<http_address_t> http_address_t::from_host_and_path(const std::string& host,
                                                                 const std::string& path) {
    http_address_t address;
    if (!parse_authority(host, address.m_host, address.m_port)) return std::nullopt;
    if (!fits_request_line(path)) return std::nullopt;
    address.m_path = normalise_target(path);
    return address;
}

std::optional<http_address_t> http_address_t::from_url(const std::string& url) {
    const auto separator = url.find("://");
    if (separator == std::string::npos || to_lower(url.substr(0, separator)) != "http") {
        return std::nullopt;
    }
    const std::string rest = strip_fragment(url.substr(separator + 3));
    const auto authority_end = std::min(rest.find_first_of("/?"), rest.size());
    return from_host_and_path(rest.substr(0, authority_end), rest.substr(authority_end));
}

// Tries the forms in turn: a full URL, "//host/path", a query alone, then a path. The last two
// start from a copy of this address and so keep its host and port. With the base "/a/b?x=1", the
// reference "c?y" gives "/a/c?y".
std::optional<http_address_t> http_address_t::resolve(const std::string& reference) const {
    const std::string ref = strip_fragment(trim(reference));
    if (ref.empty() || !fits_request_line(ref)) return std::nullopt;

    // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':' before any '/', '?'.
    const auto colon = ref.find(':');
    if (colon != std::string::npos && colon < ref.find_first_of("/?") &&
        std::isalpha(static_cast<unsigned char>(ref.front())) &&
        std::all_of(ref.begin(), ref.begin() + colon, [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        })) {
        return from_url(ref);  // only http is followed
    }
    if (ref.compare(0, 2, "//") == 0) return from_url("http:" + ref);

    http_address_t target = *this;
    // The query goes first because it may contain a '/', which rfind below would take for the end
    // of the directory.
    const std::string base_path = m_path.substr(0, m_path.find('?'));
    if (ref.front() == '?') {
        target.m_path = base_path + ref;
        return target;
    }
    const auto query = ref.find('?');
    std::string path = ref.substr(0, query);
    const std::string query_part = query == std::string::npos ? "" : ref.substr(query);
    if (path.front() != '/') path = base_path.substr(0, base_path.rfind('/') + 1) + path;
    target.m_path = remove_dot_segments(path) + query_part;
    return target;
}

// Builds the Host header value. IPv6 hosts are stored without brackets and get them back here:
// "::1" with port 8080 gives "[::1]:8080". Port 80 is left out.
std::string http_address_t::authority() const {
    std::string text = m_host.find(':') == std::string::npos ? m_host : "[" + m_host + "]";
    if (m_port != 80) text += ":" + std::to_string(m_port);
    return text;
}

// Hosts are compared as written, so two spellings that differ only in case are unequal.
bool operator==(const http_address_t& a, const http_address_t& b) {
    return a.m_host == b.m_host && a.m_port == b.m_port && a.m_path == b.m_path;
}

// ---- the client ------------------------------------------------------------------------------

// One attempt: the first request or one redirect. Every pending handler of the attempt holds it.
struct http_client_t::connection_t {
    connection_t(boost::asio::io_context& io, http_address_t address)
        : m_address(std::move(address)),
          m_resolver(io),
          m_socket(io),
          m_buffer(http_client_t::m_max_head_bytes) {}
    ~connection_t() { close(); }

    // Runs more than once for a connection, from the handlers and again from the destructor, so
    // the error of closing is dropped.
    void close() {
        error_code ignored;
        m_resolver.cancel();
        m_socket.close(ignored);
    }

    http_address_t m_address;
    tcp::resolver m_resolver;
    tcp::socket m_socket;
    // Kept here because async_write only refers to these bytes; they must live until the write has
    // completed.
    std::string m_request;
    boost::asio::streambuf m_buffer;  // holds at most the largest head allowed
    std::uint32_t m_status_code = 0;
    std::vector<std::string> m_headers;
    std::string m_body;
};

namespace {

// A read of the status line or the headers ends with not_found when the head fills the buffer
// without its end.
std::string head_failure(const error_code& ec) {
    if (ec == boost::asio::error::not_found)
        return "Error: the response's status line and headers are longer than " +
               std::to_string(http_client_t::m_max_head_bytes) + " bytes";
    return "Error: " + ec.message();
}

// Lets the delegating constructor report a bad address by throwing before any network work is
// queued.
http_address_t checked_address(const std::string& host, const std::string& path) {
    auto address = http_address_t::from_host_and_path(host, path);
    if (!address) throw std::invalid_argument("Error: invalid address " + host + " " + path);
    return *address;
}

}  // namespace

http_client_t::http_client_t(boost::asio::io_context& io_service, const std::string& host,
                             const std::string& path, std::chrono::steady_clock::duration timeout)
    : http_client_t(io_service, checked_address(host, path), timeout) {}

http_client_t::http_client_t(boost::asio::io_context& io_service, const http_address_t& address,
                             std::chrono::steady_clock::duration timeout)
    : m_io_service(io_service), m_deadline(io_service) {
    start_attempt(address);
    // Set once, outside start_attempt(), so the timeout covers the whole request with its
    // redirects and not each attempt.
    m_deadline.expires_after(timeout);
    m_deadline.async_wait([this](const error_code& ec) { on_deadline(ec); });
}

http_client_t::~http_client_t() {
    m_deadline.cancel();
    if (m_connection) m_connection->close();
}

// Replacing m_connection retires the previous attempt: its late handlers see that c differs and
// return. HTTP/1.0 with "Connection: close" makes the server mark the end of the body by closing,
// which on_body() relies on.
void http_client_t::start_attempt(const http_address_t& address) {
    auto c = std::make_shared<connection_t>(m_io_service, address);
    m_connection = c;
    c->m_request = "GET " + address.m_path + " HTTP/1.0\r\n" +
                   "Host: " + address.authority() + "\r\n" +
                   "Accept: */*\r\n" +
                   "Connection: close\r\n\r\n";
    c->m_resolver.async_resolve(
        address.m_host, std::to_string(address.m_port),
        tcp::resolver::address_configured | tcp::resolver::numeric_service,
        [this, c](const error_code& ec, const tcp::resolver::results_type& endpoints) {
            if (m_done || c != m_connection) return;
            // fail() throws, so nothing below runs after an error; the other handlers rely on this
            // too.
            if (ec) fail("Error: " + ec.message());
            boost::asio::async_connect(c->m_socket, endpoints,
                                       [this, c](const error_code& ec, const tcp::endpoint&) {
                                           on_connected(c, ec);
                                       });
        });
}

void http_client_t::on_connected(const std::shared_ptr<connection_t>& c, const error_code& ec) {
    if (m_done || c != m_connection) return;
    if (ec) fail("Error: " + ec.message());
    boost::asio::async_write(c->m_socket, boost::asio::buffer(c->m_request),
                             [this, c](const error_code& ec, std::size_t) { on_written(c, ec); });
}

void http_client_t::on_written(const std::shared_ptr<connection_t>& c, const error_code& ec) {
    if (m_done || c != m_connection) return;
    if (ec) fail("Error: " + ec.message());
    // The read may bring in more than the status line. The surplus stays in m_buffer for the
    // header read.
    boost::asio::async_read_until(c->m_socket, c->m_buffer, "\r\n",
                                  [this, c](const error_code& ec, std::size_t) {
                                      on_status_line(c, ec);
                                  });
}

void http_client_t::on_status_line(const std::shared_ptr<connection_t>& c,
                                   const error_code& ec) {
    if (m_done || c != m_connection) return;
    if (ec) fail(head_failure(ec));

    // "HTTP/1.1 200 OK" gives the version "HTTP/1.1", status 200 and message " OK" plus '\r'.
    // Reading the line to its '\n' also removes it from m_buffer, which end_of_head needs. A
    // status that is not a number leaves the stream failed.
    std::istream stream(&c->m_buffer);
    std::string version;
    std::uint32_t status = 0;
    stream >> version >> status;
    std::string message;
    std::getline(stream, message);  // keeps its leading blank and its '\r'
    if (!stream || version.compare(0, 5, "HTTP/") != 0) fail("Invalid response");
    c->m_status_code = status;

    if (status != 200 && status != 301 && status != 302) {
        fail("Response returned with status code : " + std::to_string(status) +
             " Message:" + message);
    }
    // The count is raised before the test, so the redirect that brings it to exactly
    // m_max_redirects is still followed.
    if (status != 200 && ++m_redirects > m_max_redirects) {
        fail("Error: maximum number of redirects reached");
    }

    boost::asio::async_read_until(c->m_socket, c->m_buffer, end_of_head(),
                                  [this, c](const error_code& ec, std::size_t) {
                                      on_headers(c, ec);
                                  });
}

void http_client_t::on_headers(const std::shared_ptr<connection_t>& c, const error_code& ec) {
    if (m_done || c != m_connection) return;
    if (ec) fail(head_failure(ec));

    // Header lines up to the empty line; what the buffer holds behind it is the body's start.
    std::istream stream(&c->m_buffer);
    std::string line;
    // getline removes only the '\n', so stored header lines keep their '\r' and the empty line
    // reads as "\r".
    while (c->m_buffer.size() > 0 && std::getline(stream, line) && line != "\r" && !line.empty()) {
        c->m_headers.push_back(line);
    }
    if (c->m_status_code != 200) {
        follow_redirect(c);
        return;
    }
    const auto data = c->m_buffer.data();
    c->m_body.assign(boost::asio::buffers_begin(data), boost::asio::buffers_end(data));
    // These bytes are now in m_body; left in the buffer, they would be appended a second time by
    // on_body().
    c->m_buffer.consume(c->m_buffer.size());
    read_body(c);
}

void http_client_t::read_body(const std::shared_ptr<connection_t>& c) {
    // Completes as soon as some bytes arrive. The body collects in m_body because m_buffer is
    // capped at the head size and is emptied after each read.
    boost::asio::async_read(c->m_socket, c->m_buffer, boost::asio::transfer_at_least(1),
                            [this, c](const error_code& ec, std::size_t) { on_body(c, ec); });
}

void http_client_t::on_body(const std::shared_ptr<connection_t>& c, const error_code& ec) {
    if (m_done || c != m_connection) return;
    const auto data = c->m_buffer.data();
    // Tested before appending, so m_body does not grow past the limit here. The part that arrived
    // with the headers counts as well.
    if (c->m_body.size() + c->m_buffer.size() > m_max_body_bytes)
        fail("Error: the response body is longer than " + std::to_string(m_max_body_bytes) +
             " bytes");
    c->m_body.append(boost::asio::buffers_begin(data), boost::asio::buffers_end(data));
    c->m_buffer.consume(c->m_buffer.size());
    // The server closing the connection is the normal end of the body. Only now are the results
    // copied to the client, so a redirect's status and headers never appear in them.
    if (ec == boost::asio::error::eof) {
        c->close();
        m_status_code = c->m_status_code;
        m_headers = c->m_headers;
        m_response = c->m_body;
        finish();
        return;
    }
    if (ec) fail("Error: " + ec.message());
    read_body(c);
}

void http_client_t::follow_redirect(const std::shared_ptr<connection_t>& c) {
    c->close();
    // Header names are matched as written, "Location" with a capital L.
    for (const auto& line : c->m_headers) {
        if (line.compare(0, 8, "Location") != 0) continue;
        const std::string rest = trim(line.substr(8));
        // Skips longer names that merely begin with "Location", such as "Location-Hint"; blanks
        // before the colon are accepted.
        if (rest.empty() || rest.front() != ':') continue;
        // Resolves against the address of this attempt, not of the first request, so relative
        // redirects work along a chain. The first Location line decides: if it cannot be resolved,
        // later ones are not tried.
        if (auto next = c->m_address.resolve(rest.substr(1))) {
            start_attempt(*next);
            return;
        }
        break;
    }
    fail("Error: cannot resolve redirect location");
}

void http_client_t::on_deadline(const error_code& ec) {
    // Cancelling the timer ends the wait with operation_aborted. m_done covers a timer that had
    // already expired when the request ended.
    if (ec == boost::asio::error::operation_aborted || m_done) return;
    fail("Error: the request timed out");
}

// Called from handlers, so the exception leaves through the caller's io_context::run(). m_done is
// set first so that handlers still queued return at once if the context is run again.
void http_client_t::fail(const std::string& message) {
    m_done = true;
    m_deadline.cancel();
    if (m_connection) m_connection->close();
    m_io_service.stop();
    throw std::runtime_error(message);
}

// Leaves the connection alone because on_body() has closed it by then. A stopped io_context needs
// restart() before it can run again.
void http_client_t::finish() {
    m_done = true;
    m_deadline.cancel();
    m_io_service.stop();
}

}  // namespace iface
