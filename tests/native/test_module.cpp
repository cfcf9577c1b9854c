// The module as the host sees it: exactly three exported names, nothing the
// module must never call (printing, exceptions, throwing allocation, abort,
// threads, static constructors), loading and unloading without effect, and
// calls through the resolved names.
#include "quorvel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/doubles.h"
#include "support/resolved_calls.h"

namespace {

using namespace testing_support;

std::vector<std::string> commandLines(const std::string &command) {
  std::vector<std::string> lines;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  pclose(pipe);
  return lines;
}

// nm prints "address type name" for defined symbols, "type name" otherwise.
std::set<std::string> dynamicSymbols(const char *which) {
  std::set<std::string> names;
  for (const std::string &line :
       commandLines(std::string("nm -D ") + which + " '" + QUORVEL_MODULE + "'")) {
    const size_t space = line.rfind(' ');
    if (space == std::string::npos) continue;
    const std::string name = line.substr(space + 1);
    names.insert(name.substr(0, name.find('@')));  // drop the version, pow@GLIBC_2.29
  }
  return names;
}

// The names the version script lists, one "name;" a line: the one list of the
// exports that every check reads.
std::set<std::string> versionScriptNames() {
  std::set<std::string> names;
  std::ifstream map(QUORVEL_EXPORT_MAP);
  std::string word;
  while (map >> word) {
    const std::string name = word.substr(0, word.size() - 1);
    const bool identifier =
        !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    if (word.back() == ';' && identifier) names.insert(name);
  }
  return names;
}

TEST(Module, ExportsExactlyTheThreeEntryPoints) {
  const std::set<std::string> expected = versionScriptNames();
  ASSERT_FALSE(expected.empty()) << "no names read from " << QUORVEL_EXPORT_MAP;
  EXPECT_EQ(expected, dynamicSymbols("--defined-only"));
}

TEST(Module, CallsNothingThatPrintsThrowsAbortsOrStartsThreads) {
  const std::set<std::string> imported = dynamicSymbols("--undefined-only");
  ASSERT_FALSE(imported.empty());
  const char *forbidden[] = {"__cxa_throw",
                             "__cxa_allocate_exception",
                             "__cxa_atexit",
                             "_Znwm",
                             "_Znam",
                             "_ZSt17__throw_bad_allocv",
                             "_ZNSt8ios_base4InitC1Ev",
                             "abort",
                             "exit",
                             "printf",
                             "fprintf",
                             "puts",
                             "fputs",
                             "fwrite",
                             "putchar",
                             "Rprintf",
                             "REprintf",
                             "Rf_error",
                             "Rf_warning",
                             "Rf_allocVector",
                             "R_alloc",
                             "pthread_create",
                             "__assert_fail",
                             "__printf_chk",
                             "__fprintf_chk"};
  for (const char *name : forbidden) EXPECT_EQ(0u, imported.count(name)) << name;
}

// A static constructor of ours would add an entry to .init_array beside the
// C runtime's own (frame_dummy); loading must run nothing of the module's.
TEST(Module, RunsNothingAtLoad) {
  long long initArrayBytes = 0;
  for (const std::string &line :
       commandLines(std::string("readelf -W -S '") + QUORVEL_MODULE + "'")) {
    if (line.find(".init_array") == std::string::npos) continue;
    char name[64], type[64];
    unsigned long long address, offset, size;
    const char *at = line.c_str() + line.find(']') + 1;
    if (std::sscanf(at, "%63s %63s %llx %llx %llx", name, type, &address, &offset, &size) == 5) {
      initArrayBytes = static_cast<long long>(size);
    }
  }
  EXPECT_LE(initArrayBytes, 8) << "more than the C runtime's one entry in .init_array";
  for (const std::string &line :
       commandLines(std::string("readelf -W -S '") + QUORVEL_MODULE + "'")) {
    EXPECT_EQ(std::string::npos, line.find(".ctors")) << line;
  }
}

TEST(Module, LoadsUnloadsAndResolvesOnlyItsEntryPoints) {
  void *first = dlopen(QUORVEL_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, first) << dlerror();
  EXPECT_EQ(0, dlclose(first));

  void *module = dlopen(QUORVEL_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();
  const EntryPoints resolved = {
      reinterpret_cast<decltype(&distance)>(dlsym(module, "distance")),
      reinterpret_cast<decltype(&distFrechet)>(dlsym(module, "distFrechet")),
      reinterpret_cast<decltype(&pathFrechet)>(dlsym(module, "pathFrechet"))};
  for (const char *hidden : {"_ZN7quorvel8hostMin2Edd", "hostMin2", "sweep", "walkBack"}) {
    EXPECT_EQ(nullptr, dlsym(module, hidden)) << hidden;
  }
  expectResolvedCallsWork(resolved);
  EXPECT_EQ(0, dlclose(module));
}

}  // namespace
