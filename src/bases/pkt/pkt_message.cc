// Molvex: netmail tracker and router for FidoNet-technology networks.
// Kept apart from the packet format so that a change in Message or the
// kludge layer touches the packet code in this one place.
#include "bases/pkt/pkt_message.h"

#include <cstring>

#include "core/checkpoint.h"
#include "core/coding.h"
#include "message/attach_names.h"
#include "message/message.h"
#include "message/message_text.h"

namespace {

uint16_t Low16(int32_t part) { return static_cast<uint16_t>(part & 0xffff); }

// The words, date and strings of the message: everything before the text.
void FillHeader(const Message& msg, PackedMessage* p) {
  p->origNode = Low16(msg.fromAddr.node);
  p->destNode = Low16(msg.toAddr.node);
  p->origNet = Low16(msg.fromAddr.net);
  p->destNet = Low16(msg.toAddr.net);
  p->attribute = msg.AttrToWord();
  p->cost = static_cast<uint16_t>(msg.cost);
  p->SetDate(msg.DateTextToStore());
  p->toName.assign(msg.toName, strnlen(msg.toName, sizeof msg.toName));
  p->fromName.assign(msg.fromName, strnlen(msg.fromName, sizeof msg.fromName));
  p->subject.assign(msg.subject, strnlen(msg.subject, sizeof msg.subject));
}

// The subject of a file-attach message as it travels: each file by its
// name alone, one blank between them. A subject that names no file stays.
std::string TransitSubject(const Message& msg) {
  std::string s;
  const bool named = ForEachAttach(
      [&s](const char* word) {
        const std::string name = AttachBaseName(word);
        if (name.empty()) return true;
        if (!s.empty()) s += ' ';
        s += name;
        return true;
      },
      msg);
  return named ? s : std::string(msg.subject, strnlen(msg.subject, sizeof msg.subject));
}

}  // namespace

void NamesFromPacked(const PackedView& packed, Message* msg) {
  msg->SetToName(packed.toName);
  msg->SetFromName(packed.fromName);
  msg->SetSubject(packed.subject);
}

void MessageFromPacked(const PackedView& packed, const MessageOptions& opts,
                       Message* msg) {
  CrashCheckpoint = 630;
  msg->Clear();
  msg->fromAddr.node = packed.origNode;
  msg->fromAddr.net = packed.origNet;
  msg->toAddr.node = packed.destNode;
  msg->toAddr.net = packed.destNet;
  msg->AttrFromWord(packed.attribute);
  msg->Set(Message::kFromPacket);
  msg->cost = packed.cost;
  msg->SetStoredDate(packed.DateText());
  NamesFromPacked(packed, msg);
  CrashCheckpoint = 631;
  SetText(*msg, packed.text, opts);
}

void MessageFromPacked(const PackedMessage& packed, const MessageOptions& opts,
                       Message* msg) {
  MessageFromPacked(PackedView(packed), opts, msg);
}

void PackedFromMessage(Message& msg, const MessageOptions& opts, PackedMessage* packed) {
  CrashCheckpoint = 632;
  packed->text.clear();
  WriteText(msg, opts, &packed->text);
  // WriteText ends the text with its NUL, which the record leaves out.
  if (!packed->text.empty() && packed->text.back() == '\0') packed->text.pop_back();
  FillHeader(msg, packed);
}

void AppendPackedMessage(Message& msg, const MessageOptions& opts, std::string* out) {
  CrashCheckpoint = 633;
  // Room for the text at once rather than in doublings: the body and its
  // kludge lines, with some to spare for the lines added on the way.
  size_t kludges = 0;
  for (const Kludge& k : msg.kludges)
    kludges += (k.name ? k.name->size() : 0) + (k.value ? k.value->size() : 0) + 2;
  out->reserve(out->size() + 256 + msg.body.size() + kludges);
  PackedMessage head;
  FillHeader(msg, &head);
  head.attribute &= pktfmt::kTransitAttributes;
  if (msg.Has(Message::kAtt)) head.subject = TransitSubject(msg);
  head.EncodeTo(out);
  // The head ends with the NUL of an empty text; WriteText appends the
  // real text and its NUL in its place.
  out->pop_back();
  WriteText(msg, opts, out);
}
