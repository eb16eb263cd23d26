// The Ruby text evaluated once at start-up inside the extension's module: observer classes that
// forward the host's callbacks to the module functions and the tool class, both made from the
// table of host events; `add_menu_item`; and the repeating timer that drives the extension.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "framework/host_events.h"
#include "framework/sketchup_extension.h"

namespace {

bool is_observer(const std::string& name) {
    for (const iface::observer_class& c : iface::observer_classes())
        if (name == c.name)
            return true;
    return false;
}

// What a class holds besides the methods of the table.
const char* class_extras(const std::string& name) {
    if (name == "ViewObserver")  // remembers the model that was active when it was made
        return "    def initialize()\n"
               "      @model = Sketchup.active_model\n"
               "    end\n";
    if (name == "Tool")
        return "    def initialize()\n"
               "      @view = nil\n"
               "    end\n";
    return "";
}

}  // namespace

// The texts name the module from the top level: Ruby evaluates them in the scope of the Ruby
// frame that called into the extension, where a bare name could open a new nested module.
//
// Each class of the event table, in the order of its first row: an observer class derives from
// the host's class of the same name, the tool class from nothing; each method calls its module
// function.
std::string glue_ruby_text(const std::string& name) {
    const std::string module = "::" + name;
    std::vector<std::string> classes;
    for (const iface::host_event& event : iface::host_events())
        if (*event.owner && std::find(classes.begin(), classes.end(), event.owner) == classes.end())
            classes.push_back(event.owner);

    std::ostringstream out;
    out << "module " << module << "\n";
    for (const std::string& c : classes) {
        out << "  class " << c;
        if (is_observer(c))
            out << " < Sketchup::" << c;
        out << "\n    include " << module << "\n" << class_extras(c);
        for (const iface::host_event& event : iface::host_events()) {
            if (c != event.owner)
                continue;
            out << "    def " << event.method << "(" << event.parameters << ")\n";
            if (*event.before)
                out << "      " << event.before << "\n";
            out << "      " << event.function << "(" << event.arguments << ")\n"
                << "    end\n";
        }
        out << "  end\n";
    }
    out << "  def self.add_menu_item(menu, name, checked, func, args)\n"
        << "    item = menu.add_item(name) { send(func, args) }\n"
        << "    menu.set_validation_proc(item) { checked != 0 ? MF_CHECKED : MF_UNCHECKED }\n"
        << "  end\n";
    for (const iface::observer_class& c : iface::observer_classes()) {
        if (c.who == iface::observer_class::by_product)
            out << "  @@" << c.name << " = " << c.name << ".new\n";
    }
    out << "  @@Tools = Array.new\n";
    for (const iface::observer_class& c : iface::observer_classes()) {
        if (c.who == iface::observer_class::by_glue)
            out << "  " << c.attached_to << ".add_observer(" << c.name << ".new)\n";
    }
    out << "  @@timer_id = UI.start_timer(0.1, true) { onTimer }\n"
        << "end\n";
    return out.str();
}

std::string stop_timer_ruby_text(const std::string& name) {
    return "module ::" + name + "\n  UI.stop_timer(@@timer_id)\nend\n";
}
