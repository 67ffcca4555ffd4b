/*
 * Records which symbol places which and looks for loops and too deep nesting in one walk. Names
 * become indexes into nodes_ through index_, and each node keeps its placements in the order
 * added. problems() keeps its working state in locals, so it can be asked again after more add()
 * calls.
 */
#include "platform/library/SymbolGraph.h"

#include <algorithm>

namespace flash::library {

size_t SymbolGraph::node(const std::string& name) {
  // The index is used only for a new name. Nodes are never removed, so indexes stay valid.
  auto [it, fresh] = index_.emplace(name, nodes_.size());
  if (fresh) nodes_.push_back({name, {}});
  return it->second;
}

void SymbolGraph::add(const std::string& from, const std::string& to, size_t tag) {
  const size_t a = node(from), b = node(to);
  // A repeated placement keeps the first tag.
  if (edges_.emplace(a, b).second) nodes_[a].edges.emplace_back(b, tag);
}

std::string SymbolGraph::Problem::message() const {
  if (kind == Kind::TooDeep)
    return "'" + chain.front() + "' nests symbols " + std::to_string(depth) + " deep (at most " +
           std::to_string(limit) + ")";
  std::string path;
  for (const auto& name : chain) path += (path.empty() ? "" : " > ") + name;
  return "'" + chain.front() + "' contains itself: " + path;
}

std::vector<SymbolGraph::Problem> SymbolGraph::problems(size_t maxDepth) const {
  // A depth-first walk without recursion: a blob may chain any number of symbols.
  enum State : char { kNew, kOnPath, kDone };
  std::vector<State> state(nodes_.size(), kNew);
  // A symbol counts itself: if Main places Door and Door places Knob, the depths are Knob 1, Door
  // 2, Main 3.
  std::vector<size_t> depth(nodes_.size(), 1), pathAt(nodes_.size(), 0);
  struct Step {
    size_t node, next;
  };
  std::vector<Step> path;
  std::vector<Problem> out;
  for (const auto& [name, root] : index_) {
    if (state[root] != kNew) continue;
    state[root] = kOnPath;
    pathAt[root] = 0;
    path.push_back({root, 0});
    while (!path.empty()) {
      Step& step = path.back();
      const Node& n = nodes_[step.node];
      if (step.next < n.edges.size()) {
        // `next` moves on before the push below, which may reallocate `path` and leave `step`
        // dangling.
        const auto [child, tag] = n.edges[step.next++];
        if (state[child] == kNew) {
          state[child] = kOnPath;
          pathAt[child] = path.size();
          path.push_back({child, 0});
        } else if (state[child] == kOnPath && out.size() < kMaxReported) {
          Problem loop{Problem::Kind::Loop, {}, tag, 0, 0};
          // Starts where the child sits on the path, leaving out what leads there: on Main > A >
          // B, a placement of A by B gives A, B, A.
          for (size_t i = pathAt[child]; i < path.size(); ++i) loop.chain.push_back(nodes_[path[i].node].name);
          loop.chain.push_back(nodes_[child].name);
          out.push_back(std::move(loop));
        }
        continue;
      }
      // Every child is done (or closes a loop, which is reported).
      for (const auto& [child, tag] : n.edges)
        if (state[child] == kDone) depth[step.node] = std::max(depth[step.node], depth[child] + 1);
      state[step.node] = kDone;
      path.pop_back();
    }
  }
  // Depths leave out placements that close a loop, so they count only when there is none.
  if (!out.empty()) return out;
  const auto deepest = std::max_element(depth.begin(), depth.end());
  if (deepest != depth.end() && *deepest > maxDepth) {
    const size_t at = static_cast<size_t>(deepest - depth.begin());
    out.push_back({Problem::Kind::TooDeep, {nodes_[at].name}, 0, *deepest, maxDepth});
  }
  return out;
}

}  // namespace flash::library
