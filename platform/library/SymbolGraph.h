#pragma once
// Which symbols of a library place which: a clip's placements and a button's
// states. Building a symbol builds what it places, so a symbol that contains
// itself, directly or through others, would never finish, and one that nests
// symbols too deep would exhaust the stack. The packer and the loader both
// ask this graph.
//
//   SymbolGraph g;
//   g.add("Main", "Door", where);   // Main places Door
//   for (auto& p : g.problems(format::kMaxNesting)) ...

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace flash::library {

class SymbolGraph {
 public:
  // `from` places `to`; `tag` (the caller's note of where) comes back with a
  // loop this placement closes. A repeated placement adds nothing.
  void add(const std::string& from, const std::string& to, size_t tag = 0);

  struct Problem {
    enum class Kind { Loop, TooDeep } kind;
    // Loop: the symbols around it, the first one again at the end
    // ("Loop", "Main", "Loop"). TooDeep: the deepest symbol alone.
    std::vector<std::string> chain;
    size_t tag = 0;    // Loop: the placement that closes it
    size_t depth = 0;  // TooDeep: symbols nested under and including chain[0]
    size_t limit = 0;  // TooDeep: the most allowed
    std::string message() const;
  };
  // The loops met walking from each symbol in name order (at most
  // kMaxReported), then, when nothing loops, the deepest symbol if it nests
  // more than `maxDepth` symbols. Linear in the symbols and placements.
  std::vector<Problem> problems(size_t maxDepth) const;
  static constexpr size_t kMaxReported = 20;

 private:
  struct Node {
    std::string name;
    std::vector<std::pair<size_t, size_t>> edges;  // (node, tag) in the order added
  };
  size_t node(const std::string& name);

  std::map<std::string, size_t, std::less<>> index_;
  std::vector<Node> nodes_;
  std::set<std::pair<size_t, size_t>> edges_;
};

}  // namespace flash::library
