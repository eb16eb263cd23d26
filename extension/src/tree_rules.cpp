#include "carvex/tree_rules.h"

#include <algorithm>
#include <map>
#include <set>

namespace carvexsketchup {
namespace rules {

namespace {

// The top of the node's chain of parents when `moved` hangs under `newParent` instead of where
// it is now (no move when `moved` is empty); empty when that top is no tree.
TreeDataPtr topOf(const TreeDataPtr& node, const TreeDataPtr& moved,
                  const TreeDataPtr& newParent) {
    if (!node)
        return TreeDataPtr();
    TreeDataPtr top = node;
    for (;;) {
        const TreeDataPtr up = (moved && top == moved) ? newParent : top->getParent();
        if (!up)
            break;
        top = up;
    }
    return top->getType() == TREE_DATA_TREE ? top : TreeDataPtr();
}

// Which trees take results of which trees: an edge from the fed tree to the feeding one.
class FeedGraph {
public:
    // Whether the fed tree would come to depend on itself with the edge; a self edge is the
    // tree's own result.
    Verdict verdict(const TreeData* fed, const TreeData* feeding) const {
        if (fed == feeding)
            return Verdict::ownResult;
        return reaches(feeding, fed) ? Verdict::otherTrees : Verdict::allowed;
    }
    void add(const TreeData* fed, const TreeData* feeding) { m_edges[fed].insert(feeding); }

private:
    bool reaches(const TreeData* from, const TreeData* to) const {
        std::set<const TreeData*> seen{from};
        std::vector<const TreeData*> open{from};
        while (!open.empty()) {
            const TreeData* at = open.back();
            open.pop_back();
            if (at == to)
                return true;
            const auto it = m_edges.find(at);
            if (it == m_edges.end())
                continue;
            for (const TreeData* next : it->second)
                if (seen.insert(next).second)
                    open.push_back(next);
        }
        return false;
    }

    std::map<const TreeData*, std::set<const TreeData*>> m_edges;
};

// The feeds in the order in which they are kept: by operand id, then by source id.
std::vector<Feed> ordered(std::vector<Feed> feeds) {
    std::stable_sort(feeds.begin(), feeds.end(), [](const Feed& a, const Feed& b) {
        const int ao = a.operand ? a.operand->getID() : -1;
        const int bo = b.operand ? b.operand->getID() : -1;
        if (ao != bo)
            return ao < bo;
        return (a.source ? a.source->getID() : -1) < (b.source ? b.source->getID() : -1);
    });
    return feeds;
}

// Builds the graph of the usable feeds (the trees of a move taken as after it) and answers the
// unusable ones. Feeds of `skipped` are left out.
std::vector<Feed> buildGraph(const std::vector<Feed>& feeds, const TreeDataPtr& skipped,
                             const TreeDataPtr& moved, const TreeDataPtr& newParent,
                             FeedGraph& graph) {
    std::vector<Feed> unusable;
    for (const Feed& feed : ordered(feeds)) {
        if (skipped && feed.operand == skipped)
            continue;
        const TreeDataPtr fed = topOf(feed.operand, moved, newParent);
        const TreeDataPtr feeding = topOf(feed.source, moved, newParent);
        if (!fed || !feeding)
            continue;  // a node in no tree is not evaluated
        if (graph.verdict(fed.get(), feeding.get()) != Verdict::allowed)
            unusable.push_back(feed);
        else
            graph.add(fed.get(), feeding.get());
    }
    return unusable;
}

}  // namespace

bool mayHold(const TreeData* parent, TreeDataType child) {
    if (!parent)
        return child == TREE_DATA_TREE;
    switch (parent->getType()) {
        case TREE_DATA_TREE:
            return child == TREE_DATA_OPERATION;
        case TREE_DATA_OPERATION:
            return child == TREE_DATA_OPERATION || child == TREE_DATA_OPERAND;
        case TREE_DATA_OPERAND:
            break;
    }
    return false;
}

bool mayHold(const TreeDataPtr& parent, TreeDataType child) { return mayHold(parent.get(), child); }

bool mayAppendNew(const TreeDataPtr& parent, TreeDataType child) {
    if (!mayHold(parent, child))
        return false;
    // Only a tree's first child gives its result: a second one, appended, would give nothing.
    return !(parent && parent->getType() == TREE_DATA_TREE && !parent->getChildren().empty());
}

bool mayDrag(const TreeDataPtr& node) {
    return node && !mayHold(TreeDataPtr(), node->getType());
}

bool dropPlacement(const TreeDataPtr& node, const TreeDataPtr& target, TreeDataPtr& parent,
                   int& index) {
    if (!node || !target || !mayDrag(node))
        return false;
    for (TreeDataPtr up = target; up; up = up->getParent())
        if (up == node)
            return false;  // onto itself or into its own subtree
    if (mayHold(target, node->getType())) {
        parent = target;
        index = 0;
        return true;
    }
    const TreeDataPtr targetParent = target->getParent();
    if (target->getType() != TREE_DATA_OPERAND || !targetParent ||
        !mayHold(targetParent, node->getType()))
        return false;
    const std::vector<TreeDataPtr>& siblings = targetParent->getChildren();
    const auto at = std::find(siblings.begin(), siblings.end(), target);
    if (at == siblings.end())
        return false;
    parent = targetParent;
    index = static_cast<int>(at - siblings.begin()) + 1;
    return true;
}

TreeDataPtr treeOf(const TreeDataPtr& node) { return topOf(node, TreeDataPtr(), TreeDataPtr()); }

std::vector<Feed> unusableFeeds(const std::vector<Feed>& feeds) {
    FeedGraph graph;
    return buildGraph(feeds, TreeDataPtr(), TreeDataPtr(), TreeDataPtr(), graph);
}

Verdict mayFeed(const std::vector<Feed>& feeds, const TreeDataPtr& operand,
                const TreeDataPtr& source) {
    FeedGraph graph;
    buildGraph(feeds, operand, TreeDataPtr(), TreeDataPtr(), graph);
    const TreeDataPtr fed = treeOf(operand);
    const TreeDataPtr feeding = treeOf(source);
    if (!fed || !feeding)
        return Verdict::allowed;
    return graph.verdict(fed.get(), feeding.get());
}

Verdict mayMove(const std::vector<Feed>& feeds, const TreeDataPtr& node,
                const TreeDataPtr& parent) {
    if (!node || !parent || !mayHold(parent, node->getType()))
        return Verdict::kind;
    for (TreeDataPtr up = parent; up; up = up->getParent())
        if (up == node)
            return Verdict::kind;  // a node under itself
    // Feeds that are unusable now stay unused; of the rest, the first one that the move turns
    // into a circle names how.
    FeedGraph before;
    const std::vector<Feed> unusableBefore =
        buildGraph(feeds, TreeDataPtr(), TreeDataPtr(), TreeDataPtr(), before);
    std::vector<Feed> usable;
    for (const Feed& feed : feeds) {
        bool unusable = false;
        for (const Feed& u : unusableBefore)
            unusable = unusable || (u.operand == feed.operand && u.source == feed.source);
        if (!unusable)
            usable.push_back(feed);
    }
    FeedGraph after;
    for (const Feed& feed : ordered(usable)) {
        const TreeDataPtr fed = topOf(feed.operand, node, parent);
        const TreeDataPtr feeding = topOf(feed.source, node, parent);
        if (!fed || !feeding)
            continue;
        const Verdict verdict = after.verdict(fed.get(), feeding.get());
        if (verdict != Verdict::allowed)
            return verdict;
        after.add(fed.get(), feeding.get());
    }
    return Verdict::allowed;
}

std::vector<TreeDataPtr> evaluationOrder(const std::vector<TreeDataPtr>& trees,
                                         const std::vector<Feed>& feeds) {
    // Each tree's feeding trees, by position in `trees`.
    std::vector<std::vector<std::size_t>> feeders(trees.size());
    const auto position = [&trees](const TreeDataPtr& tree) {
        for (std::size_t i = 0; i < trees.size(); ++i)
            if (trees[i] == tree)
                return i;
        return trees.size();
    };
    for (const Feed& feed : feeds) {
        const std::size_t fed = position(treeOf(feed.operand));
        const std::size_t feeder = position(treeOf(feed.source));
        if (fed < trees.size() && feeder < trees.size() && fed != feeder)
            feeders[fed].push_back(feeder);
    }
    // Depth first, each tree after its feeders, with a stack of its own; a tree met again while
    // it is on the stack closes a circle and is not waited for.
    enum class Mark { none, open, done };
    std::vector<Mark> marks(trees.size(), Mark::none);
    std::vector<TreeDataPtr> order;
    order.reserve(trees.size());
    for (std::size_t start = 0; start < trees.size(); ++start) {
        if (marks[start] != Mark::none)
            continue;
        std::vector<std::pair<std::size_t, std::size_t>> stack{{start, 0}};
        marks[start] = Mark::open;
        while (!stack.empty()) {
            auto& [tree, next] = stack.back();
            if (next < feeders[tree].size()) {
                const std::size_t feeder = feeders[tree][next++];
                if (marks[feeder] == Mark::none) {
                    marks[feeder] = Mark::open;
                    stack.push_back({feeder, 0});
                }
                continue;
            }
            marks[tree] = Mark::done;
            order.push_back(trees[tree]);
            stack.pop_back();
        }
    }
    return order;
}

bool feedsOthers(const TreeDataPtr& tree, const std::vector<Feed>& feeds) {
    for (const Feed& feed : feeds)
        if (treeOf(feed.source) == tree && treeOf(feed.operand) != tree)
            return true;
    return false;
}

}  // namespace rules
}  // namespace carvexsketchup
