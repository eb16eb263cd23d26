#pragma once
// The extension's one network client: a single HTTP/1.0 GET, following redirects, under an overall
// deadline. Asynchronous inside, used synchronously:
//
//   boost::asio::io_context io;
//   iface::http_client_t client(io, "example.org:8080", "/log.php?et=init", std::chrono::seconds(5));
//   io.run();                       // throws std::runtime_error on any failure or at the deadline
//   client.m_status_code, client.m_headers, client.response()
//
// The caller keeps the client alive until run() has returned and destroys it before or together
// with the io_context. One client serves one request and is not shared between threads.

// glibc's <net/if.h>, which Boost.Asio includes, declares a `struct iface` that clashes with the
// framework's namespace of that name. Including it here first, under another name, makes the
// later inclusion by Boost.Asio a no-op. Include this header before any Boost.Asio header.
#if __has_include(<net/if.h>)
#define iface carvex_glibc_iface
#include <net/if.h>
#undef iface
#endif

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace iface {

// Where a request goes: a host name or address, a TCP port and a request target (path and query).
struct http_address_t {
    std::string m_host;          // name or address; an IPv6 address without its brackets
    std::uint16_t m_port = 80;
    std::string m_path = "/";    // never empty

    // "host", "host:port" or "[v6-address]:port" with a path; an empty path becomes "/".
    // Empty: the host is empty or the port is not a number from 1 to 65535.
    static std::optional<http_address_t> from_host_and_path(const std::string& host,
                                                            const std::string& path);
    // "http://host[:port][/path][?query]" (scheme case-insensitive; a fragment is dropped).
    // Empty for any other scheme or a malformed address.
    static std::optional<http_address_t> from_url(const std::string& url);

    // The address a redirect's Location value names, read relative to this address: an absolute
    // http URL, "//host[:port]/path", "/path", "path" (merged with this path's folder) or "?query".
    // Empty for other schemes (https included) and malformed values.
    std::optional<http_address_t> resolve(const std::string& reference) const;

    // The "Host: " value: the host, with ":port" when the port is not 80.
    std::string authority() const;
};

bool operator==(const http_address_t& a, const http_address_t& b);

class http_client_t {
public:
    // Starts the request to `host` (which may carry ":port") for `path` and starts the deadline,
    // then returns; nothing happens until the caller runs the io_context. An address that cannot
    // be parsed throws std::invalid_argument here.
    http_client_t(boost::asio::io_context& io_service, const std::string& host,
                  const std::string& path, std::chrono::steady_clock::duration timeout);
    http_client_t(boost::asio::io_context& io_service, const http_address_t& address,
                  std::chrono::steady_clock::duration timeout);
    ~http_client_t();

    http_client_t(const http_client_t&) = delete;
    http_client_t& operator=(const http_client_t&) = delete;

    // Body of the final response.
    std::string response() const { return m_response; }

    // Results of a completed request; they stay 0 and empty unless the request completed.
    std::uint32_t m_status_code = 0;
    std::vector<std::string> m_headers;   // header lines, in order, each ending in its '\r'
    std::string m_response;
    std::uint32_t m_redirects = 0;        // redirects followed
    static constexpr std::uint32_t m_max_redirects = 5;
    // What a response may hold; a longer one is a failure, so that a server that sends without
    // end cannot grow the process. The status line and the headers together:
    static constexpr std::size_t m_max_head_bytes = 64 * 1024;
    static constexpr std::size_t m_max_body_bytes = 4 * 1024 * 1024;

private:
    struct connection_t;

    void start_attempt(const http_address_t& address);
    void on_connected(const std::shared_ptr<connection_t>& c, const boost::system::error_code& ec);
    void on_written(const std::shared_ptr<connection_t>& c, const boost::system::error_code& ec);
    void on_status_line(const std::shared_ptr<connection_t>& c,
                        const boost::system::error_code& ec);
    void on_headers(const std::shared_ptr<connection_t>& c, const boost::system::error_code& ec);
    void read_body(const std::shared_ptr<connection_t>& c);
    void on_body(const std::shared_ptr<connection_t>& c, const boost::system::error_code& ec);
    void follow_redirect(const std::shared_ptr<connection_t>& c);
    void on_deadline(const boost::system::error_code& ec);
    [[noreturn]] void fail(const std::string& message);
    void finish();

    boost::asio::io_context& m_io_service;
    boost::asio::steady_timer m_deadline;
    std::shared_ptr<connection_t> m_connection;   // the attempt in progress
    bool m_done = false;                          // completed, failed or past the deadline
};

}  // namespace iface
