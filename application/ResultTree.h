// The found-file tree of the results page: folders and files by their paths below the scanned volume
// (or disk), with check states 1 ticked, 0 not ticked, -1 mixed.
//
// Built on the scan worker into a new tree after the scan and installed whole on the GUI thread. Each
// folder keeps its folder children by name, so building is linear in the path components; a file node
// holds the 1-based index of its row in the found-file rows, and file nodes are never merged. Each folder
// also counts its ticked and its mixed children, so one tick recomputes its ancestors in depth steps and
// ticking the root is linear.
#pragma once

#include "FoundFileRow.h"
#include "FoundFileTicks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ql {

struct ResultTreeNode {
    std::string name;
    size_t index = 0; // the file's 1-based row; 0 for a folder
    int state = 0;    // 1, 0 or -1
    ResultTreeNode* parent = nullptr;
    size_t position = 0; // among the parent's children
    std::vector<std::unique_ptr<ResultTreeNode>> children;

    // Folders only.
    std::unordered_map<std::string_view, ResultTreeNode*> folders; // keys view the children's names
    size_t tickedChildren = 0;
    size_t mixedChildren = 0;

    bool isFolder() const { return index == 0; }
};

class ResultTree {
public:
    explicit ResultTree(std::string rootName);
    // The nodes point at their parents, the root included: a tree stays where it was built.
    ResultTree(const ResultTree&) = delete;
    ResultTree& operator=(const ResultTree&) = delete;

    // The tree of rows: each row's path without the root name and the slash after it.
    static std::unique_ptr<ResultTree> createTree(const std::string& rootName,
                                                  const std::vector<FoundFileRow>& rows);
    // Adds the file node of a relative path ("DCIM/100/IMG.JPG"), creating the folders on the way; a folder
    // component matches folder nodes only.
    void checkAndCreateTree(std::string_view relative, size_t index);

    ResultTreeNode* root() { return &mRoot; }
    const ResultTreeNode* root() const { return &mRoot; }
    size_t files() const { return mFiles; }
    size_t nodes() const { return mNodes; }

    // Gives node and, for a folder, every node below it the state on; every file reached is ticked or
    // unticked in ticks (rows gives the sizes); then the ancestors are recomputed. visitFolder is called
    // for every folder whose children changed state.
    void setState(ResultTreeNode* node, bool on, const std::vector<FoundFileRow>& rows, FoundFileTicks& ticks,
                  const std::function<void(ResultTreeNode*)>& visitFolder = {});
    // Recomputes the states above node (whose state was oldState) towards the root, stopping at the first
    // folder whose own state stays; returns the highest folder recomputed (node itself when none was).
    ResultTreeNode* changeStateOfParent(ResultTreeNode* node, int oldState);

    // A folder's state from its children's counts: mixed if any child is mixed or they differ, a folder
    // without children counts as ticked.
    static int folderState(const ResultTreeNode& folder);

private:
    ResultTreeNode* addChild(ResultTreeNode* parent, std::string name, size_t index);
    void setSubtree(ResultTreeNode* node, bool on, const std::vector<FoundFileRow>& rows,
                    FoundFileTicks& ticks, const std::function<void(ResultTreeNode*)>& visitFolder);

    ResultTreeNode mRoot;
    size_t mFiles = 0;
    size_t mNodes = 1;
};

} // namespace ql
