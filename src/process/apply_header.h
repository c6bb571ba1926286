// Molvex: netmail tracker and router for FidoNet-technology networks.
// ApplyHeader: the header template of the Rewrite and NewMsg actions, a
// Mask whose names, addresses, subject and attribute letters say how the
// destination's header is made from the source's.
#ifndef MOLVEX_PROCESS_APPLY_HEADER_H_
#define MOLVEX_PROCESS_APPLY_HEADER_H_

class Mask;
struct Message;
struct RunContext;

/// Fills the header of `destination` from `source` and the template. For
/// Rewrite the destination is the source itself: "+" letters set, "-"
/// letters clear, the others stay. For a new message only the "+" letters
/// are set. Names: "*" and "$" take the source's sender (for the sender),
/// "%" its recipient, and the other way round for the recipient; any other
/// text is taken as it is. Addresses: "*" parts take the source's part; "$"
/// the source's sender, "%" its recipient, "@" our address towards the
/// other side. A changed sender address marks the destination for a new
/// MSGID. A subject other than "*" is expanded ("@" variables).
void ApplyHeader(Message* source, Message* destination, const Mask& header,
                 const RunContext& ctx);

#endif  // MOLVEX_PROCESS_APPLY_HEADER_H_
