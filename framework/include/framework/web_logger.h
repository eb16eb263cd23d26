#pragma once
// Usage events sent to the maker's web service without blocking the caller. `log` queues the
// event; one worker thread sends the queued events in order, each as one HTTP GET
//   <path>?et=<type>&pn=<product name>&pv=<product version>&mid=<machine id>&ep=<parameters>
// with every value percent-encoded on its own as UTF-8, a fresh http_client_t and a deadline per
// request. Failures are dropped. The destructor gives the events still queued a bounded time to
// go out, then abandons the rest.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace iface {

class web_logger_t {
public:
    struct event_t {
        event_t(std::string type, std::string product_name, std::string product_version,
                std::string machine_id, std::string params);

        std::string m_type;             // et
        std::string m_product_name;     // pn
        std::string m_product_version;  // pv
        std::string m_machine_id;       // mid
        std::string m_params;           // ep
    };

    static constexpr std::chrono::milliseconds default_request_timeout{5000};
    static constexpr std::chrono::milliseconds default_shutdown_limit{3000};

    // `host` may carry ":port"; `path` is the logging page, for instance "/log.php".
    // Starts the worker thread; a thread that cannot be created throws std::system_error.
    web_logger_t(const std::string& host, const std::string& path,
                 std::chrono::milliseconds request_timeout = default_request_timeout,
                 std::chrono::milliseconds shutdown_limit = default_shutdown_limit);
    // Lets the worker send what is queued for at most the shutdown limit, then cancels the
    // request in flight, drops the rest and ends the worker.
    virtual ~web_logger_t();

    web_logger_t(const web_logger_t&) = delete;
    web_logger_t& operator=(const web_logger_t&) = delete;

    // Queues a copy of the event and returns; never waits for the network. Any thread.
    virtual void log(const event_t& event);

    // The request target for an event: the path, then the query with each value escaped.
    static std::string request_target(const std::string& path, const event_t& event);

    // Percent-encodes every byte of UTF-8 text except the unreserved characters
    // (letters, digits, '-', '.', '_', '~'), with lower-case hexadecimal digits.
    static std::string escape_query_value(const std::string& text);

    // The longest start of UTF-8 `text` of at most `max_bytes` bytes that ends between two
    // characters; a text that already fits is returned whole.
    static std::string cut_utf8(const std::string& text, std::size_t max_bytes);

private:
    struct state_t;  // shared with the worker, which may outlive the logger when abandoned

    static void process_queue(std::shared_ptr<state_t> state);

    std::shared_ptr<state_t> m_state;
    std::chrono::milliseconds m_shutdown_limit;
    std::thread m_thread;
};

}  // namespace iface
