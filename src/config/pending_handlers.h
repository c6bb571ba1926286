// Molvex: netmail tracker and router for FidoNet-technology networks.
// Statements whose work belongs to modules that are not built yet. The
// parser reads their full syntax and hands the values here; for now each
// refuses the statement by name, so such a configuration is never half read.
#ifndef MOLVEX_CONFIG_PENDING_HANDLERS_H_
#define MOLVEX_CONFIG_PENDING_HANDLERS_H_

#include "config/statement_target.h"
#include "core/ftn_address.h"
#include "core/status.h"

/// `TempMail:` base name.
Status HandleTempMail(const char* name, const StatementTarget& t);

#endif  // MOLVEX_CONFIG_PENDING_HANDLERS_H_
