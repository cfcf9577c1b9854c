// The DLL as R's Windows toolchain builds it, loaded as R loads a package's
// DLL: it resolves R's variables from R.dll, exports the three entry points
// and nothing else of ours, and unloads cleanly.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <R_ext/Arith.h>

#include "quorvel.h"
#include "support/doubles.h"

namespace {

using namespace testing_support;

TEST(Dll, LoadsResolvesOnlyItsEntryPointsAndUnloads) {
  const char *env = std::getenv("QUORVEL_DLL");
  ASSERT_NE(nullptr, env) << "QUORVEL_DLL names the DLL to load";
  const std::string dllPath = env;
  HMODULE first = LoadLibraryA(dllPath.c_str());
  ASSERT_NE(nullptr, first) << dllPath << ": error " << GetLastError();
  EXPECT_TRUE(FreeLibrary(first));

  HMODULE module = LoadLibraryA(dllPath.c_str());
  ASSERT_NE(nullptr, module);
  auto dist = reinterpret_cast<decltype(&distance)>(GetProcAddress(module, "distance"));
  auto frechet = reinterpret_cast<decltype(&distFrechet)>(GetProcAddress(module, "distFrechet"));
  auto path = reinterpret_cast<decltype(&pathFrechet)>(GetProcAddress(module, "pathFrechet"));
  ASSERT_TRUE(dist && frechet && path);
  for (const char *hidden : {"_ZN7quorvel8hostMin2Edd", "hostMin2", "R_NaReal", "Rf_fmin2"}) {
    EXPECT_EQ(nullptr, reinterpret_cast<void *>(GetProcAddress(module, hidden))) << hidden;
  }

  const double a[] = {0, 0, R_NaReal}, b[] = {3, 4, 1}, two = 2.0;
  const int three = 3, on = 1;
  double r1 = 0, r2 = 0;
  dist(a, b, &three, &two, &r1);
  EXPECT_TRUE(sameBits(std::pow(37.5, 0.5), r1));  // (9 + 16) * 3 / 2
  dist(a + 2, b, &on, &two, &r1);
  EXPECT_TRUE(sameBits(R_NaReal, r1));  // R's NA, read from R.dll
  frechet(a, b, &three, &three, &on, &on, &r1);
  EXPECT_TRUE(R_IsNA(r1));
  int slots[12], length = 0;
  path(b, b, &three, &three, &on, &on, &r2, slots, &length);
  EXPECT_TRUE(sameBits(0.0, r2));
  EXPECT_EQ(3, length);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
