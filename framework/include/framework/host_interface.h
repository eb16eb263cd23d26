#pragma once
// The one door between C++ and the host's Ruby interpreter.
//
// Every call into Ruby goes through `protect`: the call runs under rb_protect, and a Ruby error
// raised inside it comes back as a C++ `ruby_error` that carries the Ruby exception object, so a
// Ruby error never unwinds through C++ frames. The entries that Ruby calls (module functions,
// the extension's init function) run their body through `entry`, which lets C++ unwinding
// finish first and then either re-raises the carried Ruby exception in the caller or answers a
// fallback after logging a C++ failure. Only this header's implementation includes ruby.h.
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <vector>

#include "framework/host_value.h"

namespace iface {

// A Ruby error raised by a call into the host. Holds the exception object, kept alive against
// Ruby's garbage collector for as long as any copy of this object exists.
class ruby_error : public std::runtime_error {
public:
    ruby_error(VALUE exception, const std::string& description);
    VALUE exception() const;

private:
    struct holder;
    std::shared_ptr<holder> m_holder;
};

// Runs `call` under rb_protect. The function must only make Ruby C API calls: a C++ exception
// must not leave it. A Ruby error raised inside becomes a `ruby_error`.
VALUE protect(VALUE (*call)(VALUE), VALUE argument);
VALUE protect(const std::function<VALUE()>& call);

// A new `TypeError` with the given message, as a `ruby_error` ready to be thrown.
ruby_error type_error(const std::string& message);

// Raises the exception in the calling Ruby frame; never returns. Only for `entry`.
[[noreturn]] void raise_exception(VALUE exception);

// Where entries report a C++ failure they swallowed (entry name, description).
using failure_reporter = std::function<void(const std::string& entry, const std::string& what)>;
void set_failure_reporter(failure_reporter reporter);
void report_failure(const std::string& entry, const std::string& what);

// Runs the body of a Ruby-visible function. A `ruby_error` is re-raised into Ruby once the C++
// frames are gone; any other exception is reported and the entry answers `fallback`.
// Inside a timed `call` (see `time_host_calls`), Ruby's calls into the extension are the
// extension's time: an entry holds one of these while its body runs.
class host_time_pause {
public:
    host_time_pause();
    ~host_time_pause();
    host_time_pause(const host_time_pause&) = delete;
    host_time_pause& operator=(const host_time_pause&) = delete;

private:
    int m_depth;
};

template <typename Body>
VALUE entry(const char* name, VALUE fallback, Body&& body) {
    const host_time_pause pause;
    VALUE pending = host_nil;
    bool raise = false;
    try {
        return body();
    } catch (const ruby_error& e) {
        pending = e.exception();
        raise = true;
    } catch (const std::exception& e) {
        report_failure(name, e.what());
    } catch (...) {
        report_failure(name, "unknown exception");
    }
    if (raise)
        raise_exception(pending);
    return fallback;
}

// ---- Values ----

inline VALUE to_host(bool b) { return b ? host_true : host_false; }
inline bool is_nil(VALUE v) { return v == host_nil; }
// Only Ruby true counts as true.
inline bool is_true(VALUE v) { return v == host_true; }
bool is_string(VALUE v);
bool is_array(VALUE v);

VALUE str_new(const std::string& utf8);                              // a new UTF-8 String
VALUE str_new_enc(const std::string& text, const std::string& encoding);  // tagged by name
std::string to_string(VALUE string);  // text of a String; a zero byte raises ArgumentError
std::string to_s(VALUE value);        // `value.to_s`
std::string to_bytes(VALUE string);   // the bytes of a String, zero bytes included
long long to_int64(VALUE integer);
int to_int32(VALUE integer);              // out of range raises RangeError
unsigned int to_uint32(VALUE integer);    // out of range raises RangeError
double to_double(VALUE number);
VALUE int_new(long long v);
VALUE float_new(double v);
VALUE array_new(const std::vector<VALUE>& elements);
// A new Array of Integers.
VALUE int_array_new(const std::vector<long long>& elements);
// A new Array of Floats.
VALUE float_array_new(const std::vector<double>& elements);
long array_length(VALUE array);
VALUE array_at(VALUE array, long index);
bool is_integer(VALUE v);  // a Ruby Integer of any size
// The value of an Integer within 64 bits; false (raising nothing) for anything else.
bool integer_value(VALUE v, long long& out);
// Element `index` of an Array as an Integer within 64 bits; false for a non-Array, an index out
// of range or an element that is no such Integer. Raises nothing.
bool array_integer_at(VALUE array, long index, long long& out);
// The class of an object by the interpreter's own rule (its singleton class when it has one).
VALUE class_of(VALUE object);

// ---- Garbage collector ----

// False once the interpreter has begun to end (after its at-exit procedures): objects destroyed
// later, by the process's own exit, must not call into Ruby any more. The first call arranges
// the watch; the start-up makes it.
bool interpreter_running();

// Keeps the object stored at `address` alive until `gc_unregister` of the same address; the
// variable may be changed in between and keeps whatever it holds alive.
void gc_register(VALUE* address);
void gc_unregister(VALUE* address);

// Keeps the variable at `address` registered for its own lifetime. As a member declared after
// the variable, it unregisters it also when the owner's constructor fails. After the
// interpreter has ended it leaves Ruby alone.
class gc_root {
public:
    explicit gc_root(VALUE* address) : m_address(address) { gc_register(address); }
    ~gc_root() {
        if (interpreter_running())
            gc_unregister(m_address);
    }
    gc_root(const gc_root&) = delete;
    gc_root& operator=(const gc_root&) = delete;

private:
    VALUE* m_address;
};

// How many registered addresses lie in [begin, begin + size): none may lie in memory that was
// given back (a check for tests).
std::size_t gc_registered_within(const void* begin, std::size_t size);

// ---- Calls ----

// `receiver.method(arguments...)`.
VALUE call(VALUE receiver, const char* method, std::initializer_list<VALUE> arguments = {});
VALUE call(VALUE receiver, const char* method, const std::vector<VALUE>& arguments);
// For benchmarks: while on, the time of each outermost `call`, from the call until it returns,
// less the entries into the extension that Ruby makes inside it, adds up in `host_call_seconds`
// (the extension's own time is the rest). Off by default; switching it on starts from zero.
void time_host_calls(bool on);
double host_call_seconds();
// The host's undo operations that the extension opened through `call` ("start_operation"
// answered true) and has not committed or aborted yet on the same receiver, oldest first: what
// a fault of the extension's own code left open.
std::vector<VALUE> open_operations();
// Aborts, newest first, the operations of `open_operations` beyond its first `keep`: those that
// a fault left open. A Ruby error of an abort is reported and swallowed.
void abort_operations(std::size_t keep);
// Evaluates Ruby text at the top level.
VALUE eval(const std::string& text);
// A constant of the top level (`Object`), such as the `Sketchup` module.
VALUE top_constant(const char* name);
// A constant of a module or class, found by the host's constant lookup.
VALUE const_get(VALUE module, const char* name);
// A class variable of a module or class.
VALUE class_variable(VALUE module, const char* name);

// ---- Definitions ----

// The module named `name` at the top level, created when missing.
VALUE define_module(const std::string& name);
// Defines a module function. `function` takes the receiver and then `arity` values.
void define_module_function(VALUE module, const char* name, void* function, int arity);

// A signature-checked form of the above for static functions taking only host values.
template <typename... Args>
void define_module_function(VALUE module, const char* name, VALUE (*function)(VALUE, Args...)) {
    static_assert((std::is_same<Args, VALUE>::value && ...), "module functions take host values");
    define_module_function(module, name, reinterpret_cast<void*>(function),
                           static_cast<int>(sizeof...(Args)));
}

}  // namespace iface
