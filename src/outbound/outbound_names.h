// Molvex: netmail tracker and router for FidoNet-technology networks.
// The names of the outbound's files: a link's base name in the BinkleyTerm
// layout (zone and point directories, hexadecimal names) or the numeric
// one, the flavours' extensions, filebox directories and fresh packet
// names. New names are lower case, as the mailer on this system reads
// them; names other programs wrote in capitals are still found.
#ifndef MOLVEX_OUTBOUND_OUTBOUND_NAMES_H_
#define MOLVEX_OUTBOUND_OUTBOUND_NAMES_H_

#include <string>
#include <vector>

#include "core/flavour.h"
#include "core/ftn_address.h"
#include "outbound/outbound_options.h"
#include "platform/file_system.h"

/// The mail packet extension of a flavour (".dut", ".cut", ".hut", ".out");
/// "" for the attach packet and for numbers outside 0-4.
const char* PacketExtension(Flavour flavour);
/// The attach list extension (".dlo", ".clo", ".hlo", ".flo"); "" likewise.
const char* AttachListExtension(Flavour flavour);

/// The path, without extension, of the link's files. BinkleyTerm layout:
/// the outbound directory, for another zone than our main one the same
/// directory with ".zzz" (three or more hexadecimal digits), then "nnnnffff"
/// of net and node; a point's files lie in "nnnnffff.pnt/pppppppp". With
/// `UseASO`: "zone.net.node.point" in the outbound directory. Parts count
/// their low 16 bits; `address` is a plain address with every part defined.
std::string OutboundBase(const FtnAddress& address, const OutboundOptions& opts);

/// The link's filebox directory under `FileBoxDir:` (no trailing "/"):
/// `Long` "zone.net.node.point", `Tmlong` the same with ".h" for Hold,
/// `Tmshort` base-32 zone (2 digits), net (3), node (3), ".", point (2),
/// with "h" for Hold. The base-32 digits are 0-9 and upper-case A-V, the
/// spelling the mailer looks for.
std::string FileBoxPath(const FtnAddress& address, Flavour flavour,
                        const OutboundOptions& opts);

/// A packet name in `dir` ("/" added between) that does not exist yet:
/// eight lower-case hexadecimal digits of a fresh serial and ".pkt", the
/// only spelling tossers on this system pick up. The caller still creates
/// it without replacing anything: another program may take the name first.
std::string NewPacketName(const std::string& dir, platform::FileSystem& fs);

/// The spellings under which other programs may have made the file that
/// `path` names in lower case: its last component in capitals, with only
/// the extension in capitals, and with only the base in capitals. `path`
/// itself is not among them; a name without letters has none.
std::vector<std::string> OtherSpellings(const std::string& path);

#endif  // MOLVEX_OUTBOUND_OUTBOUND_NAMES_H_
