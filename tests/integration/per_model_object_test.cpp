// The per-model object against the host stand-in: what it leaves registered with Ruby's garbage
// collector when its constructor, or the product's constructor after it, fails.
#include <cstring>
#include <new>
#include <stdexcept>

#include "integration/host_fixture.h"

namespace carvex_test {
namespace {

// A product's per-model object whose constructor fails after the framework's base was made.
class FailingProductModel : public SketchUpExtensionModel {
public:
    explicit FailingProductModel(SketchUpExtension* extension) : SketchUpExtensionModel(extension) {
        throw std::runtime_error("product constructor failed");
    }
};


// Constructs the object in `storage` and expects the construction to fail.
template <typename Model>
void constructFails(void* storage, SketchUpExtension* extension) {
    EXPECT_ANY_THROW(new (storage) Model(extension));
}

// Fills the given-back storage as a later allocation might, then runs the collector: a root left
// pointing into it would be marked as an object.
void reuseAndCollect(void* storage, std::size_t size) {
    std::memset(storage, 0x5a, size);
    iface::eval("GC.start(full_mark: true, immediate_sweep: true); Array.new(1000) { Object.new }; GC.start");
}

class PerModelObject : public HostTest {};

TEST_F(PerModelObject, AFailedConstructionLeavesNoRootAndNoObserverBehind) {
    struct Case {
        const char* name;
        const char* setup;  // Ruby run on the active model before the construction
        bool product_fails;
    };
    const Case cases[] = {
        {"the model's path cannot be read",
         "Sketchup.active_model.define_singleton_method(:path) { raise 'no path' }", false},
        {"the product's constructor fails", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rb("Host.reset!; Host.new_model");
        rb(c.setup);
        alignas(FailingProductModel) unsigned char storage[sizeof(FailingProductModel)];
        if (c.product_fails)
            constructFails<FailingProductModel>(storage, s_extension);
        else
            constructFails<SketchUpExtensionModel>(storage, s_extension);
        EXPECT_EQ(iface::gc_registered_within(storage, sizeof storage), 0u);
        EXPECT_EQ(text("Sketchup.active_model.observers.size"), "0");
        EXPECT_EQ(text("Sketchup.active_model.layers.observers.size"), "0");
        reuseAndCollect(storage, sizeof storage);
    }
}

// Control: a constructed object keeps its three variables (the model, its observers, the host
// values of work kept while it is busy) registered until it goes.
TEST_F(PerModelObject, ALiveObjectKeepsItsModelAndObserversRegistered) {
    alignas(SketchUpExtensionModel) unsigned char storage[sizeof(SketchUpExtensionModel)];
    auto* object = new (storage) SketchUpExtensionModel(s_extension);
    EXPECT_EQ(iface::gc_registered_within(storage, sizeof storage), 3u);
    EXPECT_EQ(text("Sketchup.active_model.observers.size"), "2");  // the fixture's and this one's
    object->~SketchUpExtensionModel();
    EXPECT_EQ(iface::gc_registered_within(storage, sizeof storage), 0u);
}

}  // namespace
}  // namespace carvex_test
