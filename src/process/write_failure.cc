// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/write_failure.h"

#include "core/log.h"
#include "platform/files.h"
#include "process/run_context.h"

void ReportWriteFailure(RunContext& ctx, const std::string& what, int err) {
  if (err == 0) {
    TheLog.SetMsgLevel(100) << what << "\n";
    return;
  }
  ++ctx.systemWriteErrors;
  // "Error writing splitted message." keeps its full stop after the reason.
  const bool stop = !what.empty() && what.back() == '.';
  TheLog.SetMsgLevel(100) << (stop ? what.substr(0, what.size() - 1) : what) << ": "
                          << platform::SystemErrorText(err) << (stop ? ".\n" : "\n");
}
