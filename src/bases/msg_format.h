// Molvex: netmail tracker and router for FidoNet-technology networks.
// The stored-message file (*.MSG) of FTS-0001: a 190-byte header of fixed
// fields, then the text up to a NUL or the end of the file.
#ifndef MOLVEX_BASES_MSG_FORMAT_H_
#define MOLVEX_BASES_MSG_FORMAT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "message/message_options.h"

struct Message;

// Header layout (FTS-0001). Numbers are little-endian 16-bit words except
// the two 32-bit groups at 176 and 180, which writers fill either with zone
// and point words or with DOS dates: nothing in the bytes tells which, so
// they are carried through unread and addresses come from the kludges.
namespace msgfmt {
constexpr size_t kFromName = 0;    // 36 bytes, NUL-terminated when shorter
constexpr size_t kToName = 36;     // 36
constexpr size_t kSubject = 72;    // 72
constexpr size_t kDate = 144;      // 20: "DD Mon YY  HH:MM:SS" and a NUL
constexpr size_t kTimesRead = 164;
constexpr size_t kDestNode = 166;
constexpr size_t kOrigNode = 168;
constexpr size_t kCost = 170;
constexpr size_t kOrigNet = 172;
constexpr size_t kDestNet = 174;
constexpr size_t kZones = 176;     // 4 bytes kept as they are
constexpr size_t kPoints = 180;    // 4 bytes kept as they are
constexpr size_t kReplyTo = 184;
constexpr size_t kAttribute = 186;
constexpr size_t kNextReply = 188;
constexpr size_t kNameSize = 36;
constexpr size_t kSubjectSize = 72;
constexpr size_t kDateSize = 20;
/// The text begins here.
constexpr size_t kHeaderSize = 190;
}  // namespace msgfmt

/// Clears the message and fills it from the bytes of a stored message: the
/// header fields, then the text up to its first NUL (or the end of the
/// bytes) through SetText. False, with the message only cleared, when the
/// bytes are shorter than the header. Any bytes are safe.
bool DecodeMsgFile(const std::string& bytes, const MessageOptions& opts,
                   Message* msg);
/// DecodeMsgFile in two steps, for a scan that may pass a message over on
/// its names and subject: the header fields but the date (false, the
/// message cleared, when the bytes are too short), then the date and the
/// text, from the same bytes.
bool DecodeMsgHeader(std::string_view bytes, Message* msg);
void DecodeMsgRest(std::string_view bytes, const MessageOptions& opts, Message* msg);
/// The 190 header bytes of the message, appended to *out.
void EncodeMsgHeader(const Message& msg, std::string* out);
/// The whole stored form: header, then WriteText (which first brings the
/// control lines in line with the header). Replaces *out, keeping its
/// capacity.
void EncodeMsgFile(Message& msg, const MessageOptions& opts, std::string* out);

#endif  // MOLVEX_BASES_MSG_FORMAT_H_
