#include "framework/web_logger.h"

#include "framework/http_client.h"

#include <boost/asio/io_context.hpp>

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>

namespace iface {

// Everything the worker touches. The logger and its worker share it, so that a worker that cannot
// be joined in time (a name lookup that hangs, say) may be left to end on its own.
struct web_logger_t::state_t {
    std::string m_host;
    std::string m_path;
    std::chrono::milliseconds m_request_timeout;

    std::mutex m_mutex;                      // guards everything below
    std::condition_variable m_condition;     // wakes the worker
    std::condition_variable m_finished_condition;
    std::list<event_t> m_queue;              // oldest first
    bool m_stop = false;                     // no more events will come
    bool m_abandon = false;                  // the shutdown limit has passed: send nothing more
    bool m_finished = false;                 // the worker has left its loop
    boost::asio::io_context* m_current = nullptr;  // the request in flight, to cancel it
};

web_logger_t::event_t::event_t(std::string type, std::string product_name,
                               std::string product_version, std::string machine_id,
                               std::string params)
    : m_type(std::move(type)),
      m_product_name(std::move(product_name)),
      m_product_version(std::move(product_version)),
      m_machine_id(std::move(machine_id)),
      m_params(std::move(params)) {}

namespace {

const char hex_digits[] = "0123456789abcdef";

void append_escaped(std::string& out, unsigned char c) {
    out += '%';
    out += hex_digits[c >> 4];
    out += hex_digits[c & 0x0f];
}

bool is_unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

// The configured path keeps its structure; only bytes that may never stand in a request target
// are escaped.
std::string escape_path(const std::string& path) {
    static const std::string forbidden = " \"#<>\\^`{|}";
    std::string out;
    for (unsigned char c : path) {
        if (c < 0x20 || c >= 0x7f || forbidden.find(static_cast<char>(c)) != std::string::npos) {
            append_escaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string web_logger_t::escape_query_value(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (is_unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            append_escaped(out, c);
        }
    }
    return out;
}

std::string web_logger_t::cut_utf8(const std::string& text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that the cut
    // would split. A character has at most three of them; text that is no UTF-8 there is cut
    // where asked.
    std::size_t end = max_bytes;
    for (int back = 0; back < 3 && end > 0; ++back) {
        if ((static_cast<unsigned char>(text[end]) & 0xc0) != 0x80) break;
        --end;
    }
    if ((static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) end = max_bytes;
    return text.substr(0, end);
}

std::string web_logger_t::request_target(const std::string& path, const event_t& event) {
    std::string target = escape_path(path);
    target += target.find('?') == std::string::npos ? "?" : "&";
    target += "et=" + escape_query_value(event.m_type);
    target += "&pn=" + escape_query_value(event.m_product_name);
    target += "&pv=" + escape_query_value(event.m_product_version);
    target += "&mid=" + escape_query_value(event.m_machine_id);
    target += "&ep=" + escape_query_value(event.m_params);
    return target;
}

web_logger_t::web_logger_t(const std::string& host, const std::string& path,
                           std::chrono::milliseconds request_timeout,
                           std::chrono::milliseconds shutdown_limit)
    : m_state(std::make_shared<state_t>()), m_shutdown_limit(shutdown_limit) {
    m_state->m_host = host;
    m_state->m_path = path;
    m_state->m_request_timeout = request_timeout;
    m_thread = std::thread(&web_logger_t::process_queue, m_state);
}

web_logger_t::~web_logger_t() {
    state_t& state = *m_state;
    std::unique_lock<std::mutex> lock(state.m_mutex);
    state.m_stop = true;
    state.m_condition.notify_all();

    // The events queued so far may go out until the shutdown limit.
    const bool drained = state.m_finished_condition.wait_for(
        lock, m_shutdown_limit, [&] { return state.m_finished; });
    if (!drained) {
        state.m_abandon = true;
        state.m_queue.clear();
        if (state.m_current) state.m_current->stop();
        state.m_condition.notify_all();
    }
    // A stopped request returns at once; only a name lookup still running in the resolver can
    // hold the worker longer, and then it is left to end by itself.
    const bool finished = state.m_finished_condition.wait_for(
        lock, std::chrono::seconds(1), [&] { return state.m_finished; });
    lock.unlock();
    if (finished) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
}

void web_logger_t::log(const event_t& event) {
    std::lock_guard<std::mutex> lock(m_state->m_mutex);
    if (m_state->m_abandon) return;
    m_state->m_queue.push_back(event);
    m_state->m_condition.notify_one();
}

void web_logger_t::process_queue(std::shared_ptr<state_t> state) {
    // Makes the request in flight known to the destructor, which stops it once the shutdown limit
    // has passed.
    class in_flight {
    public:
        in_flight(state_t& state, boost::asio::io_context& io) : m_state(state) {
            std::lock_guard<std::mutex> lock(m_state.m_mutex);
            m_state.m_current = &io;
            if (m_state.m_abandon) io.stop();
        }
        ~in_flight() {
            std::lock_guard<std::mutex> lock(m_state.m_mutex);
            m_state.m_current = nullptr;
        }

    private:
        state_t& m_state;
    };

    for (;;) {
        std::unique_lock<std::mutex> lock(state->m_mutex);
        state->m_condition.wait(lock, [&] {
            return !state->m_queue.empty() || state->m_stop || state->m_abandon;
        });
        if (state->m_queue.empty() || state->m_abandon) break;
        const event_t event = state->m_queue.front();
        state->m_queue.pop_front();
        lock.unlock();

        try {
            boost::asio::io_context io;
            http_client_t client(io, state->m_host, request_target(state->m_path, event),
                                 state->m_request_timeout);
            in_flight registered(*state, io);
            io.run();
            // The response is not used.
        } catch (...) {
            // The service is unreachable or answered badly: the event is dropped.
        }
    }
    std::lock_guard<std::mutex> lock(state->m_mutex);
    state->m_finished = true;
    state->m_finished_condition.notify_all();
}

}  // namespace iface
