#pragma once
// A fresh model of the host stand-in for every test, with the framework's per-model object over
// it, and small helpers to build solids in it; the measures of meshes are in mesh_measures.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "carvex/extension.h"
#include "carvex/mesh.h"
#include "framework/host_interface.h"
#include "framework/sketchup_extension.h"
#include "framework/sketchup_extension_model.h"
#include "support/embedded_ruby.h"
#include "support/mesh_measures.h"

namespace carvex_test {

// The framework with no product: only the class table and the host version are used.
class BareExtension : public SketchUpExtension {
public:
    BareExtension() : SketchUpExtension(carvexsketchup::Extension::identity()) {}
    using SketchUpExtension::set_host_version;
    SketchUpExtensionModel* create_model() override { return new SketchUpExtensionModel(this); }
};

// Ruby helpers for the tests: boxes with their fronts outwards, single triangles, objects that
// answer a chosen set of methods.
inline const char* host_test_ruby = R"RUBY(
module CarvexLite
  %w[ModelObserver ViewObserver ShadowInfoObserver RenderingOptionsObserver MaterialsObserver
     LayersObserver ToolsObserver].each { |n| const_set(n, Class.new(Sketchup.const_get(n))) unless const_defined?(n) }
end

module HostTest
  # The six faces of the box from lo to hi, fronts outwards.
  def self.box(entities, lo, hi) = Solids.box(entities, lo, hi)

  def self.box_group(entities, lo, hi, transformation = nil)
    group = entities.add_group
    box(group.entities, lo, hi)
    group.transformation = transformation if transformation
    group
  end

  # A triangle at height z, front upwards.
  def self.triangle(entities, z)
    entities.add_face([[0, 0, z], [1, 0, z], [0, 1, z]])
  end

  # An object answering exactly the given methods with the given values.
  def self.fake(answers)
    object = Object.new
    answers.each { |name, value| object.define_singleton_method(name) { |*_| value } }
    object
  end

  def self.t = Geom::Transformation
  def self.translation(x, y, z) = Geom::Transformation.translation([x, y, z])
  def self.scaling(x, y, z) = Geom::Transformation.scaling(x, y, z)
  def self.rotation_z(degrees) = Geom::Transformation.rotation(Geom::Point3d.new, Geom::Vector3d.new(0, 0, 1), degrees * Math::PI / 180)
end
)RUBY";

class HostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (s_extension)
            return;
        if (!start_ruby_with_stand_in("test_integration"))
            return;
        iface::eval("require '" + source_root() + "/scripts/session_helpers.rb'");
        iface::eval(host_test_ruby);
        s_extension = new BareExtension();  // lives as long as the process
        s_extension->fill_class_table();
    }

    void SetUp() override {
        if (!s_extension)
            GTEST_SKIP() << no_ruby_reason;
        iface::eval("Host.reset!; Host.new_model");
        setHostVersion(17);
        m_perModel.reset(new SketchUpExtensionModel(s_extension));
    }

    void TearDown() override { m_perModel.reset(); }

    // The host's major version, both as the extension read it and as the stand-in plays it.
    static void setHostVersion(unsigned major) {
        s_extension->set_host_version({major, 0, 0});
        iface::eval("Host.version = '" + std::to_string(major) + ".0.0'");
    }

    static VALUE rb(const std::string& code) { return iface::eval(code); }
    static std::string text(const std::string& code) { return iface::to_s(iface::eval(code)); }
    static double number(const std::string& code) { return iface::to_double(iface::eval(code)); }
    // The raw value a mesh records for a material given by Ruby code (nil for none).
    static std::uint64_t materialId(const std::string& code) {
        return rb("(m = (" + code + ")) ? m.entityID : nil");
    }

    SketchUpExtensionModel* model() { return m_perModel.get(); }

    static BareExtension* s_extension;
    std::unique_ptr<SketchUpExtensionModel> m_perModel;
};

inline BareExtension* HostTest::s_extension = nullptr;

}  // namespace carvex_test
