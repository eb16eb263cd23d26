// The crash upload's bounded FTP client.
#include "bounded_ftp.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include <wx/log.h>

namespace iface {

namespace {

using boost::asio::ip::tcp;
using error_code = boost::system::error_code;

const char* const trace_mask = "ftp";
// How much of a reply line the trace shows.
const std::size_t traced_reply_length = 200;

// Sets the waiting call's result; the operation's own completion handler calls it.
struct completion {
    // Both pointers lead into the frame of await_error, so copies of this object may be passed
    // around freely, but none may run after that call has returned.
    bool* done;
    error_code* result;
    void operator()(const error_code& error) const {
        *result = error;
        *done = true;
    }
};

bool holds_line_break(const std::string& text) {
    // The explicit length of 3 keeps the zero byte in the set; without it the string would end
    // before that byte and a zero in an argument would pass.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The data port of a "227" reply: the six numbers h1,h2,h3,h4,p1,p2 that follow the code
// (RFC 1123 4.1.2.6: found by the first digit, parentheses or not). The address the server names
// is not used: the data connection goes to the server the control connection reached.
std::optional<std::uint16_t> passive_port(const std::string& line) {
    // The search starts behind the three digits of the code, which would otherwise be taken for
    // h1. A bare "227" leaves nothing to scan and gives no port.
    std::size_t at = 3;
    while (at < line.size() && !std::isdigit(static_cast<unsigned char>(line[at])))
        ++at;
    unsigned numbers[6];
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (at >= line.size() || line[at] != ',')
                return std::nullopt;
            ++at;
        }
        // At most three digits are taken, so the value stays below 1000 and cannot overflow. In
        // the first five numbers a fourth digit then fails the comma test of the next round.
        const std::size_t begin = at;
        unsigned value = 0;
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) &&
               at - begin < 3)
            value = value * 10 + static_cast<unsigned>(line[at++] - '0');
        if (at == begin || value > 255)
            return std::nullopt;
        numbers[i] = value;
    }
    // The high byte comes first: "(10,0,0,5,195,80)" gives 195 * 256 + 80 = 50000. Both parts are
    // at most 255, so the sum is at most 65535 and fits the return type.
    const unsigned port = numbers[4] * 256 + numbers[5];
    if (port == 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

}  // namespace

// The deadline is fixed once, here, and shared by every later wait; time spent between
// construction and open() counts too.
bounded_ftp::bounded_ftp(const crash_upload_limits& limits)
    : m_limits(limits),
      m_deadline(std::chrono::steady_clock::now() + limits.session_time),
      m_resolver(m_io),
      m_control(m_io),
      m_data(m_io) {
    // The shortest reply, three digits and a line feed, takes 4 bytes. With a limit of 0,
    // read_line() would fail before it read anything.
    m_limits.reply_line_bytes = std::max<std::size_t>(m_limits.reply_line_bytes, 4);
}

// No QUIT is sent here, since that could block or throw. The overloads that take an error code
// keep the destructor from throwing when a socket is already closed.
bounded_ftp::~bounded_ftp() {
    error_code ignored;
    m_data.close(ignored);
    m_control.close(ignored);
}

// Runs the io_context until the operation that `start` begins has completed; its error, if any.
// Past the session's deadline every connection is closed and the session fails.
template <typename Start>
error_code bounded_ftp::await_error(Start&& start) {
    bool done = false;
    error_code result;
    start(completion{&done, &result});
    // The context stops when it runs out of work, as it does after each finished operation.
    // Without the restart the next wait would return at once with nothing run.
    m_io.restart();
    while (!done) {
        // One handler run need not be the end: connecting and writing can take several inner
        // steps, so the loop goes on until `done` is set. The clock is tested each round, so a
        // steady flow of small steps cannot outlast the deadline.
        if (std::chrono::steady_clock::now() < m_deadline && m_io.run_one_until(m_deadline) > 0)
            continue;
        if (done)
            break;
        // The operation's handler still refers to this frame: let it run, cancelled.
        abandon();
        m_io.restart();
        m_io.run();
        throw ftp_failure("the upload took longer than its bound");
    }
    // The error is returned, not thrown, so that the caller can add its own words or, as
    // begin_upload() does, treat it as a refusal. Only the deadline throws from here.
    return result;
}

template <typename Start>
std::size_t bounded_ftp::await(Start&& start) {
    std::size_t bytes = 0;
    // `bytes` is passed by reference for the handler to fill. A connection closed by the server
    // arrives as an error too, so a reading loop built on this does not spin on empty reads.
    const error_code error = await_error([&](completion done) { start(done, bytes); });
    if (error)
        throw ftp_failure(error.message());
    return bytes;
}

// It need not know which operation is pending: whichever it is gets cancelled. The cancelled
// handler is only queued, so the caller must still run the context. The session cannot be used
// afterwards.
void bounded_ftp::abandon() {
    error_code ignored;
    m_resolver.cancel();
    m_data.close(ignored);
    m_control.close(ignored);
}

void bounded_ftp::open(const std::string& host, std::uint16_t port, const std::string& user,
                       const std::string& password) {
    tcp::resolver::results_type endpoints;
    error_code error = await_error([&](completion done) {
        m_resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                                 [done, &endpoints](const error_code& e,
                                                    const tcp::resolver::results_type& found) {
                                     endpoints = found;
                                     done(e);
                                 });
    });
    if (error)
        throw ftp_failure("cannot resolve the upload host: " + error.message());
    error = await_error([&](completion done) {
        // The endpoints are tried in turn until one accepts; an error means that none did.
        boost::asio::async_connect(m_control, endpoints,
                                   [done](const error_code& e, const tcp::endpoint&) { done(e); });
    });
    if (error)
        throw ftp_failure("cannot connect to the upload host: " + error.message());

    // The server speaks first. If its greeting were left unread, each later command would be
    // paired with the reply to the one before it.
    if (read_reply().code / 100 != 2)
        throw ftp_failure("the upload host does not serve");
    if (user.empty())
        return;
    reply answer = exchange("USER", user);
    // A 331 asks for the password, while a 230 to USER alone already means logged in and skips
    // PASS. A further 3xx after PASS, such as 332, counts as refused.
    if (answer.code / 100 == 3)
        answer = exchange("PASS", password);
    if (answer.code / 100 != 2)
        throw ftp_failure("the upload host refused the login");
}

// A refusal such as 550 comes back as a plain code, so the upload can go on when MKD fails. A lost
// connection or a broken bound still throws.
int bounded_ftp::command(const std::string& verb, const std::string& argument) {
    return exchange(verb, argument).code;
}

// After true the caller must finish with end_upload(), because the final reply to STOR is still to
// come. After false the control connection remains usable for further commands.
bool bounded_ftp::begin_upload(const std::string& name) {
    if (exchange("TYPE", "I").code / 100 != 2)
        return false;
    const reply passive = exchange("PASV", "");
    const std::optional<std::uint16_t> port =
        passive.code == 227 ? passive_port(passive.last_line) : std::nullopt;
    if (!port)
        return false;
    error_code error;
    const tcp::endpoint server = m_control.remote_endpoint(error);
    if (error)
        throw ftp_failure("the control connection is gone: " + error.message());
    error = await_error([&](completion done) {
        m_data.async_connect(tcp::endpoint(server.address(), *port),
                             [done](const error_code& e) { done(e); });
    });
    if (error) {
        m_data.close(error);
        return false;
    }
    // A 1xx such as 150 says that the server is ready for the data.
    if (exchange("STOR", name).code / 100 != 1) {
        m_data.close(error);
        return false;
    }
    return true;
}

// The write completes only when all `size` bytes are handed over or an error occurs, so there is
// no partial count to return. The call blocks until then, so `data` need only stay valid during
// it.
void bounded_ftp::write(const char* data, std::size_t size) {
    await([&](completion done, std::size_t& written) {
        boost::asio::async_write(m_data, boost::asio::buffer(data, size),
                                 [done, &written](const error_code& e, std::size_t n) {
                                     written = n;
                                     done(e);
                                 });
    });
}

bool bounded_ftp::end_upload() {
    // Closing the data connection ends the transfer; the server then answers on the control
    // connection.
    error_code ignored;
    m_data.shutdown(tcp::socket::shutdown_send, ignored);
    m_data.close(ignored);
    // This is the second reply to STOR, for example 226. It has to be read even if the file was
    // cut short, or QUIT would receive it as its own answer.
    return read_reply().code / 100 == 2;
}

void bounded_ftp::close() {
    // The code of the reply does not matter, but a failure here throws and leaves the closing to
    // the destructor.
    exchange("QUIT", "");
    error_code ignored;
    m_control.shutdown(tcp::socket::shutdown_both, ignored);
    m_control.close(ignored);
}

void bounded_ftp::send_line(const std::string& line, const std::string& shown) {
    wxLogTrace(trace_mask, "==> %s", wxString::FromAscii(shown.c_str()));
    // The asio buffer only refers to this string, which must therefore live until await() returns.
    const std::string bytes = line + "\r\n";
    await([&](completion done, std::size_t& written) {
        boost::asio::async_write(m_control, boost::asio::buffer(bytes),
                                 [done, &written](const error_code& e, std::size_t n) {
                                     written = n;
                                     done(e);
                                 });
    });
}

std::string bounded_ftp::read_line() {
    const std::size_t bound = m_limits.reply_line_bytes;
    for (;;) {
        const std::size_t end = m_received.find('\n');
        if (end != std::string::npos) {
            if (end + 1 > bound)
                throw ftp_failure("a reply line of the upload host is longer than its bound");
            std::string line = m_received.substr(0, end);
            // One read may bring several lines; what follows the line feed stays for the next
            // call.
            m_received.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        if (m_received.size() >= bound)
            throw ftp_failure("a reply line of the upload host is longer than its bound");
        char buffer[4096];
        // The room is at least 1 because of the test above, and m_received never grows past the
        // bound.
        const std::size_t room = std::min(sizeof buffer, bound - m_received.size());
        const std::size_t n = await([&](completion done, std::size_t& read) {
            m_control.async_read_some(boost::asio::buffer(buffer, room),
                                      [done, &read](const error_code& e, std::size_t count) {
                                          read = count;
                                          done(e);
                                      });
        });
        m_received.append(buffer, n);
    }
}

// A reply (RFC 959 4.2): "ddd text", or "ddd-text" and further lines up to one that begins with
// the same code and a space.
bounded_ftp::reply bounded_ftp::read_reply() {
    const std::string first = read_line();
    // "220", "220 ready" and "220-ready" pass; "2200" does not. The digit tests also ensure that
    // the conversion to a number below cannot fail.
    const bool coded = first.size() >= 3 && std::isdigit(static_cast<unsigned char>(first[0])) &&
                       std::isdigit(static_cast<unsigned char>(first[1])) &&
                       std::isdigit(static_cast<unsigned char>(first[2])) &&
                       (first.size() == 3 || first[3] == ' ' || first[3] == '-');
    if (!coded)
        throw ftp_failure("the upload host answered something that is no reply");
    wxLogTrace(trace_mask, "<== %s",
               wxString::FromAscii(first.substr(0, traced_reply_length).c_str()));
    reply answer;
    answer.code = std::stoi(first.substr(0, 3));
    answer.last_line = first;
    // The 2 stands for the line end that read_line() removed, so that a flood of empty lines also
    // uses up the reply's bound.
    std::size_t total = first.size() + 2;
    if (first.size() > 3 && first[3] == '-') {
        const std::string last = first.substr(0, 3) + ' ';
        for (;;) {
            std::string line = read_line();
            total += line.size() + 2;
            if (total > m_limits.reply_bytes)
                throw ftp_failure("a reply of the upload host is longer than its bound");
            // After "230-Welcome", a line "230-more" or plain text continues the reply; "230
            // Logged in" or a bare "230" ends it.
            const bool ends = line.compare(0, last.size(), last) == 0 || line == last.substr(0, 3);
            answer.last_line = std::move(line);
            if (ends)
                break;
        }
    }
    return answer;
}

bounded_ftp::reply bounded_ftp::exchange(const std::string& verb, const std::string& argument) {
    // A line end inside an argument would smuggle in a command of its own.
    if (holds_line_break(argument))
        throw ftp_failure("an FTP argument holds a line end or a zero byte");
    const std::string line = argument.empty() ? verb : verb + ' ' + argument;
    // The trace gets its own text so that the password stays out of the log.
    send_line(line, verb == "PASS" ? "PASS ****" : line);
    return read_reply();
}

}  // namespace iface
