// Molvex: netmail tracker and router for FidoNet-technology networks.
// ExpandText: fills the "@" variables of one configured text (the text of
// Display, the subject template of Rewrite) from a message. "@@" gives
// "@"; a name not known is left as written.
#ifndef MOLVEX_PROCESS_EXPAND_TEXT_H_
#define MOLVEX_PROCESS_EXPAND_TEXT_H_

#include <string>

struct Message;

/// The text with its variables filled from `msg` (null: the message
/// variables read "Unknown"). Block values fall back to the global ones.
std::string ExpandText(const char* text, Message* msg);

#endif  // MOLVEX_PROCESS_EXPAND_TEXT_H_
