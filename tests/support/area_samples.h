// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helpers for Squish and JAM areas: bytes from hex dumps, the sample
// netmail of the format notes' worked examples, and small messages that
// tell themselves apart.
#ifndef MOLVEX_TESTS_SUPPORT_AREA_SAMPLES_H_
#define MOLVEX_TESTS_SUPPORT_AREA_SAMPLES_H_

#include <string>

#include "bases/area/area_header.h"

/// Bytes from hex digits; anything else (blanks, line breaks) is skipped.
inline std::string FromHex(const char* hex) {
  std::string out;
  int hi = -1;
  for (const char* p = hex; *p; ++p) {
    int v;
    if (*p >= '0' && *p <= '9') v = *p - '0';
    else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi * 16 + v);
      hi = -1;
    }
  }
  return out;
}

/// Copies the bytes of the hex text over *buf at `offset`.
inline void PatchHex(std::string* buf, size_t offset, const char* hex) {
  const std::string b = FromHex(hex);
  if (buf->size() < offset + b.size()) buf->resize(offset + b.size(), '\0');
  buf->replace(offset, b.size(), b);
}

/// The netmail of the worked examples: John Doe 2:450/2.7 to Test Sysop
/// 2:450/1, "Hi", Pvt+K/S+Loc, written 2004-03-05 09:07:02, arrived
/// 10:07:02, MSGID, PID, INTL and FMPT, two lines of text.
inline AreaMessage WorkedExample() {
  AreaMessage m;
  m.header.attr = xmsg::kPrivate | xmsg::kKill | xmsg::kLocal;
  m.header.from = "John Doe";
  m.header.to = "Test Sysop";
  m.header.subj = "Hi";
  m.header.orig = {2, 450, 2, 7};
  m.header.dest = {2, 450, 1, 0};
  m.header.date_written = {2004, 3, 5, 9, 7, 2};
  m.header.date_arrived = {2004, 3, 5, 10, 7, 2};
  m.header.ftsc_date = "05 Mar 04  09:07:02";
  m.ctrl = "\x01MSGID: 2:450/2.7 22446b00\x01PID: Tst 1.0\x01INTL 2:450/1 2:450/2\x01" "FMPT 7";
  m.text = "Hello there.\rSecond line.\r";
  return m;
}

/// A message whose names and text carry `tag`, `size` bytes of text.
inline AreaMessage Tagged(const std::string& tag, size_t size = 40) {
  AreaMessage m;
  m.header.from = "From " + tag;
  m.header.to = "To " + tag;
  m.header.subj = "Subject " + tag;
  m.header.orig = {2, 450, 2, 0};
  m.header.dest = {2, 450, 1, 0};
  m.header.date_written = {2024, 1, 2, 3, 4, 6};
  m.header.date_arrived = {2024, 1, 2, 3, 4, 8};
  m.ctrl = "\x01MSGID: 2:450/2 " + tag;
  std::string text = "Text of " + tag + "\r";
  while (text.size() < size) text += "line " + tag + "\r";
  m.text = text;
  return m;
}

#endif  // MOLVEX_TESTS_SUPPORT_AREA_SAMPLES_H_
