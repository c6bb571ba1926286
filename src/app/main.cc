// Molvex: netmail tracker and router for FidoNet-technology networks.
// The entry point; everything else lives in the library.
#include "app/startup.h"
#ifdef MOLVEX_TEST_HOOKS
#include "app/crash.h"
#endif

int main(int argc, char* argv[]) {
#ifdef MOLVEX_TEST_HOOKS
  EnableTestCrashPoints();
#endif
  return MolvexMain(argc, argv) & 0xff;
}
