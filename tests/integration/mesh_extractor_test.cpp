// Mesh extraction against models built in the host stand-in.
#include "carvex/mesh_extractor.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "integration/host_fixture.h"

using carvexsketchup::Matrix;
using carvexsketchup::Mesh;
using carvexsketchup::MeshExtractor;
using carvexsketchup::MeshPtr;
using namespace carvex_test;

namespace {

class Extraction : public HostTest {
protected:
    // A new extractor is built for each call over the per-model object that SetUp made, so nothing
    // held in an extractor passes from one read to the next.
    MeshPtr extract(VALUE element) { return MeshExtractor(model()).extract(element); }
};

// Every triangle turns as its vertex normals point: fronts stay fronts.
void expectNormalsAgreeWithCorners(const Mesh& m, const std::string& name) {
    for (std::size_t t = 0; t < m.triangleCount(); ++t) {
        // The vertex normal at the triangle's first corner stands for the triangle; the normals at
        // its other two corners are not looked at.
        const std::size_t v = m.triangles[3 * t];
        const P3 n = {m.normals[3 * v], m.normals[3 * v + 1], m.normals[3 * v + 2]};
        // Only the sign is tested, so neither normal needs unit length. A zero normal gives 0 and
        // fails as well.
        EXPECT_GT(dot(n, triangleNormal(m, t)), 0) << name << ": triangle " << t;
    }
}

// The solid's box [0,1] x [0,2] x [0,3] (volume 6) is placed in every way the model allows; its
// corner (1, 2, 3) must land where the placements say, its volume be multiplied by the absolute
// determinant (a mirror keeps the outside out) and its bounds be the box of what was read.
TEST_F(Extraction, PlacementsMoveEveryPointIntoModelCoordinates) {
    // The point (1, 2, 3) has a different number on each axis, so a swapped axis or a lost sign
    // moves it to a place the test can tell apart.
    struct Case {
        const char* name;
        const char* element;  // Ruby code answering the element; `m` is the model
        P3 corner;            // image of (1, 2, 3)
        double volume;
    };
    // Placements apply from the inside out. In the moved and turned group the corner goes from (1,
    // 2, 3) to (2, 2, 3) by the inner translation, to (-2, 2, 3) by the quarter turn and to (98,
    // 2, 3) by the outer translation. That case and the last one hand over the inner group itself,
    // so the placements of the groups around it must be found from the element. The volume follows
    // the scales: 2 on each of three axes makes 6 * 8 = 48.
    const std::vector<Case> cases = {
        {"identity", "HostTest.box_group(m.entities, [0,0,0], [1,2,3])", {1, 2, 3}, 6},
        {"translation", "HostTest.box_group(m.entities, [0,0,0], [1,2,3], HostTest.translation(10, 0, 0))",
         {11, 2, 3}, 6},
        {"instance scaled by 2 along x, moved by 10",
         "d = m.definitions.add('solid'); HostTest.box(d.entities, [0,0,0], [1,2,3]);"
         "m.entities.add_instance(d, HostTest.translation(10, 0, 0) * HostTest.scaling(2, 1, 1))",
         {12, 2, 3}, 12},
        {"rotation by 90 degrees about z",
         "HostTest.box_group(m.entities, [0,0,0], [1,2,3], HostTest.rotation_z(90))", {-2, 1, 3}, 6},
        {"mirror in x", "HostTest.box_group(m.entities, [0,0,0], [1,2,3], HostTest.scaling(-1, 1, 1))",
         {-1, 2, 3}, 6},
        {"mirror of an instance with a scale",
         "d = m.definitions.add('solid'); HostTest.box(d.entities, [0,0,0], [1,2,3]);"
         "m.entities.add_instance(d, HostTest.scaling(1, -2, 1))",
         {1, -4, 3}, 12},
        {"inner group moved first, then the outer group scaled",
         "o = m.entities.add_group; HostTest.box_group(o.entities, [0,0,0], [1,2,3], HostTest.translation(1, 0, 0));"
         "o.transformation = HostTest.scaling(2, 2, 2); o",
         {4, 4, 6}, 48},
        {"mirror inside a mirror",
         "o = m.entities.add_group; HostTest.box_group(o.entities, [0,0,0], [1,2,3], HostTest.scaling(-1, 1, 1));"
         "o.transformation = HostTest.scaling(1, 1, -1); o",
         {-1, 2, -3}, 6},
        {"the element itself lies in a moved and turned group",
         "o = m.entities.add_group; i = HostTest.box_group(o.entities, [0,0,0], [1,2,3], HostTest.translation(1, 0, 0));"
         "o.transformation = HostTest.translation(100, 0, 0) * HostTest.rotation_z(90); i",
         {98, 2, 3}, 6},
        {"the element lies two levels deep, the inner level mirrored",
         "a = m.entities.add_group; b = a.entities.add_group;"
         "i = HostTest.box_group(b.entities, [0,0,0], [1,2,3]);"
         "b.transformation = HostTest.scaling(-1, 1, 1); a.transformation = HostTest.translation(0, 50, 0); i",
         {-1, 52, 3}, 6},
    };
    for (const Case& c : cases) {
        // The cases share the one model made in SetUp, so the geometry of the case before is
        // removed first.
        rb("Host.active_model.entities.clear!");
        const VALUE element = rb(std::string("m = Sketchup.active_model; ") + c.element);
        const MeshPtr mesh = extract(element);
        ASSERT_NO_THROW(mesh->validate()) << c.name;
        // Six rectangular faces of two triangles each.
        EXPECT_EQ(mesh->triangleCount(), 12u) << c.name;
        EXPECT_TRUE(hasVertex(*mesh, c.corner, 1e-9)) << c.name;
        // The sign matters here: if the corners were not reversed under a mirror, the box would be
        // inside out and its volume would come out as -6 instead of 6.
        EXPECT_NEAR(signedVolume(*mesh), c.volume, 1e-9) << c.name;
        expectNormalsAgreeWithCorners(*mesh, c.name);
        // The expected bounds are rebuilt from the vertices actually read, starting from an empty
        // mesh, so they hold for whatever placement the case uses.
        Mesh box;
        for (std::size_t v = 0; v < mesh->vertexCount(); ++v) {
            const P3 p = vertex(*mesh, v);
            box.extendBounds(p[0], p[1], p[2]);
        }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(mesh->boundsMin[axis], box.boundsMin[axis], 1e-9) << c.name << " axis " << axis;
            EXPECT_NEAR(mesh->boundsMax[axis], box.boundsMax[axis], 1e-9) << c.name << " axis " << axis;
        }
    }
}

// Normals are moved by the inverse transpose of the placement at every scale the host draws
// in: a sheared box at millimetre scale (determinant about 1e-9) keeps every vertex normal
// perpendicular to its face. A placement scaled flat has no inverse: its faces are refused with
// a clear error rather than given normals from the matrix as it stands; one without faces of
// its own is read as empty.
TEST_F(Extraction, NormalsFollowThePlacementAtAnyScaleAndAFlatPlacementIsRefused) {
    // The determinant is the cube of the scale, so the last step takes it down to 1e-15; a fixed
    // threshold for calling a matrix singular would refuse such a box.
    for (double s : {1.0, 1e-3, 1e-5}) {
        rb("Host.active_model.entities.clear!");
        // std::to_string writes six decimals: 1e-5 becomes 0.000010, but a scale below 5e-7 would
        // become 0.000000 and turn the box into a flat one.
        const std::string scale = std::to_string(s);
        // The second row (s, s, 0) shears x by y, so the corner (1, 2, 3) lands on (3s, 2s, 3s).
        // The face at x = 1 then has a normal along (1, -1, 0), while moving its old normal (1, 0,
        // 0) by the matrix itself would leave it along x, 45 degrees off.
        const VALUE element = rb("m = Sketchup.active_model; s = " + scale +
                                 "; HostTest.box_group(m.entities, [0,0,0], [1,2,3], "
                                 "Geom::Transformation.new([s,0,0,0, s,s,0,0, 0,0,s,0, 0,0,0,1]))");
        const MeshPtr mesh = extract(element);
        ASSERT_EQ(mesh->triangleCount(), 12u) << "scale " << s;
        // The tolerance shrinks with the volume. At s = 1e-5 the volume is 6e-15, and a fixed
        // tolerance of 1e-9 would let even an empty mesh pass.
        EXPECT_NEAR(signedVolume(*mesh), 6 * s * s * s, 1e-6 * s * s * s) << "scale " << s;
        for (std::size_t t = 0; t < mesh->triangleCount(); ++t) {
            const std::size_t v = mesh->triangles[3 * t];
            const P3 n = {mesh->normals[3 * v], mesh->normals[3 * v + 1], mesh->normals[3 * v + 2]};
            const P3 face = triangleNormal(*mesh, t);
            // Dividing by the product of both lengths leaves the cosine of the angle between the
            // normals, which must be 1 whatever the scale and whether or not the vertex normals
            // have unit length.
            const double lengths = std::sqrt(dot(n, n) * dot(face, face));
            // A zero length would make the division below meaningless, so the test stops here
            // first.
            ASSERT_GT(lengths, 0) << "scale " << s << " triangle " << t;
            EXPECT_NEAR(dot(n, face) / lengths, 1.0, 1e-9) << "scale " << s << " triangle " << t;
        }
    }

    rb("Host.active_model.entities.clear!");
    const VALUE flat = rb("m = Sketchup.active_model; "
                          "HostTest.box_group(m.entities, [0,0,0], [1,2,3], HostTest.scaling(1, 1, 0))");
    try {
        // The call is expected to throw; the line after it is reached only if a mesh came back.
        extract(flat);
        ADD_FAILURE() << "a flat placement was read";
    } catch (const std::runtime_error& e) {
        // The message is checked too, so that a runtime_error raised for some other reason does
        // not count as the refusal.
        EXPECT_NE(std::string(e.what()).find("no inverse"), std::string::npos) << e.what();
    }
    // The outer group is flattened along x and holds only an empty group. Neither level has a face
    // that needs normals, so the missing inverse must not be reported.
    const VALUE flatEmpty = rb("g = Sketchup.active_model.entities.add_group; "
                               "g.entities.add_group; g.transformation = HostTest.scaling(0, 1, 1); g");
    EXPECT_EQ(extract(flatEmpty)->triangleCount(), 0u);
}

// Both forms of a host transformation, and a host array whose weight is not 1.
TEST_F(Extraction, TransformationsAreReadFromAxesAndScalesOrFromTheirNumbers) {
    // In the expected numbers the first three rows are the images of the axes, places 12 to 14
    // hold the translation and place 15 the weight.
    struct Case {
        const char* name;
        const char* transformation;
        std::vector<double> expected;  // row-vector storage order
    };
    // In the first case the scale acts first and the turn second: the x axis becomes (2, 0, 0),
    // then (0, 2, 0), and the y axis (0, 3, 0), then (-3, 0, 0). The fakes give conflicting
    // answers on purpose: the nines in to_a must be ignored while axes and scales are complete,
    // and without zscale the translation must be 5, 6, 7 from to_a, not the origin's 1, 2, 3. A
    // weight of 0.5 divides the numbers, so 5 becomes 10 and the weight itself 1.
    const std::vector<Case> cases = {
        {"host transformation: its own numbers",
         "HostTest.translation(4, 5, 6) * HostTest.rotation_z(90) * HostTest.scaling(2, 3, 4)",
         {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 4, 5, 6, 1}},
        {"unit axes, origin (1, 2, 3), scales 2, 1, 1",
         "HostTest.fake(origin: Geom::Point3d.new(1, 2, 3), xaxis: Geom::Vector3d.new(1, 0, 0),"
         " yaxis: Geom::Vector3d.new(0, 1, 0), zaxis: Geom::Vector3d.new(0, 0, 1),"
         " xscale: 2, yscale: 1, zscale: 1, to_a: [9] * 16)",
         {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
        {"no zscale: read through to_a",
         "HostTest.fake(origin: Geom::Point3d.new(1, 2, 3), xaxis: Geom::Vector3d.new(1, 0, 0),"
         " yaxis: Geom::Vector3d.new(0, 1, 0), zaxis: Geom::Vector3d.new(0, 0, 1),"
         " xscale: 2, yscale: 1, to_a: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1])",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}},
        {"weight 0.5: every point twice as far",
         "HostTest.fake(to_a: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 0.5])",
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 12, 14, 1}},
    };
    for (const Case& c : cases) {
        Matrix m;
        MeshExtractor::extractTransformation(rb(c.transformation), m);
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], c.expected[k], 1e-12) << c.name << ": number " << k;
    }
}

// Materials pass down the nesting; a face's own material wins on its own side only.
TEST_F(Extraction, MaterialsAreInheritedThroughTheNesting) {
    // Each triangle lies at a height of its own, which later tells which case it belongs to. The
    // two groups are kept in Ruby globals so that later calls can name them.
    rb(R"(
        m = Sketchup.active_model
        %w[red blue green].each { |n| m.materials.add(n) }
        $outer = m.entities.add_group
        $outer.material = 'red'
        e = $outer.entities
        HostTest.triangle(e, 0)
        HostTest.triangle(e, 1).material = 'blue'
        HostTest.triangle(e, 2).back_material = 'blue'
        green = e.add_group
        green.material = 'green'
        HostTest.triangle(green.entities, 3)
        HostTest.triangle(green.entities, 4).material = 'blue'
        HostTest.triangle(e.add_group.entities, 5)
        $plain = m.entities.add_group
        HostTest.triangle($plain.entities, 6)
    )");
    // These are raw Ruby values of the entity IDs, the same form in which the mesh records
    // materials, so they can be compared directly.
    const std::uint64_t red = materialId("Sketchup.active_model.materials['red']");
    const std::uint64_t blue = materialId("Sketchup.active_model.materials['blue']");
    const std::uint64_t green = materialId("Sketchup.active_model.materials['green']");
    struct Case {
        const char* name;
        double z;
        std::uint64_t front, back;
    };
    // The nearest painted group counts: the back at height 4 is green, not the red of the outer
    // group. An unpainted group passes on what it was given, so height 5 stays red on both sides.
    const std::vector<Case> cases = {
        {"face without material in a red group", 0, red, red},
        {"own blue front", 1, blue, red},
        {"own blue back", 2, red, blue},
        {"in a green group inside the red one", 3, green, green},
        {"own blue front in the green group", 4, blue, green},
        {"in an unpainted group inside the red one", 5, red, red},
    };
    const MeshPtr mesh = extract(rb("$outer"));
    ASSERT_EQ(mesh->triangleCount(), cases.size());
    for (const Case& c : cases) {
        bool found = false;
        for (std::size_t t = 0; t < mesh->triangleCount(); ++t) {
            // Exact comparison works because the heights are small whole numbers and none of these
            // groups is moved. Looking triangles up by height keeps the test independent of the
            // order in which they were read.
            if (vertex(*mesh, mesh->triangles[3 * t])[2] != c.z)
                continue;
            found = true;
            EXPECT_EQ(mesh->frontMaterials[t], c.front) << c.name;
            EXPECT_EQ(mesh->backMaterials[t], c.back) << c.name;
        }
        // Without this check a case whose triangle is missing would pass with nothing compared.
        EXPECT_TRUE(found) << c.name;
    }
    const MeshPtr plain = extract(rb("$plain"));
    ASSERT_EQ(plain->triangleCount(), 1u);
    // With no material on the face or on its group, the recorded value is Ruby's nil, not zero.
    EXPECT_EQ(plain->frontMaterials[0], iface::host_nil);
    EXPECT_EQ(plain->backMaterials[0], iface::host_nil);
}

TEST_F(Extraction, HiddenFacesAreSkippedButHiddenGroupsAreRead) {
    // The line at height 9 is there to show that loose edges add no triangles.
    rb(R"(
        $g = Sketchup.active_model.entities.add_group
        HostTest.triangle($g.entities, 0)
        HostTest.triangle($g.entities, 1).hidden = true
        hidden = $g.entities.add_group
        hidden.hidden = true
        HostTest.triangle(hidden.entities, 2)
        $g.entities.add_line([0, 0, 9], [1, 1, 9])
    )");
    const MeshPtr mesh = extract(rb("$g"));
    std::vector<double> heights;
    for (std::size_t t = 0; t < mesh->triangleCount(); ++t) heights.push_back(vertex(*mesh, mesh->triangles[3 * t])[2]);
    // The hidden face at height 1 is missing, while the face inside the hidden group is present.
    // The list also fixes the order: the group's own face comes before the nested one.
    EXPECT_EQ(heights, (std::vector<double>{0, 2}));
}

// What is no group, component or model gives no triangles; nil not even bounds.
TEST_F(Extraction, ElementsWithoutFacesToReadGiveMeshesWithoutTriangles) {
    const MeshPtr none = extract(iface::host_nil);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(none->vertexCount(), 0u);
    // Untouched bounds are inverted, the minimum at the largest double and the maximum at its
    // negative, so the first point added by extendBounds sets both.
    EXPECT_EQ(none->boundsMin[0], std::numeric_limits<double>::max());
    EXPECT_EQ(none->boundsMax[0], -std::numeric_limits<double>::max());

    struct Case {
        const char* name;
        const char* element;
        P3 low, high;
    };
    // A face is turned into triangles when it is met inside a group, not when it is itself the
    // element; then only its bounds are taken, here with the same z of 5 below and above.
    const std::vector<Case> cases = {
        {"an edge", "Sketchup.active_model.entities.add_line([1, 2, 3], [4, 6, 8])", {1, 2, 3}, {4, 6, 8}},
        {"a face on its own", "HostTest.triangle(Sketchup.active_model.entities, 5)", {0, 0, 5}, {1, 1, 5}},
        {"a group of edges only",
         "g = Sketchup.active_model.entities.add_group; g.entities.add_line([0, 0, 0], [2, 0, 0]); g",
         {0, 0, 0}, {2, 0, 0}},
    };
    for (const Case& c : cases) {
        const MeshPtr mesh = extract(rb(c.element));
        EXPECT_TRUE(mesh->isEmpty()) << c.name;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(mesh->boundsMin[axis], c.low[axis]) << c.name;
            EXPECT_EQ(mesh->boundsMax[axis], c.high[axis]) << c.name;
        }
    }

    // A deleted group is the host's error, not a half-read mesh.
    const VALUE gone = rb("g = HostTest.box_group(Sketchup.active_model.entities, [0,0,0], [1,1,1]); g.erase!; g");
    // The Ruby exception must reach the caller as ruby_error, so no mesh is returned.
    EXPECT_THROW(extract(gone), iface::ruby_error);
}

// Hosts up to 14 give a group no definition: it is read through its entities; from 15 on through
// its definition. Both read the same faces.
TEST_F(Extraction, GroupsAreReadThroughTheirDefinitionFromHostVersion15On) {
    struct Case {
        unsigned version;
        std::size_t definitionCalls;
    };
    // 14 and 15 are the two sides of the switch; 8 and 17 show that it holds further away from it.
    const std::vector<Case> cases = {{8, 0}, {14, 0}, {15, 1}, {17, 1}};
    std::vector<double> firstPositions;
    for (const Case& c : cases) {
        setHostVersion(c.version);
        rb("Sketchup.active_model.entities.clear!");
        const VALUE group = rb("$g = HostTest.box_group(Sketchup.active_model.entities, [0,0,0], [1,2,3],"
                               " HostTest.translation(1, 1, 1))");
        // Calls recorded while the group was being built are dropped, so the count below covers
        // the extraction alone.
        rb("Host.calls.clear");
        const MeshPtr mesh = extract(group);
        EXPECT_EQ(iface::to_int64(rb("Host.calls_to($g, :definition).size")), (long long)c.definitionCalls)
            << "version " << c.version;
        EXPECT_EQ(mesh->triangleCount(), 12u) << "version " << c.version;
        // The first version's positions serve as the reference. Later versions must match them
        // exactly, in the same order, not just within a tolerance.
        if (firstPositions.empty())
            firstPositions = mesh->positions;
        EXPECT_EQ(mesh->positions, firstPositions) << "version " << c.version;
    }
}

// A face's polygons are read by the absolute value of their point numbers, after the vertices
// already in the mesh; a face whose polygons the mesh cannot take leaves the mesh unchanged.
TEST_F(Extraction, FacePolygonsAreNumberedAfterTheMeshVertices) {
    // Point numbers in a polygon mesh start at 1, and a minus sign marks the edge from that point
    // as hidden without changing which point is meant. The points (i, i * i, 0) are all different,
    // so a wrong number shows up in the position.
    const VALUE face = rb(R"(
        pm = Geom::PolygonMesh.new
        5.times { |i| pm.add_point([i, i * i, 0]) }
        pm.add_polygon(-3, 5, 1)
        HostTest.fake(material: nil, back_material: nil, mesh: pm)
    )");
    Mesh mesh;
    // Ten vertices without triangles are put in first. The four arrays hold three numbers a vertex
    // and must grow together, since one vertex number indexes all of them.
    for (int i = 0; i < 10; ++i) {
        mesh.positions.insert(mesh.positions.end(), {0, 0, 0});
        mesh.frontUVs.insert(mesh.frontUVs.end(), {0, 0, 0});
        mesh.backUVs.insert(mesh.backUVs.end(), {0, 0, 0});
        mesh.normals.insert(mesh.normals.end(), {0, 0, 0});
    }
    const MeshExtractor extractor(model());
    extractor.extractMesh(face, iface::host_nil, Matrix(), Matrix(), mesh);
    // With ten vertices before it, point n becomes vertex 10 + n - 1: -3 gives 12, 5 gives 14 and
    // 1 gives 10.
    EXPECT_EQ(mesh.triangles, (std::vector<uint32_t>{12, 14, 10}));
    // All five points are appended, including the two that the polygon does not use.
    EXPECT_EQ(mesh.vertexCount(), 15u);
    EXPECT_EQ(vertex(mesh, 14), (P3{4, 16, 0}));

    // A mirroring placement reverses the corners.
    Matrix mirror;
    mirror(0, 0) = -1;
    extractor.extractMesh(face, iface::host_nil, mirror, carvexsketchup::normalTransformation(mirror), mesh);
    // The second copy starts at vertex 15, so the corners would be 17, 19, 15. The reversal keeps
    // the first corner and swaps the other two.
    EXPECT_EQ(std::vector<uint32_t>(mesh.triangles.begin() + 3, mesh.triangles.end()),
              (std::vector<uint32_t>{17, 15, 19}));

    // Two good faces are in the mesh by now; this copy is what both failing calls below must leave
    // in place.
    const Mesh before = mesh;
    // The three points are valid and only the polygon is wrong, with a point number 9 out of 3.
    // Vertices appended before the polygons are checked would therefore have to be taken back.
    const VALUE bad = rb(R"(
        pm = Geom::PolygonMesh.new
        3.times { |i| pm.add_point([i, 1, 0]) }
        pm.define_singleton_method(:polygons) { [[1, 2, 9]] }
        HostTest.fake(material: nil, back_material: nil, mesh: pm)
    )");
    EXPECT_THROW(extractor.extractMesh(bad, iface::host_nil, Matrix(), Matrix(), mesh), std::runtime_error);
    // A plain Object answers none of a polygon mesh's methods, so here the failure comes from Ruby
    // itself and arrives as ruby_error.
    const VALUE raising = rb("HostTest.fake(material: nil, back_material: nil, mesh: Object.new)");
    EXPECT_THROW(extractor.extractMesh(raising, iface::host_nil, Matrix(), Matrix(), mesh), iface::ruby_error);
    EXPECT_EQ(mesh.positions, before.positions);
    EXPECT_EQ(mesh.triangles, before.triangles);
    // One front material for each of the two triangles taken; an entry left over from a failed
    // face would put the materials out of step with the triangles.
    EXPECT_EQ(mesh.frontMaterials.size(), 2u);
}

}  // namespace
