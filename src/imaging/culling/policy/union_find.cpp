#include "imaging/culling/policy/union_find.hpp"

namespace imaging::culling::policy {

UnionFind::UnionFind(std::size_t n) : parent_(n), rank_(n, 0) {
  for (std::size_t i = 0; i < n; ++i) parent_[i] = i;
}

std::size_t UnionFind::find(std::size_t x) {
  // Iterative, so a long chain cannot exhaust the stack: find the root, then
  // point every position on the way straight at it.
  std::size_t root = x;
  while (parent_[root] != root) root = parent_[root];
  while (parent_[x] != root) {
    const std::size_t next = parent_[x];
    parent_[x] = root;
    x = next;
  }
  return root;
}

void UnionFind::join(std::size_t a, std::size_t b) {
  const std::size_t ra = find(a);
  const std::size_t rb = find(b);
  if (ra == rb) return;
  if (rank_[ra] == rank_[rb]) {
    parent_[rb] = ra;
    ++rank_[ra];
  } else if (rank_[ra] < rank_[rb]) {
    parent_[ra] = rb;
  } else {
    parent_[rb] = ra;
  }
}

}  // namespace imaging::culling::policy
