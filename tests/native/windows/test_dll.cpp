// The DLL as R's Windows toolchain builds it, loaded as R loads a package's
// DLL: it resolves R's variables from R.dll, exports the three entry points
// and nothing else of ours, and unloads cleanly.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "quorvel.h"
#include "support/doubles.h"
#include "support/resolved_calls.h"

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
  const EntryPoints resolved = {
      reinterpret_cast<decltype(&distance)>(GetProcAddress(module, "distance")),
      reinterpret_cast<decltype(&distFrechet)>(GetProcAddress(module, "distFrechet")),
      reinterpret_cast<decltype(&pathFrechet)>(GetProcAddress(module, "pathFrechet"))};
  for (const char *hidden : {"_ZN7quorvel8hostMin2Edd", "hostMin2", "R_NaReal", "Rf_fmin2"}) {
    EXPECT_EQ(nullptr, reinterpret_cast<void *>(GetProcAddress(module, hidden))) << hidden;
  }
  expectResolvedCallsWork(resolved);  // R's variables read from R.dll
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
