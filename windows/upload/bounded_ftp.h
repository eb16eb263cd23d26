#pragma once
// The crash upload's FTP client: the few commands the upload needs, each reply line, each reply
// and the whole session kept within the bounds of `crash_upload_limits`, so that a server that
// sends endless replies, goes silent or trickles can neither fill the memory nor keep the
// progress dialog open. Passive mode and binary transfers, as the upload has always used. Used
// by one thread; blocking calls, run on a private Boost.Asio io_context.
#include "framework/http_client.h"  // before any Boost.Asio header

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "windows/crash_upload.h"

namespace iface {

// The server broke a bound, refused the session, or the connection failed: the upload ends.
class ftp_failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class bounded_ftp {
public:
    // The session's time starts now.
    explicit bounded_ftp(const crash_upload_limits& limits);
    ~bounded_ftp();

    bounded_ftp(const bounded_ftp&) = delete;
    bounded_ftp& operator=(const bounded_ftp&) = delete;

    // Connects to `host` on `port`, reads the greeting and logs in. Throws ftp_failure when the
    // connection fails or the server does not let the user in.
    void open(const std::string& host, std::uint16_t port, const std::string& user,
              const std::string& password);

    // Sends one command and reads its reply; the reply code (a negative reply is no failure).
    int command(const std::string& verb, const std::string& argument);

    // Starts storing `name` in binary mode over a passive data connection: false when the
    // server refuses (no transfer then).
    bool begin_upload(const std::string& name);
    // Sends the next bytes of the file being stored.
    void write(const char* data, std::size_t size);
    // Ends the data transfer and reads the server's reply to it; whether the file was stored.
    bool end_upload();

    // Ends the session (QUIT) and closes the connection.
    void close();

private:
    struct reply {
        int code = 0;
        std::string last_line;
    };

    template <typename Start>
    std::size_t await(Start&& start);
    template <typename Start>
    boost::system::error_code await_error(Start&& start);
    void abandon();

    void send_line(const std::string& line, const std::string& shown);
    std::string read_line();
    reply read_reply();
    reply exchange(const std::string& verb, const std::string& argument);

    crash_upload_limits m_limits;
    std::chrono::steady_clock::time_point m_deadline;
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::resolver m_resolver;
    boost::asio::ip::tcp::socket m_control;
    boost::asio::ip::tcp::socket m_data;
    // Bytes of the control connection not yet taken as lines: never more than one line's bound.
    std::string m_received;
};

}  // namespace iface
