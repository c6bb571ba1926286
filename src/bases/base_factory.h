// Molvex: netmail tracker and router for FidoNet-technology networks.
// The factory of message bases: the kind a configured name selects by its
// first character, and the one sequence that makes a base and attaches it
// for scanning or for storing.
#ifndef MOLVEX_BASES_BASE_FACTORY_H_
#define MOLVEX_BASES_BASE_FACTORY_H_

#include <memory>
#include <string>

#include "bases/msg_base.h"
#include "core/status.h"

/// One kind of base, chosen by the first character of a base name.
struct BaseKind {
  /// "$", "@", "#", or 0 for the names that begin with none of them.
  char prefix;
  /// Whether the kind gives and takes raw copies, so may receive bad mail.
  bool takesRawCopies;
  /// Makes an unattached base; null while the kind is not available.
  std::unique_ptr<MsgBase> (*make)(const BaseOptions& opts);
  /// Why the configuration refuses the kind while `make` is null.
  const char* unavailable;
};

/// The kind of base a name selects ("$" Squish, "@" JAM, "#" packets, else
/// a *.MSG directory).
const BaseKind& BaseKindOf(const char* name);

/// Makes the base a name selects and attaches it for the use. For a scan
/// the base must answer CanRead ("Unable to open message base." when it
/// cannot be attached); for storing it must answer CanWrite ("Invalid
/// message base name." when it cannot be attached) and is rewound, so that
/// the writer knows the numbers in use. The error carries the text the
/// configuration reports.
Status OpenBase(const std::string& name, BaseUse use, const BaseOptions& opts,
                std::unique_ptr<MsgBase>* out);

#endif  // MOLVEX_BASES_BASE_FACTORY_H_
