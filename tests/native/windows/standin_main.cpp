// Test main under wine: R's start-up of its arithmetic in the stand-in
// R.dll, so that R_NaReal, R_NaInt and R_PosInf hold R's values, as they do
// when R loads the module.
#include <gtest/gtest.h>

extern "C" void Rstandin_InitArithmetic();

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Rstandin_InitArithmetic();
  return RUN_ALL_TESTS();
}
