// Molvex: netmail tracker and router for FidoNet-technology networks.
// The message-text codec: splitting a stored text into the AREA line,
// control lines, body and trailer lines; letting INTL, FMPT, TOPT, MSGID,
// FLAGS and the origin line fill the header; and building the text again.
#ifndef MOLVEX_MESSAGE_MESSAGE_TEXT_H_
#define MOLVEX_MESSAGE_MESSAGE_TEXT_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "message/kludge.h"
#include "message/message_options.h"

struct HeaderFields;
struct Message;

/// Fills body, kludges, area, echomail, empty and address parts from a
/// stored text, which ends at its first NUL or at the end of the view. The
/// caller has cleared the message. The text is not changed.
void SetText(Message& msg, std::string_view stored, const MessageOptions& opts);
/// The same for a NUL-terminated text; null is the empty text.
void SetText(Message& msg, const char* text, const MessageOptions& opts);
/// Takes the line at *cursor, lets it fill the header, appends it to the
/// kludges and moves *cursor past the line and its line end.
void ParseKludgeLine(Message& msg, const char** cursor);
/// Rebuilds the INTL, MSGID (with `renewMsgId`), FMPT, TOPT, FLAGS and
/// origin lines from the header and appends the missing ones.
void UpdateKludges(Message& msg, const MessageOptions& opts);
/// The lines of one group, each ended by CR; empty when there is none.
std::string KludgeText(const Message& msg, KludgeGroup group);
/// Appends the lines of one group to *out; false when there was none.
bool AppendKludgeText(const Message& msg, KludgeGroup group, std::string* out);
/// The whole stored text after UpdateKludges: leading lines, body (ended by
/// CR), trailing lines and the closing NUL, appended to *out.
void WriteText(Message& msg, const MessageOptions& opts, std::string* out);
/// With UseOwnZone on: every address whose zone is undefined takes the zone
/// of our address towards it.
void ApplyOwnZone(Message& msg, const MessageOptions& opts);

/// What SetText does to the addresses and the flags, found without
/// splitting the text. fields->fromAddr, toAddr and flags hold what the
/// stored header gave (flags with Message::kEmpty set, as Clear leaves
/// them); the control lines before the body fill them in, and an origin
/// line is looked for further on. False when a line that changes the
/// header (INTL, FMPT, TOPT, MSGID, FLAGS) lies after body text, where
/// only the whole split applies it in its turn: the fields are then half
/// filled and the text must be split whole. Sets nothing else; no log line.
bool HeaderFromText(std::string_view stored, const MessageOptions& opts,
                    HeaderFields* fields);
/// What ParseKludgeLine does to the header with the NUL-terminated line,
/// on the fields of a header judged before its text is split.
void HeaderFromControlLine(const char* line, HeaderFields* fields);

#endif  // MOLVEX_MESSAGE_MESSAGE_TEXT_H_
