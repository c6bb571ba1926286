// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "message/message_text.h"

#include <gtest/gtest.h>

#include "message/message_text.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/ftn_address.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

constexpr int32_t U = AF_UNDEF;

// ^A for the control character, so that expectations read like the lines.
std::string Show(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\x01')
      out += "^A";
    else if (c == '\r')
      out += "<CR>";
    else
      out += c;
  }
  return out;
}

// One entry as "name|value"; "~" stands for an absent part.
std::string Show(const Kludge& k) {
  return (k.name ? Show(*k.name) : "~") + "|" + (k.value ? Show(*k.value) : "~");
}

std::vector<std::string> Entries(const Message& m) {
  std::vector<std::string> v;
  for (const Kludge& k : m.kludges) v.push_back(Show(k));
  return v;
}

std::string Written(Message& m, const MessageOptions& opts = MessageOptions()) {
  std::string s;
  WriteText(m, opts, &s);
  EXPECT_FALSE(s.empty());
  EXPECT_EQ('\0', s.back());
  s.pop_back();
  return Show(s);
}

std::string Addr(const FtnAddress& a) { return a.ToStr().c_str(); }

class KludgeTest : public ::testing::Test {
 protected:
  KludgeTest() { opts_.own = &own_; }

  OwnAddresses own_;
  MessageOptions opts_;
};

TEST_F(KludgeTest, EchomailExample) {
  Message m;
  SetText(m,
          "AREA:TEST.ECHO\r\x01MSGID: 1:100/200 0a1b2c3d\rHello\r--- \r"
          " * Origin: Test Station (1:100/200)\rSEEN-BY: 100/200\r"
          "\x01PATH: 100/200\r", opts_);
  EXPECT_STREQ("TEST.ECHO", m.area);
  EXPECT_TRUE(m.echomail());
  EXPECT_FALSE(m.empty());
  EXPECT_EQ("Hello\r", m.body);
  EXPECT_EQ("1:100/200", Addr(m.fromAddr));
  EXPECT_EQ(1, m.toAddr.zone);
  EXPECT_EQ(U, m.toAddr.net);
  EXPECT_EQ((std::vector<std::string>{
                "AREA:TEST.ECHO|~", "^AMSGID:|1:100/200 0a1b2c3d", "---|~",
                " * Origin:|Test Station (1:100/200)", "SEEN-BY:|100/200",
                "^APATH:|100/200"}),
            Entries(m));
  EXPECT_EQ(
      "AREA:TEST.ECHO<CR>^AMSGID: 1:100/200 0a1b2c3d<CR>Hello<CR>---<CR>"
      " * Origin: Test Station (1:100/200)<CR>SEEN-BY: 100/200<CR>"
      "^APATH: 100/200<CR>",
      Written(m));
}

TEST_F(KludgeTest, SplittingALine) {
  struct Row {
    const char* line;
    const char* entry;
  } rows[] = {
      {"", "~|~"},
      {"\x01MSGID: 1:2/3 abc", "^AMSGID:|1:2/3 abc"},
      {"\x01" "FMPT   7   ", "^AFMPT|7"},
      {"--- ", "---|~"},
      {"---", "---|~"},
      {"--- Molvex  1.0", "---|Molvex  1.0"},
      {" ", "|"},  // the first character is never trimmed
      {" x", "|x"},
      {"SEEN-BY:100/1", "SEEN-BY:100/1|~"},
      {" * Origin: Test (1:2/3)", " * Origin:|Test (1:2/3)"},
      {" * Origin:", " * Origin:|"},
      {" * Origin: ", " * Origin:|"},
      {" * Origin:  x", " * Origin:| x"},
      {"X * Origin: y", " * Origin:|y"},  // whatever the name
      // Text glued to the colon is kept whole, not shortened by a byte.
      {" * Origin:My BBS (1:2/3)", " * Origin:|My BBS (1:2/3)"},
      {" * ORIGIN: Test (1:2/3)", "|* ORIGIN: Test (1:2/3)"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.entry, Show(Kludge(std::string_view(r.line)))) << r.line;
  EXPECT_EQ("~|~", Show(Kludge(nullptr, nullptr)));
  EXPECT_TRUE(Kludge(nullptr, nullptr).Cleared());
  Kludge k("a", nullptr);
  k.Set(nullptr, "b");
  EXPECT_EQ("~|b", Show(k));
}

struct TextRow {
  const char* text;
  const char* body;
  std::vector<std::string> entries;
  const char* written;
};

TEST_F(KludgeTest, TextEdgeCases) {
  const TextRow rows[] = {
      // Only control lines: no body, still empty, every line kept.
      {"\x01PID: X 1\r\x01TID: Y 2\r", "", {"^APID:|X 1", "^ATID:|Y 2"},
       "^APID: X 1<CR>^ATID: Y 2<CR>"},
      // The SEEN-BY test is made on the upper-cased line; the name is kept.
      {"a\rseen-by: 100/1\r", "a<CR>", {"seen-by:|100/1"},
       "a<CR>seen-by: 100/1<CR>"},
      // No blank after the colon: out of the body, but a leading line.
      {"a\rSEEN-BY:100/1\r", "a<CR>", {"SEEN-BY:100/1|~"},
       "SEEN-BY:100/1<CR>a<CR>"},
      // Another spelling of the origin: out of the body, nameless, leading.
      {"a\r * ORIGIN: Test (1:100/200)\r", "a<CR>",
       {"|* ORIGIN: Test (1:100/200)"},
       " * ORIGIN: Test (1:100/200)<CR>a<CR>"},
      // Two leading blanks: an ordinary body line.
      {"  --- x\r", "  --- x<CR>", {}, "  --- x<CR>"},
      {"----\r--\r", "----<CR>--<CR>", {}, "----<CR>--<CR>"},
      // "---" without a line end is no tear line; the body gets its CR.
      {"a\r---", "a<CR>---", {}, "a<CR>---<CR>"},
      // AREA: only as the first five bytes.
      {"\rAREA:X\r", "<CR>AREA:X<CR>", {}, "<CR>AREA:X<CR>"},
      {"area:X\r", "area:X<CR>", {}, "area:X<CR>"},
      // Control character inside a line stays in the body.
      {"a\x01" "b\r", "a^Ab<CR>", {}, "a^Ab<CR>"},
      // Blank lines and a kludge in the middle of the body.
      {"a\r\r\x01" "CHRS: CP866 2\rb", "a<CR><CR>b", {"^ACHRS:|CP866 2"},
       "^ACHRS: CP866 2<CR>a<CR><CR>b<CR>"},
      // Trailing lines in the middle of the text go after the body.
      {"\x01Via 1:1/1 x\ra\r\x01Recd x\r\x01" "Forwarded y\rb\r", "a<CR>b<CR>",
       {"^AVia|1:1/1 x", "^ARecd|x", "^AForwarded|y"},
       "a<CR>b<CR>^AVia 1:1/1 x<CR>^ARecd x<CR>^AForwarded y<CR>"},
  };
  for (const TextRow& r : rows) {
    Message m;
    SetText(m, r.text, opts_);
    EXPECT_EQ(r.body, Show(m.body)) << Show(r.text);
    EXPECT_EQ(r.entries, Entries(m)) << Show(r.text);
    EXPECT_EQ(m.body.empty(), m.empty()) << Show(r.text);
    EXPECT_FALSE(m.echomail()) << Show(r.text);
    EXPECT_EQ(r.written, Written(m)) << Show(r.text);
  }
}

TEST_F(KludgeTest, LineEndsAreUnified) {
  const char* cr = "\x01PID: A\rone\r\rtwo\rSEEN-BY: 1/1\r";
  const char* variants[] = {
      "\x01PID: A\none\n\ntwo\nSEEN-BY: 1/1\n",
      "\x01PID: A\r\none\r\n\r\ntwo\r\nSEEN-BY: 1/1\r\n",
      "\x01PID: A\n\rone\n\r\n\rtwo\n\rSEEN-BY: 1/1\n\r",
  };
  Message ref;
  SetText(ref, cr, opts_);
  EXPECT_EQ("one\r\rtwo\r", ref.body);
  for (const char* v : variants) {
    Message m;
    SetText(m, v, opts_);
    EXPECT_EQ(ref.body, m.body) << Show(v);
    EXPECT_EQ(Entries(ref), Entries(m)) << Show(v);
  }
  // Each CR LF or LF CR pair is one line end, a lone CR or LF another.
  Message mixed;
  SetText(mixed, "a\r\n\nb\n\r\nc", opts_);
  EXPECT_EQ("a\r\rb\r\rc", mixed.body);
}

TEST_F(KludgeTest, AnyLineEndReadsLikeTheLoneCr) {
  // Texts with lone CRs only and the same texts with CR LF must give the
  // same message, whatever the lines hold and wherever they fall.
  std::mt19937 rng(11);
  const char* pieces[] = {"\x01PID: A 1", "\x01INTL 2:5020/1 1:100/2", "SEEN-BY: 1/1",
                          " * Origin: X (1:2/3)", "--- ", "---", "-", "S", " ",
                          "plain words of a body line", "", "\x01", "seen-by:"};
  for (int round = 0; round < 500; ++round) {
    std::string lone, pairs;
    const int lines = static_cast<int>(rng() % 40);
    for (int i = 0; i < lines; ++i) {
      std::string line = pieces[rng() % (sizeof pieces / sizeof *pieces)];
      if (rng() % 3 == 0) line += std::string(rng() % 90, 'w');
      const bool last = i + 1 == lines && rng() % 2;
      lone += line + (last ? "" : "\r");
      pairs += line + (last ? "" : "\r\n");
    }
    Message a, b;
    SetText(a, lone.c_str(), opts_);
    SetText(b, pairs.c_str(), opts_);
    ASSERT_EQ(Show(a.body), Show(b.body)) << Show(lone);
    ASSERT_EQ(Entries(a), Entries(b)) << Show(lone);
    ASSERT_EQ(Addr(a.fromAddr), Addr(b.fromAddr)) << Show(lone);
    // The text may stop short of its view or at a NUL inside it.
    Message c;
    SetText(c, std::string_view(lone + std::string(1, '\0') + "\x01JUNK x\rjunk"), opts_);
    ASSERT_EQ(Show(a.body), Show(c.body)) << Show(lone);
    ASSERT_EQ(Entries(a), Entries(c)) << Show(lone);
  }
}

TEST_F(KludgeTest, ARecycledMessageHoldsOnlyTheNewLines) {
  // Entries left by the previous message are reused; nothing of theirs may
  // show through (a value where the new line has none, say).
  Message m;
  SetText(m, "\x01" "A one\r\x01" "B two\r\x01" "C three\rbody\r", opts_);
  m.Clear();
  SetText(m, "\x01" "D\r\x01" "E four\r", opts_);
  EXPECT_EQ((std::vector<std::string>{"^AD|~", "^AE|four"}), Entries(m));
  EXPECT_TRUE(m.empty());
  std::string many;
  for (int i = 0; i < 200; ++i) many += "\x01X " + std::to_string(i) + "\r";
  m.Clear();
  SetText(m, many.c_str(), opts_);
  EXPECT_EQ(200u, m.kludges.size());
  m.Clear();
  SetText(m, "\x01Y\r", opts_);
  EXPECT_EQ(std::vector<std::string>{"^AY|~"}, Entries(m));
}

TEST_F(KludgeTest, HeaderFromControlLines) {
  struct Row {
    const char* text;
    const char* from;
    const char* to;
    const char* attrs;
  } rows[] = {
      {"\x01INTL 2:5020/1 2:5030/2\r\x01" "FMPT 7\r\x01TOPT 3\r",
       "2:5030/2.7", "2:5020/1.3", ""},
      // FMPT before INTL: the point stays.
      {"\x01" "FMPT 7\r\x01INTL 2:5020/1 2:5030/2\r", "2:5030/2.7", "2:5020/1",
       ""},
      {"\x01intl 2:5020/1 2:5030/2\r", "2:5030/2", "2:5020/1", ""},
      // MSGID fills only what is undefined, the recipient's zone included.
      {"\x01MSGID: 2:5030/2.4@fidonet 12345678\r", "2:5030/2.4", "2:?/?", ""},
      {"\x01INTL 1:1/1 1:2/2\r\x01MSGID: 2:5030/2.4 1\r", "1:2/2.4", "1:1/1",
       ""},
      // An origin line replaces the whole sender; without point, point 0.
      {"\x01INTL 1:1/1 1:2/2\r\x01" "FMPT 5\r * Origin: X (2:5020/9)\r",
       "2:5020/9", "1:1/1", ""},
      // The last parenthesis counts.
      {" * Origin: A (B) (2:5020/9.1)\r", "2:5020/9.1", "?:?/?", ""},
      {" * Origin: no address\r", "?:?/?", "?:?/?", ""},
      {" * Origin: bad (x)\r", "?:?/?", "?:?/?", ""},
      {" * ORIGIN: X (2:5020/9)\r", "?:?/?", "?:?/?", ""},
      // Words of FLAGS set attributes, unknown ones are ignored.
      {"\x01" "FLAGS IMM XYZ dir\r", "?:?/?", "?:?/?", "Dir Imm"},
      {"\x01" "FLAGS pvt cra rcv snt fil k/s hld frq rrq cfm tfs kfs lok a/s\r",
       "?:?/?", "?:?/?", "Pvt Cra Rcv Snt Att K/S Hld FRQ RRQ Cfm TFS KFS Lok A/S"},
      // Mask syntax is no address: nothing reaches the header.
      {"\x01INTL * #\r\x01MSGID: * 1\r * Origin: BBS (P)\r", "?:?/?", "?:?/?",
       ""},
      // An address lacking what its line replaces is unreadable: INTL needs
      // zone, net and node, an origin net and node; MSGID only fills gaps.
      {"\x01INTL 2:5020/1MPT 7\r", "?:?/?", "?:?/?", ""},
      {"\x01INTL 5020/1 5020/2\r", "?:?/?", "?:?/?", ""},
      {" * Origin: Old (5020/9)\r", "?:5020/9", "?:?/?", ""},
      {" * Origin: Bad (9)\r", "?:?/?", "?:?/?", ""},
      {"\x01MSGID: 9 1\r", "?:?/9", "?:?/?", ""},
      // FMPT text that is no point number gives 0.
      {"\x01" "FMPT x\r\x01TOPT -1\r", "?:?/?", "?:?/?", ""},
      {"\x01" "FMPT 70000\r", "?:?/?", "?:?/?", ""},
  };
  for (const Row& r : rows) {
    Message m;
    SetText(m, r.text, opts_);
    EXPECT_EQ(r.from, Addr(m.fromAddr)) << Show(r.text);
    EXPECT_EQ(r.to, Addr(m.toAddr)) << Show(r.text);
    EXPECT_EQ(r.attrs, m.AttrText()) << Show(r.text);
  }
  // A damaged INTL leaves the net and node that the stored header gave.
  Message h;
  h.fromAddr = FtnAddress(U, 5020, 2, U);
  SetText(h, "\x01INTL 2:5020/1 7\r", opts_);
  EXPECT_EQ("?:5020/2", Addr(h.fromAddr));
  EXPECT_EQ("2:5020/1", Addr(h.toAddr));

  Message p;
  SetText(p, "\x01" "FMPT x\r\x01TOPT 12abc\r", opts_);
  EXPECT_EQ(0, p.fromAddr.point);
  EXPECT_EQ(12, p.toAddr.point);
}

TEST_F(KludgeTest, ParseKludgeLineMovesPastOneLineEnd) {
  struct Row {
    const char* text;
    size_t advance;
    int added;
  } rows[] = {{"\x01X a\r\nrest", 6, 1}, {"\x01X a\n\rrest", 6, 1},
              {"\x01X a\r\rrest", 5, 1}, {"\x01X", 2, 1},
              {"\rrest", 1, 0},          {"", 0, 0}};
  for (const Row& r : rows) {
    Message m;
    const char* c = r.text;
    ParseKludgeLine(m, &c);
    EXPECT_EQ(r.advance, static_cast<size_t>(c - r.text)) << Show(r.text);
    EXPECT_EQ(static_cast<size_t>(r.added), m.kludges.size()) << Show(r.text);
  }
}

TEST_F(KludgeTest, UpdateRebuildsFromTheHeader) {
  struct Row {
    const char* text;
    const char* from;  // null: as read
    const char* to;
    uint32_t flags;
    const char* written;
  } rows[] = {
      // FLAGS rebuilt from the attributes.
      {"\x01" "FLAGS IMM XYZ dir\r", nullptr, nullptr, 0,
       "^AFLAGS DIR IMM<CR>"},
      // Point 7 without FMPT gets one; FMPT with point 0 is dropped.
      {"\x01INTL 2:1/1 2:2/2\r\x01MSGID: 2:2/2 00000001\rx\r", "2:2/2.7",
       nullptr, 0,
       "^AINTL 2:1/1 2:2/2<CR>^AMSGID: 2:2/2 00000001<CR>^AFMPT 7<CR>x<CR>"},
      {"\x01INTL 2:1/1 2:2/2\r\x01MSGID: 2:2/2 00000001\r\x01" "FMPT 7\r"
       "\x01TOPT 3\rx\r",
       "2:2/2", "2:1/1", 0,
       "^AINTL 2:1/1 2:2/2<CR>^AMSGID: 2:2/2 00000001<CR>x<CR>"},
      // INTL follows the addresses, without points; cleared when a zone is
      // unknown.
      {"\x01INTL 2:1/1 2:2/2\r\x01MSGID: 2:2/2 00000001\r", "3:4/5.6",
       "3:7/8.9", 0,
       "^AINTL 3:7/8 3:4/5<CR>^AMSGID: 2:2/2 00000001<CR>^AFMPT 6<CR>"
       "^ATOPT 9<CR>"},
      {"\x01INTL 2:1/1 2:2/2\r", "?:4/5", nullptr, 0, ""},
      // Each part in full, zeros too.
      {"\x01INTL 2:1/1 2:2/2\r\x01MSGID: 2:2/2 00000001\r", "65535:65535/0", "7:10/65535",
       0, "^AINTL 7:10/65535 65535:65535/0<CR>^AMSGID: 2:2/2 00000001<CR>"},
      // Origin without "(": the address is glued on.
      {"a\r * Origin: Station\r", "?:?/?", nullptr, 0,
       "a<CR> * Origin: Station(?:?/?)<CR>"},
      {"a\r * Origin: Station (1:1/1)\r\x01MSGID: 1:1/1 00000001\r",
       "1:1/1.2", nullptr, 0,
       "^AMSGID: 1:1/1 00000001<CR>^AFMPT 2<CR>a<CR>"
       " * Origin: Station (1:1/1.2)<CR>"},
      // A FLAGS line appears for attributes that have a FLAGS word.
      {"x\r", nullptr, nullptr, Message::kImm | Message::kPvt,
       "^AFLAGS IMM<CR>x<CR>"},
  };
  for (const Row& r : rows) {
    Message m;
    SetText(m, r.text, opts_);
    if (r.from) m.fromAddr = FtnAddress::FromText(r.from);
    if (r.to) m.toAddr = FtnAddress::FromText(r.to);
    m.Set(r.flags);
    EXPECT_EQ(r.written, Written(m)) << Show(r.text);
  }
}

TEST_F(KludgeTest, MsgIdMadeOnceAndRenewedOnRequest) {
  Message m;
  SetText(m, "\x01INTL 2:1/1 2:2/2\rhello\r", opts_);
  std::string first = Written(m);
  ASSERT_EQ(0u, first.find("^AINTL 2:1/1 2:2/2<CR>^AMSGID: 2:2/2 ")) << first;
  std::string serial = first.substr(first.find("2:2/2 ", 20) + 6, 8);
  EXPECT_EQ(std::string::npos, serial.find_first_not_of("0123456789abcdef"));
  EXPECT_EQ(first, Written(m));  // the MSGID is one of its kludges now

  m.Set(Message::kRenewMsgId);
  std::string renewed = Written(m);
  EXPECT_NE(first, renewed);
  EXPECT_EQ(first.size(), renewed.size());

  // No sender zone: no MSGID; a renewed one is cleared.
  Message n;
  SetText(n, "\x01MSGID: 2:2/2 00000001\rx\r", opts_);
  n.fromAddr.zone = U;
  EXPECT_EQ("^AMSGID: 2:2/2 00000001<CR>x<CR>", Written(n));
  n.Set(Message::kRenewMsgId);
  EXPECT_EQ("x<CR>", Written(n));
  EXPECT_EQ(1u, n.kludges.size());  // cleared, not removed
  EXPECT_TRUE(n.kludges.front().Cleared());
}

TEST_F(KludgeTest, ForceIntlAndOwnZone) {
  own_.SetMain(FtnAddress::FromText("2:5020/1"));
  own_.AddAka(FtnAddress::FromText("1:100/1"), FtnAddress::FromText("*:100/*"));
  opts_.useOwnZone = true;

  Message m;
  SetText(m, "hello\r", opts_);
  EXPECT_EQ(2, m.fromAddr.zone);  // no AKA fits: our main address's zone
  m.fromAddr = FtnAddress(U, 5020, 2, 0);
  m.toAddr = FtnAddress(U, 100, 7, 0);
  opts_.forceIntl = true;
  std::string w = Written(m, opts_);
  EXPECT_EQ("2:5020/2", Addr(m.fromAddr));
  EXPECT_EQ("1:100/7", Addr(m.toAddr));  // the AKA for net 100
  EXPECT_EQ(0u, w.find("^AINTL 1:100/7 2:5020/2<CR>^AMSGID: 2:5020/2 ")) << w;
  EXPECT_EQ(w.size() - 9, w.find("hello<CR>")) << w;

  // Between zones INTL is always written, since tossers route by it alone;
  // within a zone only ForceINTL adds it, and an unknown zone never.
  opts_.useOwnZone = false;
  struct Row {
    bool force;
    FtnAddress from, to;
    const char* intl;
  } rows[] = {
      {false, FtnAddress(2, 5020, 2, 0), FtnAddress(2, 5020, 3, 0), nullptr},
      {true, FtnAddress(2, 5020, 2, 0), FtnAddress(2, 5020, 3, 0),
       "^AINTL 2:5020/3 2:5020/2<CR>"},
      {false, FtnAddress(2, 5020, 2, 0), FtnAddress(1, 100, 200, 0),
       "^AINTL 1:100/200 2:5020/2<CR>"},
      {false, FtnAddress(2, 5020, 2, 1), FtnAddress(1, 100, 200, 3),
       "^AINTL 1:100/200 2:5020/2<CR>"},
      {false, FtnAddress(U, 5020, 2, 0), FtnAddress(1, 100, 200, 0), nullptr},
  };
  for (const Row& r : rows) {
    opts_.forceIntl = r.force;
    Message n;
    SetText(n, "x\r", opts_);
    n.fromAddr = r.from;
    n.toAddr = r.to;
    std::string text = Written(n, opts_);
    if (r.intl)
      EXPECT_EQ(0u, text.find(r.intl)) << text;
    else
      EXPECT_EQ(std::string::npos, text.find("INTL")) << text;
  }
  opts_.useOwnZone = true;
  opts_.forceIntl = false;

  // The rule runs at the end of SetText, also for an empty text.
  Message e;
  e.fromAddr = FtnAddress(U, 100, 1, 0);
  SetText(e, nullptr, opts_);
  EXPECT_EQ(1, e.fromAddr.zone);
  EXPECT_TRUE(e.empty());
}

TEST_F(KludgeTest, KludgeTextGroups) {
  Message m;
  EXPECT_EQ("", KludgeText(m, KludgeGroup::kLeading));
  m.kludges.emplace_back(nullptr, "valueOnly");
  m.kludges.emplace_back("", nullptr);  // written nowhere
  m.kludges.emplace_back("\x01VIA", "x");
  m.kludges.emplace_back("\x01Unknown", nullptr);
  m.kludges.emplace_back();
  EXPECT_EQ("valueOnly<CR>^AUnknown<CR>", Show(KludgeText(m, KludgeGroup::kLeading)));
  EXPECT_EQ("^AVIA x<CR>", Show(KludgeText(m, KludgeGroup::kTrailing)));
  std::string s = "keep";
  EXPECT_TRUE(AppendKludgeText(m, KludgeGroup::kTrailing, &s));
  EXPECT_EQ("keep^AVIA x<CR>", Show(s));
}

TEST_F(KludgeTest, EmptyMessageWritesNoBody) {
  Message m;
  SetText(m, "body\r", opts_);
  m.Set(Message::kEmpty);
  EXPECT_EQ("", Written(m));
}

TEST_F(KludgeTest, LongLinesAreKeptWhole) {
  std::string value(100000, 'v');
  std::string area(300, 'A');
  std::string text = "AREA:" + area + "\r\x01LONG: " + value +
                     "\r\x01MSGID: 1:2/3 00000001\rbody\r * Origin: " +
                     std::string(5000, 'o') + " (1:2/3)\r";
  Message m;
  SetText(m, text.c_str(), opts_);
  EXPECT_EQ(127u, strlen(m.area));
  EXPECT_EQ(value, *std::next(m.kludges.begin())->value);
  std::string out;
  WriteText(m, opts_, &out);
  EXPECT_EQ(text + '\0', out);
}

TEST_F(KludgeTest, SplitKludgeAndIntlAreLoggedInDetail) {
  LogCapture log(5);
  Message m;
  SetText(m, "\x01INTL 2:1/1 2:2/2\r\x01MSGID: 2:2/2 1\r", opts_);
  EXPECT_EQ(
      "Split kludge. p == '\x01INTL', p2 == '2:1/1 2:2/2'\n"
      "Parse INTL: ToAddr   == '2:1/1'\n"
      "Parse INTL: FromAddr == '2:2/2'\n"
      "Split kludge. p == '\x01MSGID:', p2 == '2:2/2 1'\n"
      "MSGID is valid. FTN addr == '2:2/2'\n",
      log.Text());
}

}  // namespace
