// Molvex: netmail tracker and router for FidoNet-technology networks.
// Text fields are taken with their full width and cut at their first NUL:
// other writers leave whatever lay in memory after the NUL.
#include "bases/msg_format.h"

#include <cstring>
#include <string_view>

#include "core/checkpoint.h"
#include "core/coding.h"
#include "message/message.h"
#include "message/message_text.h"

using namespace msgfmt;

namespace {

std::string_view Field(const uint8_t* p, size_t width) {
  const char* s = reinterpret_cast<const char*>(p);
  return std::string_view(s, strnlen(s, width));
}

uint16_t Low16(int32_t part) { return static_cast<uint16_t>(part & 0xffff); }

}  // namespace

bool DecodeMsgHeader(std::string_view bytes, Message* msg) {
  CrashCheckpoint = 211;
  msg->Clear();
  if (bytes.size() < kHeaderSize) return false;
  const uint8_t* h = reinterpret_cast<const uint8_t*>(bytes.data());
  msg->SetFromName(Field(h + kFromName, kNameSize));
  msg->SetToName(Field(h + kToName, kNameSize));
  msg->SetSubject(Field(h + kSubject, kSubjectSize));
  msg->timesRead = DecodeFixed16(h + kTimesRead);
  msg->toAddr.node = DecodeFixed16(h + kDestNode);
  msg->fromAddr.node = DecodeFixed16(h + kOrigNode);
  msg->cost = DecodeFixed16(h + kCost);
  msg->fromAddr.net = DecodeFixed16(h + kOrigNet);
  msg->toAddr.net = DecodeFixed16(h + kDestNet);
  msg->hdrZones = DecodeFixed32(h + kZones);
  msg->hdrPoints = DecodeFixed32(h + kPoints);
  msg->replyTo = DecodeFixed16(h + kReplyTo);
  msg->AttrFromWord(DecodeFixed16(h + kAttribute));
  msg->nextReply = DecodeFixed16(h + kNextReply);
  return true;
}

void DecodeMsgRest(std::string_view bytes, const MessageOptions& opts, Message* msg) {
  CrashCheckpoint = 212;
  if (bytes.size() < kHeaderSize) return;
  msg->SetStoredDate(bytes.substr(kDate, kDateSize));
  // A text without a NUL ends at the end of the file.
  SetText(*msg, bytes.substr(kHeaderSize), opts);
}

bool DecodeMsgFile(const std::string& bytes, const MessageOptions& opts,
                   Message* msg) {
  if (!DecodeMsgHeader(bytes, msg)) return false;
  DecodeMsgRest(bytes, opts, msg);
  return true;
}

void EncodeMsgHeader(const Message& msg, std::string* out) {
  PutFixedText(out, msg.fromName, kNameSize);
  PutFixedText(out, msg.toName, kNameSize);
  PutFixedText(out, msg.subject, kSubjectSize);
  // All twenty bytes: a date read without a NUL goes back as it came.
  const char* date = msg.DateTextToStore();
  const size_t dateLen = strnlen(date, kDateSize);
  out->append(date, dateLen);
  out->append(kDateSize - dateLen, '\0');
  PutFixed16(out, static_cast<uint16_t>(msg.timesRead));
  PutFixed16(out, Low16(msg.toAddr.node));
  PutFixed16(out, Low16(msg.fromAddr.node));
  PutFixed16(out, static_cast<uint16_t>(msg.cost));
  PutFixed16(out, Low16(msg.fromAddr.net));
  PutFixed16(out, Low16(msg.toAddr.net));
  PutFixed32(out, msg.hdrZones);
  PutFixed32(out, msg.hdrPoints);
  PutFixed16(out, static_cast<uint16_t>(msg.replyTo));
  PutFixed16(out, msg.AttrToWord());
  PutFixed16(out, static_cast<uint16_t>(msg.nextReply));
}

void EncodeMsgFile(Message& msg, const MessageOptions& opts, std::string* out) {
  CrashCheckpoint = 213;
  out->clear();
  EncodeMsgHeader(msg, out);
  WriteText(msg, opts, out);
}
