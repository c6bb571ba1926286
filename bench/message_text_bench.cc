// Molvex: netmail tracker and router for FidoNet-technology networks.
// Reading and storing message text: every scanned message goes through
// SetText, every stored one through WriteText.
#include <chrono>
#include <cstdio>
#include <string>

#include "message/message_text.h"
#include "message/message.h"
#include "message/via.h"

namespace {

// The \x01 and FMPT literals are split because a hex escape takes every hex digit that follows, so
// "\x01FMPT" would be read as the single escape \x01F; the same holds for FLAGS. The netmail has
// its control lines before the body and five Via lines after it.
std::string Netmail() {
  std::string t =
      "\x01INTL 2:5020/1 2:5030/2\r\x01" "FMPT 7\r\x01MSGID: 2:5030/2.7 22446b00\r"
      "\x01PID: Tst 1.0\r\x01TZUTC: 0100\r\x01" "FLAGS DIR\r";
  for (int i = 0; i < 40; ++i)
    t += "A line of ordinary message text, about sixty characters long.\r";
  for (int i = 0; i < 5; ++i)
    t += "\x01Via 2:50" + std::to_string(i) + "/1 @20040305.080800.UTC Tst 1.0\r";
  return t;
}

// The echomail starts with an AREA line and ends with the tear line, origin, four SEEN-BY lines
// and a PATH line.
std::string Echomail() {
  std::string t = "AREA:TEST.ECHO\r\x01MSGID: 1:100/200 0a1b2c3d\r";
  for (int i = 0; i < 40; ++i)
    t += "A line of ordinary message text, about sixty characters long.\r";
  t += "--- Tst 1.0\r * Origin: Test Station (1:100/200)\r";
  for (int i = 0; i < 4; ++i)
    t += "SEEN-BY: 100/200 201 202 203 204 205 206 207 208 209 210 211 212\r";
  t += "\x01PATH: 100/200 300/1\r";
  return t;
}

// Each figure is the mean over kRounds calls. MB/s is bytes per nanosecond times 1e3; for example,
// 3000 bytes in 1500 ns gives 2000 MB/s.
void Run(const char* name, const std::string& text) {
  constexpr int kRounds = 100000;
  Message m;
  std::string out;
  size_t sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    // Clearing first makes every round parse into an empty Message instead of adding to the last
    // one.
    m.Clear();
    SetText(m, text.c_str(), MessageOptions());
    // The sizes are summed and printed (mod 10) so that each loop's result is used.
    sink += m.body.size();
  }
  auto mid = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    out.clear();
    // Every write round stores the Message left by the last read round.
    WriteText(m, MessageOptions(), &out);
    sink += out.size();
  }
  auto end = std::chrono::steady_clock::now();
  double read = std::chrono::duration<double, std::nano>(mid - start).count() / kRounds;
  double write = std::chrono::duration<double, std::nano>(end - mid).count() / kRounds;
  printf("%-9s %5zu bytes: SetText %7.0f ns (%6.0f MB/s), WriteText %7.0f ns (%6.0f MB/s) [%zu]\n",
         name, text.size(), read, text.size() / read * 1e3, write,
         text.size() / write * 1e3, sink % 10);
}

}  // namespace

int main() {
  Run("netmail", Netmail());
  Run("echomail", Echomail());
  return 0;
}
