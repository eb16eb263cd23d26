// From solids in the host model to the exact Boolean and back into the model: extraction, the
// Boolean, the writer, and the solver over a tree, with volumes and areas as oracles.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "carvex/boolean_operation.h"
#include "carvex/mesh_extractor.h"
#include "carvex/result_writer.h"
#include "carvex/solver.h"
#include "carvex/tree_data_manager.h"
#include "ci/param.h"
#include "integration/host_fixture.h"

using namespace carvexsketchup;
using namespace carvex_test;

namespace {

class EndToEnd : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        if (IsSkipped())
            return;
        m_dir = std::filesystem::temp_directory_path() /
                ("carvex_host_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        HostTest::TearDown();
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    // Writes `mesh` as the node's result and reads the result group back from the model.
    MeshPtr writeAndReadBack(const MeshPtr& mesh, int id, const std::string& name) {
        SolverDataGenerator writer(model());
        EXPECT_TRUE(writer.generate(SolverDataPtr(new SolverData(mesh, id, name)), 35.0)) << name;
        const VALUE group = writer.findGroup(id);
        EXPECT_FALSE(iface::is_nil(group)) << name;
        return MeshExtractor(model()).extract(group);
    }

    std::filesystem::path m_dir;
};

const char* const operations[] = {"union", "intersection", "difference", "symmetric difference"};

// A red box [0,2]^3 and a blue one placed at (1,1,1): every operation's volume, and the area that
// each material covers (faces cut from a box keep its material).
TEST_F(EndToEnd, TwoPaintedBoxesCombineIntoAResultGroupInTheModel) {
    rb(R"(
        m = Sketchup.active_model
        m.materials.add('red'); m.materials.add('blue')
        $a = HostTest.box_group(m.entities, [0, 0, 0], [2, 2, 2]); $a.material = 'red'
        $b = HostTest.box_group(m.entities, [0, 0, 0], [2, 2, 2], HostTest.translation(1, 1, 1)); $b.material = 'blue'
    )");
    const std::uint64_t red = materialId("Sketchup.active_model.materials['red']");
    const std::uint64_t blue = materialId("Sketchup.active_model.materials['blue']");
    const MeshExtractor extractor(model());
    const MeshList operands = {extractor.extract(rb("$a")), extractor.extract(rb("$b"))};
    ASSERT_NEAR(signedVolume(*operands[1]), 8, 1e-12);

    struct Expected {
        double volume, redArea, blueArea;
    };
    const Expected expected[] = {{15, 21, 21}, {1, 3, 3}, {7, 21, 3}, {14, 24, 24}};
    for (int k = 0; k < 4; ++k) {
        const MeshPtr result = booleanOperation(operations[k], operands);
        const MeshPtr back = writeAndReadBack(result, 100 + k, operations[k]);
        EXPECT_NEAR(signedVolume(*back), expected[k].volume, 1e-9) << operations[k];
        std::map<std::uint64_t, double> area = areaByFrontMaterial(*back);
        EXPECT_NEAR(area[red], expected[k].redArea, 1e-9) << operations[k];
        EXPECT_NEAR(area[blue], expected[k].blueArea, 1e-9) << operations[k];
        EXPECT_EQ(area.size(), 2u) << operations[k] << ": no face without material";
    }
    // One group per node, beside the operands.
    EXPECT_EQ(iface::to_int64(rb("Sketchup.active_model.entities.count")), 6);
    EXPECT_EQ(text("Sketchup.active_model.entities.to_a.last(4).map(&:name)"),
              "[\"union\", \"intersection\", \"difference\", \"symmetric difference\"]");
}

// An OBJ file as the stand-in writes it: the triangles' corners as positions.
std::vector<std::array<P3, 3>> readObjTriangles(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<P3> points;
    std::vector<std::array<P3, 3>> triangles;
    std::vector<std::array<int, 3>> corners;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "v") {
            P3 p;
            words >> p[0] >> p[1] >> p[2];
            points.push_back(p);
        } else if (tag == "f") {
            std::array<int, 3> c;
            words >> c[0] >> c[1] >> c[2];
            corners.push_back(c);
        }
    }
    for (const auto& c : corners) triangles.push_back({points.at(c[0] - 1), points.at(c[1] - 1), points.at(c[2] - 1)});
    return triangles;
}

// Whether every edge of the triangles is run through as often in one direction as in the other:
// a closed, consistently turned surface. (The symmetric difference meets itself along the edges
// where the operands' surfaces cross, so an edge may be met twice each way.)
bool closedAndOriented(const std::vector<std::array<P3, 3>>& triangles) {
    std::map<std::pair<P3, P3>, int> directed;
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k) directed[{t[k], t[(k + 1) % 3]}] += 1;
    }
    for (const auto& [edge, count] : directed) {
        auto opposite = directed.find({edge.second, edge.first});
        if (opposite == directed.end() || opposite->second != count)
            return false;
    }
    return !triangles.empty();
}

double volumeOf(const std::vector<std::array<P3, 3>>& triangles) {
    double six = 0;
    for (const auto& t : triangles) six += dot(t[0], cross(t[1], t[2]));
    return six / 6;
}

// A tetrahedron imported from mesh files, combined with a red box that cuts off its corner, and
// each result exported to OBJ and read back.
TEST_F(EndToEnd, AnImportedMeshIsAnOperandAndTheResultExportsClosed) {
    // The tetrahedron (0,0,0), (4,0,0), (0,4,0), (0,0,4), volume 32/3, fronts outwards.
    {
        std::ofstream off(m_dir / "tetra.off");
        off << "OFF\n4 4 6\n0 0 0\n4 0 0\n0 4 0\n0 0 4\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
        std::ofstream obj(m_dir / "tetra.obj");
        obj << "v 0 0 0\nv 4 0 0\nv 0 4 0\nv 0 0 4\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf -3 -2 -1\n";
    }
    const MeshExtractor extractor(model());
    for (const char* file : {"tetra.off", "tetra.obj"}) {
        const VALUE imported = rb("Host.import_mesh('" + (m_dir / file).string() + "', Sketchup.active_model.entities)");
        EXPECT_NEAR(signedVolume(*extractor.extract(imported)), 32.0 / 3, 1e-12) << file;
    }
    rb(R"(
        m = Sketchup.active_model
        m.materials.add('red')
        $box = HostTest.box_group(m.entities, [0, 0, 0], [2, 2, 2], HostTest.translation(-0.5, -0.5, -0.5))
        $box.material = 'red'
    )");
    const MeshList operands = {extractor.extract(rb("$box")),
                               extractor.extract(rb("Sketchup.active_model.entities.at(0)"))};

    // Box and tetrahedron share [0, 1.5]^3 less the corner beyond x + y + z = 4.
    const double common = 1.5 * 1.5 * 1.5 - 0.5 * 0.5 * 0.5 / 6, tetra = 32.0 / 3;
    const double expected[] = {8 + tetra - common, common, 8 - common, 8 + tetra - 2 * common};
    for (int k = 0; k < 4; ++k) {
        const MeshPtr result = booleanOperation(operations[k], operands);
        SolverDataGenerator writer(model());
        ASSERT_TRUE(writer.generate(SolverDataPtr(new SolverData(result, 200 + k, operations[k])), 35.0));
        const std::filesystem::path out = m_dir / ("result" + std::to_string(k) + ".obj");
        rb("Host.export_obj(Sketchup.active_model.entities.to_a.find { |g| g.name == '" +
           std::string(operations[k]) + "' }, '" + out.string() + "')");
        const auto triangles = readObjTriangles(out);
        EXPECT_TRUE(closedAndOriented(triangles)) << operations[k];
        EXPECT_NEAR(volumeOf(triangles), expected[k], 1e-9) << operations[k];
    }
}

// The solver evaluates a tree over two bound solids through the real extraction and Boolean; the
// writer puts the shown result into the model, and a second evaluation after a solid was moved
// refills the same group.
TEST_F(EndToEnd, SolverResultsOfATreeAreWrittenIntoTheModel) {
    rb(R"(
        m = Sketchup.active_model
        $a = HostTest.box_group(m.entities, [0, 0, 0], [2, 2, 2])
        $b = HostTest.box_group(m.entities, [0, 0, 0], [2, 2, 2], HostTest.translation(1, 0, 0))
    )");
    auto manager = boost::shared_ptr<TreeDataManager>(new TreeDataManager());
    ProjectData project;
    project.makeDefault(manager);
    const TreeDataPtr tree = project.getTrees().at(0);
    const TreeDataPtr operation = tree->getChildren().at(0);
    any_map params = operation->getParams();
    ci::set_param("operation", params, std::string("difference"));
    operation->setParams(params);
    Solver::ElementMap elements = {{operation->getChildren().at(0), rb("$a")},
                                   {operation->getChildren().at(1), rb("$b")}};

    Solver solver(model(), [](float) { return true; });
    SolverDataGenerator writer(model());
    for (double shift : {0.0, 0.5}) {
        rb("Host.move($b, HostTest.translation(1 + " + std::to_string(shift) + ", 0, 0))");
        solver.invalidate(operation->getChildren().at(1));
        const std::vector<SolverDataPtr> shown = solver.solve(project.getTrees(), elements);
        ASSERT_TRUE(solver.getNewFailures().empty()) << solver.getNewFailures().front().message;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->getGenerationID(), tree->getID());
        for (const SolverDataPtr& r : shown) writer.generate(r, 35.0);

        const VALUE group = writer.findGroup(tree->getID());
        ASSERT_FALSE(iface::is_nil(group));
        EXPECT_EQ(iface::to_s(iface::call(group, "name")), tree->getName());
        // [0,2]^3 less the part the moved box covers: 2 * 2 * (1 + shift).
        EXPECT_NEAR(signedVolume(*MeshExtractor(model()).extract(group)), 4 * (1 + shift), 1e-9) << shift;
        EXPECT_EQ(iface::to_int64(rb("Sketchup.active_model.entities.count")), 3) << shift;

        // What a person looks at: the result group exported as OBJ, closed and of that volume.
        const std::filesystem::path out = m_dir / "tree_result.obj";
        rb("$tree_result = Sketchup.active_model.entities.to_a.find { |e| e.is_a?(Sketchup::Group) && e.name == '" +
           tree->getName() + "' }");
        rb("Host.export_obj($tree_result, '" + out.string() + "')");
        const auto triangles = readObjTriangles(out);
        EXPECT_TRUE(closedAndOriented(triangles)) << shift;
        EXPECT_NEAR(volumeOf(triangles), 4 * (1 + shift), 1e-9) << shift;
    }
}

}  // namespace
