#include "platform/assets/model.h"

#include <algorithm>
#include <utility>

namespace assets {

std::size_t Model::Depth() const {
  // Visits the nodes in the order graphics::BuildModel builds them, so a node reached twice counts where it
  // is built.
  std::vector<bool> seen(nodes.size(), false);
  // Node and level, pushed in reverse so that the first child is popped first. If root 0 has
  // children 1 and 2, and 1 also has child 2, node 2 is popped at level 3 and its entry at level 2
  // is then skipped.
  std::vector<std::pair<int, std::size_t>> stack;
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) stack.emplace_back(*root, 1);
  std::size_t deepest = 0;
  while (!stack.empty()) {
    const auto [index, depth] = stack.back();
    stack.pop_back();
    if (index < 0 || static_cast<std::size_t>(index) >= nodes.size() || seen[index]) continue;
    seen[index] = true;
    const Node& node = nodes[index];
    // Several primitives hang one level below their node, even if it has no children.
    deepest = std::max(deepest, node.primitives.size() > 1 ? depth + 1 : depth);
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
      stack.emplace_back(*child, depth + 1);
  }
  return deepest;
}

}  // namespace assets
