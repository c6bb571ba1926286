// Molvex: netmail tracker and router for FidoNet-technology networks.
// Unpacking the outbound back into a message base.
#ifndef MOLVEX_OUTBOUND_UNPACK_H_
#define MOLVEX_OUTBOUND_UNPACK_H_

class MsgBase;

/// True when every waiting packet was unpacked; false after logging why.
bool UnpackOutbound();
/// The same into `target` in place of the `TempMail:` base (a block's
/// `Unpack` option).
bool UnpackOutboundInto(MsgBase* target);

#endif  // MOLVEX_OUTBOUND_UNPACK_H_
