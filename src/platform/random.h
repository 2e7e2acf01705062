// Random: the game's one pseudo-random generator.
#pragma once

#include <cstdint>
#include <random>

namespace morvek {

class Random {
 public:
  explicit Random(std::uint32_t seed = 1) : engine_(seed) {}
  void Seed(std::uint32_t seed) { engine_.seed(seed); }
  // A uniform integer from 0 to n - 1; 0 when n is 0 or less.
  int operator()(int n) {
    if (n <= 0) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(engine_);
  }

 private:
  std::mt19937 engine_;
};

}  // namespace morvek
