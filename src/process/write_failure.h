// Molvex: netmail tracker and router for FidoNet-technology networks.
// A write that failed is told with the system's reason, and a failure the
// system caused fails the run: mail that silently stops flowing is worse
// for a sysop than a run that ends in error.
#ifndef MOLVEX_PROCESS_WRITE_FAILURE_H_
#define MOLVEX_PROCESS_WRITE_FAILURE_H_

#include <string>

struct RunContext;

/// Logs "<what>: <the system's reason>" at level 100 (a full stop ending
/// `what` moves after the reason; just "<what>" when err is 0, a refusal of
/// the base's own) and counts a system error in the run's context.
void ReportWriteFailure(RunContext& ctx, const std::string& what, int err);

#endif  // MOLVEX_PROCESS_WRITE_FAILURE_H_
