// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/script.h"

int ScriptStart() { return 1; }
void ScriptReady() {}
int ScriptStop() { return 1; }
// Answers 0 for every name, so ScriptCallIfPresent and ScriptRunIfPresent never reach ScriptCall
// or ScriptRun and always answer 0.
int ScriptHasFunction(const char*) { return 0; }
int ScriptCall(const char*) { return 2; }
int ScriptRun(const char*) { return 2; }
int ScriptCallIfPresent(const char* name) {
  return ScriptHasFunction(name) ? ScriptCall(name) : 0;
}
int ScriptRunIfPresent(const char* name) {
  return ScriptHasFunction(name) ? ScriptRun(name) : 0;
}
void ScriptSetMessage(Message*) {}
