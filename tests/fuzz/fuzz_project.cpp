// Reads arbitrary bytes as the project data of a model that already holds the default project.
// A failed read must leave that project and its registry exactly as they were; a successful
// one must write back to a form that reads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>

#include "carvex/tree_data.h"
#include "carvex/tree_data_manager.h"

using namespace carvexsketchup;

namespace {

std::string written(const ProjectData& project) {
    std::ostringstream out(std::ios::out | std::ios::binary);
    project.save(out);
    return out.str();
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Every child points back at its parent; names can be produced for every node.
void checkLinks(const TreeDataPtr& node) {
    node->getName();
    for (const TreeDataPtr& child : node->getChildren()) {
        check(child->getParent() == node);
        checkLinks(child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto manager = boost::make_shared<TreeDataManager>();
    auto project = boost::make_shared<ProjectData>();
    project->makeDefault(manager);
    const std::string before = written(*project);
    const std::size_t registered = manager->getTreeDataMap().size();

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size),
                          std::ios::in | std::ios::binary);
    try {
        project->load(in, manager);
    } catch (const std::runtime_error&) {
        check(written(*project) == before);
        check(manager->getTreeDataMap().size() == registered);
        return 0;
    }

    for (const TreeDataPtr& tree : project->getTrees()) {
        check(TreeData::isValidType(tree->getType()));
        checkLinks(tree);
    }
    // The registry's counter lies past every identifier it holds.
    if (!manager->getTreeDataMap().empty())
        check(TreeDataManager(*manager).getNextID() > manager->getTreeDataMap().rbegin()->first);

    const std::string first = written(*project);
    auto manager2 = boost::make_shared<TreeDataManager>();
    ProjectData again;
    std::istringstream again_in(first, std::ios::in | std::ios::binary);
    check(again.load(again_in, manager2));
    check(again_in.peek() == std::char_traits<char>::eof());
    check(written(again) == first);
    return 0;
}
