// Molvex: netmail tracker and router for FidoNet-technology networks.
// The script interface. This system has no script engine: each entry point
// answers a fixed value and the callers react to it. Results: 0 no such
// function, 1 success, 2 stop or failure, 3 (block hooks) leave the block.
#ifndef MOLVEX_PROCESS_SCRIPT_H_
#define MOLVEX_PROCESS_SCRIPT_H_

struct Message;

int ScriptStart();
void ScriptReady();
int ScriptStop();
int ScriptHasFunction(const char* name);
int ScriptCall(const char* name);
int ScriptRun(const char* name);
int ScriptCallIfPresent(const char* name);
int ScriptRunIfPresent(const char* name);
void ScriptSetMessage(Message* message);

#endif  // MOLVEX_PROCESS_SCRIPT_H_
