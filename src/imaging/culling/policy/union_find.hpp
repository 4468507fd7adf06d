#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging::culling::policy {

/// Disjoint sets over positions 0 to n-1, with path compression and union by rank.
class UnionFind {
 public:
  explicit UnionFind(std::size_t n);

  /// The root of `x`'s set; every position passed on the way then points at it.
  std::size_t find(std::size_t x);
  void join(std::size_t a, std::size_t b);

 private:
  std::vector<std::size_t> parent_;
  std::vector<std::uint8_t> rank_;
};

}  // namespace imaging::culling::policy
