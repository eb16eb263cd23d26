#pragma once
// Which node may hold which node, and which result may feed which tree. The registry (creating,
// moving and reading nodes), the toolbar, drag and drop, the pick tool and the controller that
// reads a model's bindings all ask here and nowhere else.
//
// Kinds: the project's top level holds trees, a tree holds operations, an operation holds
// operations and operands, an operand holds nothing. A tree's result is its first child's, so
// a new node, which goes last, is offered under a tree only while the tree has no child; a
// dragged operation put onto a tree goes first.
//
// Results: an operand bound to the result group of a node takes that node's result, so the
// operand's tree is fed by the node's tree. A tree's evaluation never depends on its own
// result, directly or through other trees: no tree may be fed by itself, and trees may not feed
// one another round in a circle, or each update would take in the last one's result and grow.
// Trees are the unit: an operand may not take the result of any node of its own tree.
#include <vector>

#include "carvex/tree_data.h"

namespace carvexsketchup {
namespace rules {

// Whether `parent` (empty: the project's top level) may hold a node of kind `child`.
bool mayHold(const TreeDataPtr& parent, TreeDataType child);
bool mayHold(const TreeData* parent, TreeDataType child);

// Whether a new node of kind `child`, appended as the last child of `parent` (empty: a new
// tree), would take part in a result: the kind rule, and a tree takes a new operation only
// while it has no child.
bool mayAppendNew(const TreeDataPtr& parent, TreeDataType child);

// Whether a node may be dragged at all: every node that a node may hold (not a tree).
bool mayDrag(const TreeDataPtr& node);

// Where `node` goes when it is dropped onto `target`: first child of the target when the target
// may hold it, otherwise right after the target under the target's parent when the target is
// an operand and its parent may hold the node. False, nothing set, when it goes nowhere: onto
// itself, into its own subtree, or where no kind rule lets it.
bool dropPlacement(const TreeDataPtr& node, const TreeDataPtr& target, TreeDataPtr& parent,
                   int& index);

// The tree a node lies in: the top of its chain of parents when that is a tree; empty for a
// node that lies in no tree (detached from one).
TreeDataPtr treeOf(const TreeDataPtr& node);

// An operand that takes the result of `source`: it is bound to `source`'s result group.
struct Feed {
    TreeDataPtr operand;
    TreeDataPtr source;
};

enum class Verdict {
    allowed,
    kind,        // the kind rules do not let the node go there
    ownResult,   // the tree would take its own result
    otherTrees,  // the tree would take its own result through other trees
};

// Of the feeds, those the trees may not use: taken in the order of the operands' ids (then of
// the sources' ids), each feed that would close a circle with the feeds kept before it.
std::vector<Feed> unusableFeeds(const std::vector<Feed>& feeds);

// Whether `operand` may take the result of `source` in place of every feed it has now, given
// the usable ones among `feeds`.
Verdict mayFeed(const std::vector<Feed>& feeds, const TreeDataPtr& operand,
                const TreeDataPtr& source);

// Whether `node` may be moved under `parent`: the kind rule, no node under itself, and, with
// the node's subtree in `parent`'s tree, no tree that takes its own result through the usable
// ones among `feeds`.
Verdict mayMove(const std::vector<Feed>& feeds, const TreeDataPtr& node,
                const TreeDataPtr& parent);

// The trees in the order they are to be evaluated in: each after the trees whose results feed
// it, otherwise in their own order. Feeds of trees outside `trees` and feeds that close a
// circle (which the usable ones never do) do not order anything.
std::vector<TreeDataPtr> evaluationOrder(const std::vector<TreeDataPtr>& trees,
                                         const std::vector<Feed>& feeds);

// Whether the result of a node of `tree` feeds another tree through one of `feeds`.
bool feedsOthers(const TreeDataPtr& tree, const std::vector<Feed>& feeds);

}  // namespace rules
}  // namespace carvexsketchup
