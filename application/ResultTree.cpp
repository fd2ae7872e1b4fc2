// The found-file tree.
#include "ResultTree.h"

#include <functional>

namespace ql {

namespace {

// Builds a folder tree from slash-separated paths and keeps its three-state ticks consistent.
// createTree feeds each row's path to checkAndCreateTree, which adds nodes through addChild. A
// tick enters at setState: setSubtree pushes the state down and records the files, then
// changeStateOfParent carries the change up. folderState reads only the child counters, so these
// must be adjusted before a folder's state is recomputed.
void countChild(ResultTreeNode& parent, int state, int delta) {
    // size_t(-1) is the largest value, and unsigned addition wraps, so a delta of -1 lowers the
    // count by one.
    if (state == 1) parent.tickedChildren += size_t(delta);
    if (state == -1) parent.mixedChildren += size_t(delta);
}

} // namespace

ResultTree::ResultTree(std::string rootName) {
    mRoot.name = std::move(rootName);
}

std::unique_ptr<ResultTree> ResultTree::createTree(const std::string& rootName,
                                                   const std::vector<FoundFileRow>& rows) {
    auto tree = std::make_unique<ResultTree>(rootName);
    // For the root "Disk" this is 5, so "Disk/DCIM/a.jpg" gives "DCIM/a.jpg". A path shorter than
    // that gives an unnamed file below the root, and the row still gets its node.
    const size_t skip = rootName.size() + 1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string_view path(rows[i].displayPath);
        tree->checkAndCreateTree(path.size() >= skip ? path.substr(skip) : std::string_view(), i + 1);
    }
    return tree;
}

ResultTreeNode* ResultTree::addChild(ResultTreeNode* parent, std::string name, size_t index) {
    auto node = std::make_unique<ResultTreeNode>();
    node->name = std::move(name);
    node->index = index;
    node->parent = parent;
    // Read before the push, so it equals the slot the node is about to take.
    node->position = parent->children.size();
    ResultTreeNode* added = node.get();
    parent->children.push_back(std::move(node));
    ++mNodes;
    return added;
}

void ResultTree::checkAndCreateTree(std::string_view relative, size_t index) {
    ResultTreeNode* folder = &mRoot;
    size_t start = 0;
    for (size_t slash = relative.find('/'); slash != std::string_view::npos;
         start = slash + 1, slash = relative.find('/', start)) {
        const std::string_view component = relative.substr(start, slash - start);
        if (component.empty()) continue; // "a//b" names no folder between the slashes
        const auto found = folder->folders.find(component);
        if (found != folder->folders.end()) {
            folder = found->second;
            continue;
        }
        ResultTreeNode* added = addChild(folder, std::string(component), 0);
        // The key views the node's own name. The node is on the heap, so growth of children does
        // not move it, but the name must not change afterwards.
        folder->folders.emplace(std::string_view(added->name), added);
        folder = added;
    }
    // What follows the last slash is the file; a path ending in a slash gives an unnamed file in
    // that folder.
    addChild(folder, std::string(relative.substr(start)), index);
    ++mFiles;
}

int ResultTree::folderState(const ResultTreeNode& folder) {
    const size_t n = folder.children.size();
    if (n == 0) return 1;
    if (folder.mixedChildren > 0) return -1;
    if (folder.tickedChildren == n) return 1;
    if (folder.tickedChildren == 0) return 0;
    return -1;
}

void ResultTree::setSubtree(ResultTreeNode* node, bool on, const std::vector<FoundFileRow>& rows,
                            FoundFileTicks& ticks, const std::function<void(ResultTreeNode*)>& visitFolder) {
    // Iterative, so a deep tree from a hostile volume cannot exhaust the stack.
    std::vector<ResultTreeNode*> pending{node};
    while (!pending.empty()) {
        ResultTreeNode* n = pending.back();
        pending.pop_back();
        n->state = on ? 1 : 0;
        if (!n->isFolder()) {
            const size_t row = n->index - 1;
            const uint32_t size = row < rows.size() ? rows[row].size : 0;
            if (on)
                ticks.tick(row, size);
            else
                ticks.untick(row, size);
            continue;
        }
        n->tickedChildren = on ? n->children.size() : 0;
        n->mixedChildren = 0;
        // The children still hold their old states at this point, so a visitor should note the
        // folder and read it later.
        if (!n->children.empty() && visitFolder) visitFolder(n);
        for (auto child = n->children.rbegin(); child != n->children.rend(); ++child)
            pending.push_back(child->get()); // popped in display order: files are ticked top to bottom
    }
    // Unticking a folder without children therefore leaves it at 1, in line with folderState.
    if (node->isFolder() && node->children.empty()) node->state = folderState(*node);
}

void ResultTree::setState(ResultTreeNode* node, bool on, const std::vector<FoundFileRow>& rows,
                          FoundFileTicks& ticks, const std::function<void(ResultTreeNode*)>& visitFolder) {
    // Must be read before setSubtree overwrites it, because the parent's counters still include
    // it.
    const int old = node->state;
    setSubtree(node, on, rows, ticks, visitFolder);
    ResultTreeNode* top = changeStateOfParent(node, old);
    if (visitFolder)
        for (ResultTreeNode* p = node->parent; p; p = p->parent) {
            visitFolder(p);
            if (p == top) break;
        }
}

// Moves each changed child from its old counter to its new one, then recomputes the parent. With
// three children and one ticked, ticking a second raises the count to 2; the parent stays -1, so
// the climb ends there and that parent is returned.
ResultTreeNode* ResultTree::changeStateOfParent(ResultTreeNode* node, int oldState) {
    ResultTreeNode* top = node;
    for (ResultTreeNode* child = node; child->parent; child = child->parent) {
        if (child->state == oldState) break;
        ResultTreeNode* parent = child->parent;
        countChild(*parent, oldState, -1);
        countChild(*parent, child->state, +1);
        oldState = parent->state;
        parent->state = folderState(*parent);
        top = parent;
    }
    return top;
}

} // namespace ql
