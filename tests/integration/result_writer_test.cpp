// The result writer against models of the host stand-in.
#include "carvex/result_writer.h"

#include <cmath>
#include <vector>

#include "integration/host_fixture.h"

using carvexsketchup::Mesh;
using carvexsketchup::MeshPtr;
using carvexsketchup::SolverData;
using carvexsketchup::SolverDataGenerator;
using carvexsketchup::SolverDataPtr;
using namespace carvex_test;

namespace {

// Appends a triangle with its own three vertices (UVs: the position's x and y) and the pair.
void addTriangle(Mesh& m, const std::vector<P3>& corners, std::uint64_t front, std::uint64_t back) {
    for (const P3& p : corners) {
        m.triangles.push_back(static_cast<uint32_t>(m.vertexCount()));
        m.positions.insert(m.positions.end(), p.begin(), p.end());
        m.frontUVs.insert(m.frontUVs.end(), {p[0], p[1], 1});
        m.backUVs.insert(m.backUVs.end(), {p[1], p[0], 1});
        m.normals.insert(m.normals.end(), {0, 0, 0});
        m.extendBounds(p[0], p[1], p[2]);
    }
    m.frontMaterials.push_back(front);
    m.backMaterials.push_back(back);
}

SolverDataPtr result(const MeshPtr& mesh, int id, const std::string& name) {
    return SolverDataPtr(new SolverData(mesh, id, name));
}

// Two triangles at height z, side by side along x within [x0, x0 + width].
MeshPtr flatMesh(double x0, double width, double depth, std::uint64_t front = iface::host_nil,
                 std::uint64_t back = iface::host_nil) {
    auto m = std::make_shared<Mesh>();
    addTriangle(*m, {{x0, 0, 0}, {x0 + width, 0, 0}, {x0, depth, 0}}, front, back);
    addTriangle(*m, {{x0 + width, 0, 0}, {x0 + width, depth, 0}, {x0, depth, 0}}, front, back);
    return m;
}

class Writer : public HostTest {
protected:
    bool write(const MeshPtr& mesh, int id, const std::string& name) {
        return SolverDataGenerator(model()).generate(result(mesh, id, name), 35.0);
    }
    static long long count(const std::string& code) { return iface::to_int64(rb(code)); }
};

// A first write adds a tagged, named group moved by 1.3 times the result's width and depth.
TEST_F(Writer, FirstWritePlacesATaggedNamedGroupBesideTheOperands) {
    ASSERT_TRUE(write(flatMesh(-3, 10, 4), 42, "Tree - 42 \xc3\xa4"));
    ASSERT_EQ(count("Sketchup.active_model.entities.count"), 1);
    rb("$r = Sketchup.active_model.entities.at(0)");
    EXPECT_EQ(text("$r.class"), "Sketchup::Group");
    EXPECT_EQ(text("$r.get_attribute('CarvexSketchup', 'GenerationID').inspect"), "42");
    EXPECT_EQ(text("$r.name"), "Tree - 42 \xc3\xa4");
    EXPECT_EQ(text("$r.name.encoding"), "UTF-8");
    const std::vector<double> expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 13, 5.2, 0, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(number("$r.transformation.to_a[" + std::to_string(k) + "]"), expected[k], 1e-12) << k;
    EXPECT_EQ(count("$r.entities.grep(Sketchup::Face).size"), 2);
}

// Later writes of the node find the group by its tag wherever the user put it, and refill it.
TEST_F(Writer, LaterWritesRefillTheNodesGroupInPlace) {
    ASSERT_TRUE(write(flatMesh(0, 10, 4), 7, "first"));
    rb("$r = Sketchup.active_model.entities.at(0); Host.move($r, HostTest.translation(-50, 0, 0))");
    const std::string placed = text("$r.transformation.to_a");
    // Other top-level entities: one tagged with another id, one with a text that is not a number,
    // one that is no group.
    rb(R"(
        e = Sketchup.active_model.entities
        e.add_group.set_attribute('CarvexSketchup', 'GenerationID', 8)
        e.add_group.set_attribute('CarvexSketchup', 'GenerationID', '7')
        HostTest.triangle(e, 30).set_attribute('CarvexSketchup', 'GenerationID', 7)
    )");

    auto three = flatMesh(0, 1, 1);
    addTriangle(*three, {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, iface::host_nil, iface::host_nil);
    ASSERT_TRUE(write(three, 7, "second"));
    EXPECT_EQ(count("Sketchup.active_model.entities.grep(Sketchup::Group).size"), 3);
    EXPECT_EQ(text("$r.name"), "second");
    EXPECT_EQ(text("$r.transformation.to_a"), placed);
    EXPECT_EQ(count("$r.entities.grep(Sketchup::Face).size"), 3);

    // A result without triangles empties the group and names it; the tag stays.
    EXPECT_FALSE(write(std::make_shared<Mesh>(), 7, "empty"));
    EXPECT_FALSE(SolverDataGenerator(model()).generate(result(nullptr, 7, "none"), 35.0));
    EXPECT_EQ(count("$r.entities.count"), 0);
    EXPECT_EQ(text("$r.name"), "none");
    EXPECT_TRUE(iface::is_true(rb("$r.valid?")));

    // Without a group of its own, a result without triangles creates nothing.
    const long long before = count("Sketchup.active_model.entities.count");
    EXPECT_FALSE(write(std::make_shared<Mesh>(), 99, "nothing"));
    EXPECT_EQ(count("Sketchup.active_model.entities.count"), before);

    // A group the user moved into another group is no longer the node's: a new one is made and
    // the moved one keeps what it held.
    rb(R"(
        e = Sketchup.active_model.entities
        $holder = e.add_group
        $moved = $holder.entities.add_group
        $moved.set_attribute('CarvexSketchup', 'GenerationID', 5)
        HostTest.triangle($moved.entities, 0)
    )");
    ASSERT_TRUE(write(flatMesh(0, 1, 1), 5, "five"));
    EXPECT_EQ(count("$moved.entities.grep(Sketchup::Face).size"), 1);
    EXPECT_EQ(count("Sketchup.active_model.entities.grep(Sketchup::Group)"
                    ".count { |g| g.get_attribute('CarvexSketchup', 'GenerationID') == 5 }"),
              1);
}

// The controller names the node's group: the result goes into that one, or into a new group when
// it names none, whatever other groups carry the same tag.
TEST_F(Writer, AResultGoesIntoTheGroupItIsGivenOrANewOne) {
    rb(R"(
        e = Sketchup.active_model.entities
        $groups = [7, 7.9, 8, '7', 2**40, -7].map { |tag| e.add_group.tap { |g| g.set_attribute('CarvexSketchup', 'GenerationID', tag) } }
        HostTest.triangle(e, 0).set_attribute('CarvexSketchup', 'GenerationID', 7)
    )");
    SolverDataGenerator writer(model());
    const std::vector<VALUE> sevens = writer.findGroups(7);
    ASSERT_EQ(sevens.size(), 2u);
    EXPECT_TRUE(iface::is_true(iface::call(rb("$groups[0]"), "equal?", {sevens[0]})));
    EXPECT_TRUE(iface::is_true(iface::call(rb("$groups[1]"), "equal?", {sevens[1]})));
    const char* tags[] = {"7", "7", "8", "none", "none", "-7"};
    for (int k = 0; k < 6; ++k) {
        int id = 0;
        const bool tagged = writer.generationOf(rb("$groups[" + std::to_string(k) + "]"), id);
        EXPECT_EQ(tagged ? std::to_string(id) : "none", tags[k]) << k;
    }

    VALUE group = sevens[1];
    ASSERT_TRUE(writer.generate(result(flatMesh(0, 2, 1), 7, "given"), 35.0, group));
    EXPECT_TRUE(iface::is_true(iface::call(rb("$groups[1]"), "equal?", {group})));
    EXPECT_EQ(text("$groups.first(2).map { |g| [g.name, g.entities.grep(Sketchup::Face).size] }"),
              "[[\"\", 0], [\"given\", 2]]");

    group = iface::host_nil;
    ASSERT_TRUE(writer.generate(result(flatMesh(0, 2, 1), 7, "new"), 35.0, group));
    ASSERT_FALSE(iface::is_nil(group));
    rb("$new = Sketchup.active_model.entities.grep(Sketchup::Group).last");
    EXPECT_TRUE(iface::is_true(iface::call(rb("$new"), "equal?", {group})));
    EXPECT_EQ(text("[$new.name, $new.get_attribute('CarvexSketchup', 'GenerationID')]"), "[\"new\", 7]");
    EXPECT_EQ(text("$groups.first(2).map(&:name)"), "[\"\", \"given\"]");

    // No triangles and no group: nothing is made.
    group = iface::host_nil;
    const long long before = count("Sketchup.active_model.entities.count");
    EXPECT_FALSE(writer.generate(result(std::make_shared<Mesh>(), 7, "empty"), 35.0, group));
    EXPECT_TRUE(iface::is_nil(group));
    EXPECT_EQ(count("Sketchup.active_model.entities.count"), before);
}

// One sub-group per material pair when there are several, in the order of the pairs; a single pair
// goes straight into the result group. A material deleted meanwhile leaves the default material.
TEST_F(Writer, MaterialPairsGoIntoSubGroupsOfTheirOwn) {
    rb("m = Sketchup.active_model; %w[red blue gone].each { |n| m.materials.add(n) }");
    const std::uint64_t red = materialId("Sketchup.active_model.materials['red']");
    const std::uint64_t blue = materialId("Sketchup.active_model.materials['blue']");
    const std::uint64_t gone = materialId("Sketchup.active_model.materials['gone']");
    rb("Host.remove_material(Sketchup.active_model.materials['gone'])");

    auto two = std::make_shared<Mesh>();
    addTriangle(*two, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, blue, iface::host_nil);
    addTriangle(*two, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, red, iface::host_nil);
    addTriangle(*two, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, red, iface::host_nil);
    ASSERT_TRUE(write(two, 1, "two pairs"));
    rb("$r = Sketchup.active_model.entities.at(0)");
    EXPECT_EQ(count("$r.entities.count"), 2);
    EXPECT_EQ(text("$r.entities.map { |g| g.entities.grep(Sketchup::Face).map { |f| [f.material&.name, f.back_material&.name] } }"),
              red < blue ? "[[[\"red\", nil], [\"red\", nil]], [[\"blue\", nil]]]"
                         : "[[[\"blue\", nil]], [[\"red\", nil], [\"red\", nil]]]");

    ASSERT_TRUE(write(flatMesh(0, 1, 1, red, gone), 2, "one pair"));
    rb("$s = Sketchup.active_model.entities.grep(Sketchup::Group).find { |g| g.name == 'one pair' }");
    EXPECT_EQ(count("$s.entities.grep(Sketchup::Group).size"), 0);
    EXPECT_EQ(text("$s.entities.grep(Sketchup::Face).map { |f| [f.material&.name, f.back_material&.name] }"),
              "[[\"red\", nil], [\"red\", nil]]");
}

// Texture coordinates go to the host from version 14 on; the faces then carry them.
TEST_F(Writer, TextureCoordinatesAreSetFromHostVersion14On) {
    for (unsigned version : {13u, 14u, 17u}) {
        setHostVersion(version);
        rb("Sketchup.active_model.entities.clear!");
        ASSERT_TRUE(write(flatMesh(0, 2, 1), 1, "uv"));
        rb("$f = Sketchup.active_model.entities.at(0).entities.grep(Sketchup::Face).first");
        if (version < 14) {
            EXPECT_EQ(text("$f.host_texture_position(true).inspect"), "nil") << version;
        } else {
            // The front UV is the position's (x, y), the back UV its (y, x).
            EXPECT_EQ(text("p = Geom::Point3d.new(1.5, 0.25, 0); $f.uv_at(p, true).to_a.map { |c| c.round(9) }"),
                      "[1.5, 0.25, 1.0]")
                << version;
            EXPECT_EQ(text("p = Geom::Point3d.new(1.5, 0.25, 0); $f.uv_at(p, false).to_a.map { |c| c.round(9) }"),
                      "[0.25, 1.5, 1.0]")
                << version;
        }
    }
}

// The host keeps one texture coordinate a point: where corners of one position carry different
// coordinates (a seam), the point keeps the last corner's, on every face that uses it.
TEST_F(Writer, APointSharedByCornersKeepsTheLastCornersTextureCoordinates) {
    auto mesh = std::make_shared<Mesh>();
    addTriangle(*mesh, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, iface::host_nil, iface::host_nil);
    addTriangle(*mesh, {{2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, iface::host_nil, iface::host_nil);
    for (std::size_t v = 3; v < 6; ++v)
        mesh->frontUVs[3 * v] += 10;  // the second triangle's front: (x + 10, y)
    ASSERT_TRUE(write(mesh, 1, "seam"));
    rb("$f = Sketchup.active_model.entities.at(0).entities.grep(Sketchup::Face)");
    ASSERT_EQ(count("$f.size"), 2);
    const std::string uvs = "$f.map { |f| [[0, 0], [2, 0], [0, 1], [2, 1]].select { |x, y| f.vertices.any? { |v| "
                            "v.position == Geom::Point3d.new(x, y, 0) } }.map { |x, y| f.uv_at(Geom::Point3d.new(x, "
                            "y, 0), true).to_a.first(2).map { |c| c.round(9) } } }.inspect";
    EXPECT_EQ(text(uvs), "[[[0.0, 0.0], [12.0, 0.0], [10.0, 1.0]], [[12.0, 0.0], [10.0, 1.0], [12.0, 1.0]]]");
}

// Two faces meeting at a hinge: normals that differ by less than the angle (computed with 3.14
// for pi, so just under 35 degrees) soften and smooth the shared edge; the outer edges, with one
// face each, stay as they are.
TEST_F(Writer, EdgesBetweenNearlyFlatNeighboursAreSoftened) {
    struct Case {
        double degrees;
        bool soft;
    };
    const std::vector<Case> cases = {{0, true}, {34, true}, {34.9, true}, {34.99, false}, {36, false}, {90, false}};
    for (const Case& c : cases) {
        rb("Sketchup.active_model.entities.clear!");
        const double a = c.degrees * M_PI / 180;
        auto hinge = std::make_shared<Mesh>();
        addTriangle(*hinge, {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}}, iface::host_nil, iface::host_nil);
        addTriangle(*hinge, {{1, 0, 0}, {0, 0, 0}, {0.5, -std::cos(a), std::sin(a)}}, iface::host_nil,
                    iface::host_nil);
        ASSERT_TRUE(write(hinge, 3, "hinge"));
        rb("$edges = Sketchup.active_model.entities.at(0).entities.grep(Sketchup::Edge)");
        ASSERT_EQ(count("$edges.count { |e| e.faces.size == 2 }"), 1) << c.degrees;
        EXPECT_EQ(text("$edges.select { |e| e.faces.size == 2 }.map { |e| [e.soft?, e.smooth?] }"),
                  c.soft ? "[[true, true]]" : "[[false, false]]")
            << c.degrees;
        EXPECT_EQ(count("$edges.count { |e| e.faces.size == 1 && (e.soft? || e.smooth?) }"), 0) << c.degrees;
    }

    // An edge with three faces is never touched, even between coplanar faces.
    rb(R"(
        $e = Sketchup.active_model.entities
        [[[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[1, 0, 0], [0, 0, 0], [0, -1, 0]], [[0, 0, 0], [1, 0, 0], [0, 0, 1]]]
          .each { |pts| $e.add_face(pts) }
    )");
    SolverDataGenerator(model()).smooth(rb("$e"), 35.0);
    EXPECT_EQ(text("$e.grep(Sketchup::Edge).select { |e| e.faces.size == 3 }.map(&:soft?)"), "[false]");
}

}  // namespace
