// The host adapter: the only translation unit of the framework that talks to the Ruby C API
// directly. Everything here that may raise a Ruby error runs under `protect`.
#include "framework/host_interface.h"

#include <ruby.h>
#include <ruby/encoding.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>

// The framework compares values with its own constants, so these must be the same bits as Ruby's;
// a build against a Ruby where they differ stops here.
static_assert(sizeof(VALUE) == sizeof(uintptr_t), "host values are machine words");
static_assert(iface::host_nil == Qnil, "host nil is Ruby nil");
static_assert(iface::host_true == Qtrue, "host true is Ruby true");
static_assert(iface::host_false == Qfalse, "host false is Ruby false");

namespace iface {

// ---- ruby_error ----

struct ruby_error::holder {
    VALUE value;
    // Ruby's collector does not look into C++ heap memory, so the address is registered as a root.
    // It must stay put until the destructor, hence no copying.
    explicit holder(VALUE v) : value(v) { rb_gc_register_address(&value); }
    ~holder() { rb_gc_unregister_address(&value); }
    holder(const holder&) = delete;
    holder& operator=(const holder&) = delete;
};

// Copies of the error, as made while it is thrown, share one holder and so one registration.
ruby_error::ruby_error(VALUE exception, const std::string& description)
    : std::runtime_error(description), m_holder(std::make_shared<holder>(exception)) {}

VALUE ruby_error::exception() const { return m_holder->value; }

namespace {

// "Class: message" of an exception, without letting anything raise.
VALUE describe_body(VALUE exception) {
    VALUE klass = rb_class_name(rb_obj_class(exception));
    VALUE message = rb_funcall(exception, rb_intern("message"), 0);
    VALUE text = rb_str_dup(rb_obj_as_string(klass));
    rb_str_cat_cstr(text, ": ");
    rb_str_append(text, rb_obj_as_string(message));
    return text;
}

// `message` may be overridden in Ruby and raise in turn; that second error is dropped and a fixed
// text is used.
std::string describe(VALUE exception) {
    int state = 0;
    VALUE text = rb_protect(describe_body, exception, &state);
    if (state) {
        rb_set_errinfo(Qnil);
        return "Ruby error";
    }
    return std::string(RSTRING_PTR(text), static_cast<size_t>(RSTRING_LEN(text)));
}

[[noreturn]] void throw_pending() {
    VALUE exception = rb_errinfo();
    // The pending error is cleared before the C++ exception starts, or Ruby would still find it
    // set later on.
    rb_set_errinfo(Qnil);
    if (NIL_P(exception))  // a non-local exit without an exception object (throw, break)
        exception = rb_exc_new_cstr(rb_eRuntimeError, "non-local exit through the extension");
    throw ruby_error(exception, describe(exception));
}

VALUE call_function(VALUE pointer) {
    return (*reinterpret_cast<const std::function<VALUE()>*>(pointer))();
}

}  // namespace

// A Ruby error is a jump that skips C++ destructors. rb_protect stops it here and throw_pending
// continues it as a ruby_error, which unwinds normally. Inside `call` itself the jump still
// happens, so objects that need a destructor should not live there.
VALUE protect(VALUE (*call)(VALUE), VALUE argument) {
    int state = 0;
    VALUE result = rb_protect(call, argument, &state);
    if (state)
        throw_pending();
    return result;
}

VALUE protect(const std::function<VALUE()>& call) {
    // The function's address travels as a VALUE, which is a machine word. It stays valid because
    // the call is finished before this returns.
    return protect(call_function, reinterpret_cast<VALUE>(&call));
}

namespace {

// A C value read by Ruby C API calls that may raise, under `protect`.
template <typename T, typename Compute>
T protected_value(Compute compute) {
    // The result leaves through this variable, since `protect` can only return a VALUE.
    T value{};
    protect([&] {
        value = compute();
        return Qnil;
    });
    return value;
}

}  // namespace

// Only builds the error; the caller has to throw it.
ruby_error type_error(const std::string& message) {
    VALUE exception = protect([&] { return rb_exc_new_cstr(rb_eTypeError, message.c_str()); });
    return ruby_error(exception, "TypeError: " + message);
}

// Does not return: it jumps back into Ruby, so no C++ object that needs its destructor may be
// alive in the frames it leaves.
void raise_exception(VALUE exception) { rb_exc_raise(exception); }

// ---- Values ----

bool is_string(VALUE v) { return RB_TYPE_P(v, T_STRING); }
bool is_array(VALUE v) { return RB_TYPE_P(v, T_ARRAY); }

VALUE str_new(const std::string& utf8) {
    return protect([&] { return rb_utf8_str_new(utf8.data(), static_cast<long>(utf8.size())); });
}

VALUE str_new_enc(const std::string& text, const std::string& encoding) {
    return protect([&] {
        // An unknown name becomes a Ruby ArgumentError and so a ruby_error. A known one only
        // labels the bytes, which are not converted.
        const int index = rb_enc_find_index(encoding.c_str());
        if (index < 0)
            rb_raise(rb_eArgError, "unknown encoding name - %s", encoding.c_str());
        VALUE s = rb_str_new(text.data(), static_cast<long>(text.size()));
        rb_enc_associate_index(s, index);
        return s;
    });
}

std::string to_string(VALUE string) {
    VALUE checked = protect([&] {
        VALUE s = string;
        rb_string_value_cstr(&s);  // raises TypeError for a non-String, ArgumentError on a NUL
        return s;
    });
    // Read from `checked` and not from the argument: an object that converts itself to a String is
    // replaced by that String in the check.
    return std::string(RSTRING_PTR(checked), static_cast<size_t>(RSTRING_LEN(checked)));
}

std::string to_bytes(VALUE string) {
    VALUE checked = protect([&] {
        VALUE s = string;
        StringValue(s);  // raises TypeError for a non-String
        return s;
    });
    return std::string(RSTRING_PTR(checked), static_cast<size_t>(RSTRING_LEN(checked)));
}

// Takes any object, but goes through to_string, so a text with a NUL inside still throws.
std::string to_s(VALUE value) { return to_string(protect([&] { return rb_obj_as_string(value); })); }

long long to_int64(VALUE integer) {
    return protected_value<long long>([&] { return NUM2LL(integer); });
}

int to_int32(VALUE integer) {
    return protected_value<int>([&] { return NUM2INT(integer); });
}

unsigned int to_uint32(VALUE integer) {
    return protected_value<unsigned int>([&] { return NUM2UINT(integer); });
}

double to_double(VALUE number) {
    return protected_value<double>([&] { return NUM2DBL(number); });
}

VALUE int_new(long long v) { return protect([&] { return LL2NUM(v); }); }
VALUE float_new(double v) { return protect([&] { return DBL2NUM(v); }); }

VALUE array_new(const std::vector<VALUE>& elements) {
    // The elements sit in heap memory that the collector does not scan; until they are in the
    // array, the caller must keep them reachable in another way.
    return protect([&] {
        return rb_ary_new_from_values(static_cast<long>(elements.size()), elements.data());
    });
}

VALUE int_array_new(const std::vector<long long>& elements) {
    return protect([&] {
        VALUE array = rb_ary_new_capa(static_cast<long>(elements.size()));
        for (long long v : elements)
            rb_ary_push(array, LL2NUM(v));
        return array;
    });
}

VALUE float_array_new(const std::vector<double>& elements) {
    return protect([&] {
        VALUE array = rb_ary_new_capa(static_cast<long>(elements.size()));
        for (double v : elements)
            rb_ary_push(array, DBL2NUM(v));
        return array;
    });
}

long array_length(VALUE array) {
    // rb_Array turns nil into an empty array and wraps a single object, so nil has length 0 and a
    // number length 1. Where that matters, test is_array first.
    return protected_value<long>([&] { return RARRAY_LEN(rb_Array(array)); });
}

VALUE array_at(VALUE array, long index) {
    // An index past the end gives nil, and a negative one counts from the end.
    return protect([&] { return rb_ary_entry(rb_Array(array), index); });
}

bool is_integer(VALUE v) { return RB_INTEGER_TYPE_P(v); }

namespace {
VALUE bignum_to_ll(VALUE v) {
    // The number is boxed on the heap because a VALUE can be narrower than a long long on 32-bit
    // systems; integer_value deletes the box.
    return reinterpret_cast<VALUE>(new long long(rb_big2ll(v)));
}
}  // namespace

// Never throws a ruby_error: a value that is no integer, or one too large for 64 bits, gives false
// and leaves `out` as it was.
bool integer_value(VALUE v, long long& out) {
    if (RB_FIXNUM_P(v)) {
        out = FIX2LONG(v);
        return true;
    }
    if (!RB_TYPE_P(v, T_BIGNUM))
        return false;
    int state = 0;
    VALUE boxed = rb_protect(bignum_to_ll, v, &state);
    if (state) {
        rb_set_errinfo(Qnil);
        return false;
    }
    long long* value = reinterpret_cast<long long*>(boxed);
    out = *value;
    delete value;
    return true;
}

bool array_integer_at(VALUE array, long index, long long& out) {
    // RARRAY_AREF checks neither type nor bounds, so both are tested first; negative indexes are
    // refused, unlike in array_at.
    if (!RB_TYPE_P(array, T_ARRAY) || index < 0 || index >= RARRAY_LEN(array))
        return false;
    return integer_value(RARRAY_AREF(array, index), out);
}

VALUE class_of(VALUE object) { return rb_class_of(object); }

// ---- Garbage collector ----

namespace {
bool g_interpreter_ending = false;
void interpreter_ends(VALUE) { g_interpreter_ending = true; }
}  // namespace

bool interpreter_running() {
    // The first call installs the hook and the static makes sure that it is the only one. That
    // call must come while the interpreter still runs, or the end goes unnoticed.
    static const bool watched = [] {
        rb_set_end_proc(interpreter_ends, Qnil);
        return true;
    }();
    (void)watched;
    return !g_interpreter_ending;
}

namespace {
// The addresses registered through `gc_register` (UI thread only).
std::multiset<const VALUE*>& registered() {
    // A multiset, because one address may be registered more than once.
    static std::multiset<const VALUE*> addresses;
    return addresses;
}
}  // namespace

void gc_register(VALUE* address) {
    rb_gc_register_address(address);
    registered().insert(address);
}

void gc_unregister(VALUE* address) {
    rb_gc_unregister_address(address);
    auto found = registered().find(address);
    // Erasing by iterator takes out one registration; erasing by value would drop all those of the
    // same address.
    if (found != registered().end())
        registered().erase(found);
}

// Counts the registered addresses that lie inside a block of memory, the end excluded. Zero means
// that no registration made through gc_register points into it.
std::size_t gc_registered_within(const void* begin, std::size_t size) {
    const auto* first = static_cast<const unsigned char*>(begin);
    std::size_t n = 0;
    for (const VALUE* address : registered()) {
        const auto* a = reinterpret_cast<const unsigned char*>(address);
        if (a >= first && a < first + size)
            ++n;
    }
    return n;
}

// ---- Calls ----

namespace {

// The undo operations opened through `call` and not finished yet (UI thread only).
std::vector<VALUE>& operations() {
    static std::vector<VALUE> open;
    return open;
}

void note_operation(VALUE receiver, const char* method, VALUE result) {
    if (std::strcmp(method, "start_operation") == 0) {
        // The host can refuse to start an operation; only one that it answers with a true value is
        // counted as open.
        if (RTEST(result))
            operations().push_back(receiver);
    } else if (std::strcmp(method, "commit_operation") == 0 ||
               std::strcmp(method, "abort_operation") == 0) {
        auto& open = operations();
        // Searched from the newest, so that a receiver with several open operations closes its
        // last one first.
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (*it == receiver) {
                // A reverse iterator's base is one place behind its element, so the next one's
                // base is the element itself, the form that erase needs.
                open.erase(std::next(it).base());
                break;
            }
        }
    }
}

}  // namespace

std::vector<VALUE> open_operations() { return operations(); }

void abort_operations(std::size_t keep) {
    // Works on a copy, because each successful abort takes its entry out of the list through
    // note_operation.
    const std::vector<VALUE> open = operations();
    for (std::size_t n = open.size(); n > keep; --n) {
        try {
            // Newest first, down to the `keep` oldest. One that fails is reported and does not
            // stop the others.
            call(open[n - 1], "abort_operation");
        } catch (const std::exception& e) {
            report_failure("aborting the undo operation", e.what());
        }
    }
    // Whatever the host answered, none of them is open for the extension any more.
    if (operations().size() > keep)
        operations().resize(keep);
}

namespace {

// The time spent in calls into Ruby, for `time_host_calls`. Calls into Ruby are made on the
// interpreter's thread only.
struct host_call_clock {
    bool on = false;
    int depth = 0;  // calls into Ruby open, since the last entry into the extension
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::duration total{};
};

host_call_clock& host_clock() {
    static host_call_clock clock;
    return clock;
}

// Times one call into Ruby when it is the outermost.
class host_call_span {
public:
    // Remembers whether timing was on at the start, so a span begun while it was off does not
    // lower a depth that it never raised.
    host_call_span() : m_on(host_clock().on) {
        // Nested calls only raise the depth; their time is already inside that of the outermost
        // one.
        if (m_on && host_clock().depth++ == 0)
            host_clock().started = std::chrono::steady_clock::now();
    }
    ~host_call_span() {
        host_call_clock& clock = host_clock();
        if (m_on && clock.on && --clock.depth == 0)
            clock.total += std::chrono::steady_clock::now() - clock.started;
    }
    host_call_span(const host_call_span&) = delete;
    host_call_span& operator=(const host_call_span&) = delete;

private:
    const bool m_on;
};

}  // namespace

host_time_pause::host_time_pause() : m_depth(host_clock().depth) {
    host_call_clock& clock = host_clock();
    // Ruby has called back into the extension: the time so far is added and the depth goes to 0,
    // so calls made from here are timed as outermost again. If a call runs 5 ms, enters the
    // extension for 20 ms and runs 3 ms more, 8 ms are counted.
    if (clock.on && m_depth > 0) {
        clock.total += std::chrono::steady_clock::now() - clock.started;
        clock.depth = 0;
    }
}

host_time_pause::~host_time_pause() {
    host_call_clock& clock = host_clock();
    if (clock.on && m_depth > 0) {
        // Back in Ruby, the interrupted call goes on with its old depth and a new starting time.
        clock.depth = m_depth;
        clock.started = std::chrono::steady_clock::now();
    }
}

// Resets the total when switching off as well, so host_call_seconds has to be read before that.
void time_host_calls(bool on) {
    host_call_clock& clock = host_clock();
    clock.on = on;
    clock.depth = 0;
    clock.total = {};
}

double host_call_seconds() {
    // A call that is still running is not included until it ends or is paused.
    return std::chrono::duration<double>(host_clock().total).count();
}

VALUE call(VALUE receiver, const char* method, const std::vector<VALUE>& arguments) {
    // Its destructor stops the clock also when the call throws.
    const host_call_span span;
    const VALUE result = protect([&] {
        return rb_funcallv(receiver, rb_intern(method), static_cast<int>(arguments.size()),
                           arguments.data());
    });
    // Reached only when Ruby raised nothing, so a commit that fails leaves its operation listed as
    // open for abort_operations.
    note_operation(receiver, method, result);
    return result;
}

VALUE call(VALUE receiver, const char* method, std::initializer_list<VALUE> arguments) {
    return call(receiver, method, std::vector<VALUE>(arguments));
}

VALUE eval(const std::string& text) {
    int state = 0;
    // This function has its own protection, so `protect` is not needed. The text ends at its first
    // NUL.
    VALUE result = rb_eval_string_protect(text.c_str(), &state);
    if (state)
        throw_pending();
    return result;
}

VALUE top_constant(const char* name) {
    // Looking up a constant can run Ruby code, such as an autoload, and raises when the name is
    // unknown.
    return protect([&] { return rb_const_get(rb_cObject, rb_intern(name)); });
}

VALUE const_get(VALUE module, const char* name) {
    return protect([&] { return rb_const_get(module, rb_intern(name)); });
}

VALUE class_variable(VALUE module, const char* name) {
    return protect([&] { return rb_cvar_get(module, rb_intern(name)); });
}

// ---- Definitions ----

VALUE define_module(const std::string& name) {
    return protect([&] { return rb_define_module(name.c_str()); });
}

void define_module_function(VALUE module, const char* name, void* function, int arity) {
    // The arity must fit the real signature, as the cast hides it from the compiler: n means self
    // and n values, -1 means a count, an array and self. The parentheses around the name keep a
    // macro of the same name from being used.
    protect([&] {
        (::rb_define_module_function)(module, name,
                                      reinterpret_cast<VALUE (*)(ANYARGS)>(function), arity);
        return Qnil;
    });
}

}  // namespace iface
