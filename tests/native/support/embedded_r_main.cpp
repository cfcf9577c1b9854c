// Test main: starts an embedded R first, so that R_NaReal, R_NaInt and
// R_PosInf hold R's values, as they do when R loads the module.
#include <gtest/gtest.h>

#include <cstdlib>

#include <Rembedded.h>
#include <Rinterface.h>

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("R_HOME", QUORVEL_R_HOME, 0);
  R_SignalHandlers = 0;  // a crash ends the process instead of waiting at R's prompt
  char arg0[] = "R", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-echo";
  char *rArgs[] = {arg0, arg1, arg2, arg3};
  Rf_initEmbeddedR(4, rArgs);
  const int status = RUN_ALL_TESTS();
  Rf_endEmbeddedR(0);
  return status;
}
