#pragma once
// The host events: one row per module function of the extension's Ruby module, with the method
// of the embedded Ruby text that calls it and what the function does. The start-up defines the
// module functions from this table, the embedded Ruby text (`glue_ruby_text`) builds its
// observer and tool classes from it, and the functions dispatch through it: a per-model event
// calls its hook on the active model's object, anything else runs its action on the extension.
//
// A second, smaller table names the observer classes and the host objects they are attached
// to: the application observer by the embedded text, the seven per-model observers by each new
// per-model object, the entities observer by the product.
#include <cstddef>
#include <functional>
#include <string>

#include "framework/host_value.h"

class SketchUpExtension;
class SketchUpExtensionModel;

namespace iface {

struct host_event {
    const char* function;  // the module function's Ruby name
    int arity;             // its number of Ruby arguments
    // The class of the embedded text whose method calls the function ("" when only host-side
    // scripts or the timer call it), that method, its Ruby parameters, a statement it runs first
    // ("" for none) and the arguments it passes on.
    const char* owner;
    const char* method;
    const char* parameters;
    const char* before;
    const char* arguments;
    // Answer when the extension is not running, and for a per-model event without an active
    // model.
    VALUE fallback;
    // A per-model event: the hook on the active model's object, with the Ruby arguments; the
    // function then answers true. Null for the others.
    void (*hook)(SketchUpExtensionModel& model, const VALUE* arguments);
    // Any other function: what it does with the extension, and its answer.
    VALUE (*action)(SketchUpExtension& extension, const VALUE* arguments);
    // False for "version", which the first successful "initAPI" defines.
    bool defined_at_start;
};

struct observer_class {
    const char* name;         // class in the extension's module, derived from Sketchup::<name>
    const char* attached_to;  // Ruby expression of the host object, `model` being the model
    enum attach_kind { by_glue, per_model, by_product } who;
};

// A read-only view of one of the tables, in order.
template <typename Row>
struct table_view {
    const Row* rows;
    std::size_t size;
    const Row* begin() const { return rows; }
    const Row* end() const { return rows + size; }
};

// In the order in which the start-up defines the module functions.
table_view<host_event> host_events();
table_view<observer_class> observer_classes();
// The row of a module function; null for an unknown name.
const host_event* find_host_event(const std::string& function);

// Runs the body of one of the product's own module functions as the table's functions run: under
// the platform's crash guard, the undo operations it opened aborted after any failure, the crash
// report run after a fault, and `fallback` answered after a fault or a C++ failure (a Ruby error
// is raised again in the caller).
VALUE guarded_entry(const char* function, VALUE fallback, const std::function<VALUE()>& body);

// Defines on `module` every function of the table that exists from the start-up, in order.
void define_host_functions(VALUE module);
// Defines one function of the table (the later "version").
void define_host_function(VALUE module, const host_event& event);

}  // namespace iface
