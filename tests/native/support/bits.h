// A double's bits and back, for the tests and the plain C++ intrinsics.
#ifndef QUORVEL_TESTS_BITS_H
#define QUORVEL_TESTS_BITS_H

#include <cstdint>
#include <cstring>

namespace testing_support {

inline std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline double fromBits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

}  // namespace testing_support

#endif
