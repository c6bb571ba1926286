// Molvex: netmail tracker and router for FidoNet-technology networks.
// The mask and action statements of a scan block: what they build, how
// masks and actions form groups, and every refusal with its caret.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "config/parser.h"
#include "config/settings.h"
#include "match/body_mask.h"
#include "match/kludge_mask.h"
#include "match/mask.h"
#include "match/mask_limit.h"
#include "message/message_text.h"
#include "message/message.h"
#include "nodelist/nodelists.h"
#include "process/action.h"
#include "process/scan_dir.h"
#include "support/config_fixture.h"
#include "support/fake_msg_base.h"
#include "support/temp_dir.h"

namespace {

// Fixture for the scan-block grammar: each test feeds configuration text to Read and then inspects
// the groups of CurrentBlock(). The helpers return nullptr for an index past the end, so a wrong
// count fails an ASSERT_NE instead of reaching out of range.
class MaskGrammarTest : public ConfigFixture {
 protected:
  // Blocks scan the current directory, which always exists.
  static void Prepare(RunConfig&) {}

  // The only group of the current block.
  MaskGroup* Group(int index = 0) {
    // Tests that expect one group call this with the default index 0; a block with no groups gives
    // nullptr.
    std::vector<MaskGroup>& groups = CurrentBlock()->groups;
    return index < static_cast<int>(groups.size()) ? &groups[index] : nullptr;
  }
  // The dynamic_cast also gives nullptr when the mask at that index is of another class, so asking
  // for a BodyMask where a header Mask sits fails the test's ASSERT_NE.
  template <class T>
  static T* MaskAt(MaskGroup* g, int index) {
    return index < static_cast<int>(g->masks.size()) ? dynamic_cast<T*>(g->masks[index].get())
                                                     : nullptr;
  }
  // Same bounds check as MaskAt but with no cast, since every action is stored as Action.
  static Action* ActionAt(MaskGroup* g, int index) {
    return index < static_cast<int>(g->actions.size()) ? g->actions[index].get() : nullptr;
  }

  // Holds the tables, templates and directories the tests write; their paths come from File and
  // are spliced into the configuration text.
  TempDir dir_;
};

#define B "ScanDir: \".\"\n"

// For keyword rows the column is the lexer position just after the keyword: "*Mask:" is six
// characters, so 6. The address errors here land one token later: in "Mask: * $ * * * *" the "$"
// ends at 9, yet the caret is at 11, after the "*" that follows it.
TEST_F(MaskGrammarTest, MaskErrors) {
  const ErrorRow rows[] = {
      {"Mask: * * * * * *\n", 1, 5, "'Mask:' without 'ScanDir:'"},
      {"*Mask: * * * * * *\n", 1, 6, "'Mask:' without 'ScanDir:'"},
      {"+BodyMask: * * *\n", 1, 10, "'BodyMask:' without 'ScanDir:'"},
      {"*KludgeMask: * * *\n", 1, 12, "'KludgeMask:' without 'ScanDir:'"},
      // Matching addresses take no "$" or "%"...
      {B "Mask: * $ * * * *\n", 2, 11, "Invalid 'From' Address."},
      {B "Mask: * * * % * *\n", 2, 15, "Invalid 'To' Address."},
      {B "Mask: * * * %.0 * *\n", 2, 17, "Invalid 'To' Address."},
      {B "Mask: * * * 2:5020/1.$ * *\n", 2, 22, nullptr},
      // ... and recipients that ask the nodelist need one.
      {B "Mask: * * * # * *\n", 2, 15,
       "You can't use '#','H','D','U' or 'P' mask without nodelist."},
      {B "Mask: * * * !U * *\n", 2, 16,
       "You can't use '#','H','D','U' or 'P' mask without nodelist."},
      {B "Mask: * * * 2:5020/10.& * *\n", 2, 25,
       "You can't use '&' mask without nodelist."},
      // Address syntax: no partial address, no domain, only %.0.
      {B "Mask: * 2:5020 * * * *\n", 2, 16, nullptr},
      {B "Mask: * 5020/1 * * * *\n", 2, 13, nullptr},
      {B "Mask: * 2:5020/1@fidonet * * * *\n", 2, 17, nullptr},
      {B "Mask: * * * %.1 * *\n", 2, 16, nullptr},
      {B "Mask: * & * * * *\n", 2, 9, nullptr},
      // Flags.
      {B "Mask: * * * * * +3 -5\n", 2, 21, "Only one loop count should be in mask."},
      {B "Mask: * * * * * pz\n", 2, 18, nullptr},
      {B "Mask: * * * * * p-\n", 2, 18, nullptr},
      {B "Mask: * * * * * * p\n", 2, 19, nullptr},
      {B "Mask: * * * * *\n", 2, 15, nullptr},
      {B "Mask: * * * * * A\n", 2, 17,
       "Not one (global or local) MaxAttachSize is not defined."},
      {B "Mask: * * * * * -g\n", 2, 18, "Not one (global or local) MaxAge is not defined."},
      {B "Mask: \"a\" * \"b\" * \"c\"\n", 2, 21, nullptr},
      // Limits.
      {B "BodyMask: * 65536 *\n", 2, 18, "Parameter shoul be less that 65535"},
      {B "BodyMask: * !* *\n", 2, 14, nullptr},
      {B "BodyMask: \"x\" 1\n", 2, 15, nullptr},
      {B "KludgeMask: * * !70000\n", 2, 22, "Parameter shoul be less that 65535"},
      {B "KludgeMask: $ * 1\n", 2, 13, nullptr},
  };
  // Prepare adds nothing, because scanning "." needs no setup.
  ExpectErrors(rows, std::size(rows), Prepare);
}

// The files are written before the rows are built, because several rows splice in their paths and
// compute their columns from the path length.
TEST_F(MaskGrammarTest, ActionErrors) {
  dir_.Write("tbl300", "300 65\n");
  dir_.Write("tbl.txt", "1 2\n");
  std::string tbl300 = dir_.File("tbl300");
  // Gives a caret of 94: "Action: ChangePath \"" is 20 characters, plus 73 for the path and 1 for
  // the closing quote.
  std::string longPath(73, 'd');
  // The column for this row is 17 plus the path length: "Action: Recode \"" is 16 characters, and
  // the closing quote adds 1.
  std::string t1 = B "Mask: * * * * * *\nAction: Recode \"" + tbl300 + "\"\n";
  std::string t2 = B "Mask: * * * * * *\nAction: ChangePath \"" + longPath + "\"\n";
  std::string t3 = B "Mask: * * * * * *\nAction: NewMsg \"" + dir_.File("none.tpl") +
                   "\" \"out\" * * * * * *\n";
  // "Action: MoveAttach \"" is 20 characters, so the caret after the closing quote is at 21 plus
  // the path length; CopyAttach has the same length.
  std::string t4 = B "Mask: * * * * * *\nAction: MoveAttach \"" + dir_.File("none") + "\"\n";
  std::string t5 = B "Mask: * * * * * *\nAction: CopyAttach \"" + dir_.File("none") + "\"\n";
  const std::string recodeError = tbl300 + ": Error in line 1.";
  const ErrorRow rows[] = {
      {"Action: Delete\n", 1, 7, "Action without Mask."},
      {B "Action: Delete\n", 2, 7, "Action without Mask."},
      {B "Mask: * * * * * *\nAction: Erase\n", 3, 9, nullptr},
      {B "Mask: * * * * * *\nAction: Delete now\n", 3, 16, nullptr},
      // Route and Poll need an outbound; the first of them is named.
      {B "Mask: * * * * * *\nAction: Delete\nAction: Poll Hold 2:5020/1\n"
         "Action: Route Crash 2:5020/1\n",
       4, 26, "Outbound directory not specified."},
      // Header templates take only what can be filled in.
      {B "Mask: * * * * * *\nAction: Rewrite * * * # * *\n", 3, 25, "Invalid 'To' Address."},
      {B "Mask: * * * * * *\nAction: Rewrite * !2:5020/1 * * * *\n", 3, 29,
       "Invalid 'From' Address."},
      {B "Mask: * * * * * *\nAction: Rewrite * 2:5020/1.& * * * *\n", 3, 30,
       "Invalid 'From' Address."},
      {B "Mask: * * * * * *\nAction: Rewrite * * * * * +k g\n", 3, 30,
       "You can use 'g' flag only in 'Mask:'."},
      {B "Mask: * * * * * *\nAction: Rewrite * * * * * E\n", 3, 27,
       "You can use 'E' flag only in 'Mask:'."},
      {B "Mask: * * * * * *\nAction: Rewrite * * * * * 2\n", 3, 27,
       "You can use 'loop flag' flag only in 'Mask:'."},
      // Routing addresses.
      {B "Mask: * * * * * *\nAction: Route Hold %.1\n", 3, 22, nullptr},
      {B "Mask: * * * * * *\nAction: Route Fast %\n", 3, 15, nullptr},
      {B "Mask: * * * * * *\nAction: Route Crash 2:5020/*\n", 3, 28,
       "Invalid routing address."},
      {B "Mask: * * * * * *\nAction: Poll Hold @\n", 3, 19, "Invalid poll address."},
      {"ScanDir: @AfterRoute\nMask: * * * * * *\nAction: Route Crash %\n", 3, 21,
       "You can not use the Action Route in 'ScanDir: @AfterRoute|@BeforeRoute'"},
      // Arguments checked as they are read.
      {B "Mask: * * * * * *\nAction: Split 0\n", 3, 15,
       "Parameter 'Lines' should be positive integer between 1 and 65535"},
      {B "Mask: * * * * * *\nAction: Split 65536\n", 3, 19,
       "Parameter 'Lines' should be positive integer between 1 and 65535"},
      {B "Mask: * * * * * *\nAction: Split \"10\"\n", 3, 18, nullptr},
      {B "Mask: * * * * * *\nAction: Script \"f\"\n", 3, 18, "Script function not found."},
      {B "Mask: * * * * * *\nAction: Move\n", 3, 12, nullptr},
      {B "Mask: * * * * * *\nAction: Move \"bad\"\n", 3, 18, "Invalid message base name."},
      {B "Mask: * * * * * *\nAction: Recode \"/nonexistent/x\"\n", 3, 31,
       "Unable to open file"},
      {t1.c_str(), 3, static_cast<int>(17 + tbl300.size()), recodeError.c_str()},
      {t2.c_str(), 3, 94, "New path too long"},
      {t3.c_str(), 3, static_cast<int>(17 + dir_.File("none.tpl").size()),
       "Template file is not accesible."},
      {t4.c_str(), 3, static_cast<int>(21 + dir_.File("none").size()),
       "Target directory not found."},
      {t5.c_str(), 3, static_cast<int>(21 + dir_.File("none").size()),
       "Target directory not found."},
      // Schedules in brackets.
      {B "Mask: * * * * * *\nAction: Delete [Daily 25:00]\n", 3, 28,
       "Hour should be between 00 and 23"},
      {B "Mask: * * * * * *\nAction: Delete [Daily 10:00\n", 3, 27, nullptr},
      {B "Mask: * * * * * *\nAction: Delete [10:00]\n", 3, 19, nullptr},
  };
  // The rows hold pointers into the strings above, so those strings must outlive this call.
  ExpectErrors(rows, std::size(rows), Prepare);
}

// Each action is built with its arguments checked, and exactly one ends up in the last group under
// its kind's name.
TEST_F(MaskGrammarTest, EveryActionIsReadAndKept) {
  dir_.Write("t.tpl", "Hello @FromName\n");
  const std::string tpl = "\"" + dir_.File("t.tpl") + "\"";
  const std::string here = "\"" + dir_.path() + "\"";
  const struct {
    std::string action;
    const char* name;
  } rows[] = {
      {"DeleteAttach", "DeleteAttach"},
      {"NewMsg " + tpl + " " + here + " \"Robot\" @ $ $ \"Re: @Subject\" +pk", "NewMsg"},
      {"AddNote " + tpl, "AddNote"},
      {"WriteFile " + tpl + " \"f.txt\"", "WriteFile"},
      {"AppendToFile " + tpl + " \"f.txt\"", "AppendToFile"},
      {"Call \"echo hi\"", "Call"},
      {"Call " + tpl + " \"f.txt\" \"cat f.txt\"", "Call"},
      {"Flag \"f.flg\"", "Flag"},
      {"DelFile \"f.flg\"", "DelFile"},
      {"Route Crash %.0", "Route"},
      {"Poll Hold 2:5020/1", "Poll"},
      {"ChangePath \"\"", "ChangePath"},
      {"MoveAttach " + here, "MoveAttach"},
      {"CopyAttach " + here + " [Weekly 1-5]", "CopyAttach"},
  };
  for (const auto& r : rows) {
    // Fresh resets the configuration, so the group read from each row holds only that row's single
    // action.
    Fresh();
    // Collects the log text so that a failing read can print it with the configuration text.
    LogCapture capture;
    // Outbound:, which Route and Poll need, may come after them.
    std::string text = B "Mask: * * * * * *\nAction: " + r.action + "\nOutbound: \"out\"\n";
    // Copied into a std::string so that EXPECT_EQ compares the text, not two pointers.
    const std::string name = r.name;
    // Every one is built now: read and kept.
    EXPECT_EQ(0, Read(text)) << text << capture.Text();
    // ASSERT rather than EXPECT: with no action, front() below would have nothing to read.
    ASSERT_EQ(1u, config().blocks.back()->groups.back().actions.size()) << text;
    EXPECT_EQ(name, config().blocks.back()->groups.back().actions.front()->kind->name)
        << text;
  }
}

// As these rows show, Direct, Crash, Hold and Normal are stored as flavours 0 to 3. A "%" address
// keeps the AF_TO mark in its parts instead of a number.
TEST_F(MaskGrammarTest, RouteAndPollKeepFlavourAndAddress) {
  const struct {
    const char* action;
    int32_t flavour;
    // A null address skips the text check; those rows are checked by their marks alone.
    const char* address;  // as ToStr prints it; "%" marks stay in the parts
    bool toRecipient;
    bool toRecipientPoint;
  } rows[] = {
      {"Route Direct 2:5020/1", 0, "2:5020/1", false, false},
      {"Route Crash %.0", 1, nullptr, true, false},
      {"Route Hold %", 2, nullptr, true, true},
      {"Poll Normal 3:690/12.4", 3, "3:690/12.4", false, false},
  };
  for (const auto& r : rows) {
    Fresh();
    const std::string text =
        std::string("Outbound: \"out\"\n" B "Mask: * * * * * *\nAction: ") + r.action + "\n";
    // Outbound comes first here; EveryActionIsReadAndKept shows it may also come later.
    ASSERT_EQ(0, Read(text)) << text << Shown();
    const Action* a = config().blocks.back()->groups.back().actions.front().get();
    EXPECT_EQ(r.flavour, static_cast<int32_t>(a->flavour)) << r.action;
    // "%.0" marks only the zone, taking the recipient's address with point 0; a bare "%" marks the
    // point as well.
    EXPECT_EQ(r.toRecipient, (a->address.zone & AF_TO) != 0) << r.action;
    EXPECT_EQ(r.toRecipientPoint, (a->address.point & AF_TO) != 0) << r.action;
    if (r.address) {
      EXPECT_EQ(r.address, std::string(a->address.ToStr().c_str())) << r.action;
    }
  }
}

// Three masks with no action between them form one group, in the order plain, "*", "+".
TEST_F(MaskGrammarTest, HeaderMaskFields) {
  ASSERT_EQ(0, Read(B "Mask: \"*\" * \"*\" 2:450/* \"*\" *\n"
                      "*Mask: $ !2:*/*.* % 1:2/3.4 \"~re:\" -pk+a 3\n"
                      "+Mask: \"Ivan\" @ \"Sysop\" !@ \"x\" Exit Soft\n"))
      << Shown();
  MaskGroup* g = Group();
  ASSERT_NE(nullptr, g);
  ASSERT_EQ(3u, g->masks.size());
  Mask* m = MaskAt<Mask>(g, 0);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(kMaskPlain, m->kind);
  EXPECT_TRUE(m->fromName.MatchesAll());
  EXPECT_EQ("*:*/*.*", std::string(m->fromAddr.ToStr().c_str()));
  EXPECT_EQ("2:450/*", std::string(m->toAddr.ToStr().c_str()));
  EXPECT_EQ(0, m->toAddr.point);
  // With no loop count given, the limit is the largest 32-bit value.
  EXPECT_EQ(0xFFFFFFFFu, m->loopLimit);

  Mask* s = MaskAt<Mask>(g, 1);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(kMaskStar, s->kind);
  EXPECT_EQ("$", s->fromName.text());
  EXPECT_EQ("%", s->toName.text());
  EXPECT_EQ(2 | AF_NOT, s->fromAddr.zone);
  EXPECT_EQ("~re:", s->subject.text());
  // In "-pk+a" the minus covers both p and k, and the plus then applies to a. Letters never named,
  // such as c, carry no condition.
  EXPECT_EQ(kMustClear, s->Condition('p'));
  EXPECT_EQ(kMustClear, s->Condition('k'));
  EXPECT_EQ(kMustSet, s->Condition('a'));
  EXPECT_EQ(kNoCondition, s->Condition('c'));
  // The trailing "3" is the loop count: it requires the loop condition and sets the limit to 3.
  EXPECT_EQ(kMustSet, s->LoopCondition());
  EXPECT_EQ(3u, s->loopLimit);

  // Keywords made of flag letters ("Exit", "Soft") are read as letters.
  Mask* p = MaskAt<Mask>(g, 2);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(kMaskPlus, p->kind);
  // "@" is stored as AF_OURS, and "!@" as AF_OURS with AF_NOT.
  EXPECT_EQ(AF_OURS, p->fromAddr.zone);
  EXPECT_EQ(AF_OURS | AF_NOT, p->toAddr.zone);
  // "ExitSoft" contains t twice, so that letter is checked twice; every letter must be required to
  // be set.
  for (char c : std::string("ExitSoft")) EXPECT_EQ(kMustSet, p->Condition(c)) << c;
}

// A sign holds for every letter after it until the next sign, and letters before any sign are
// required to be set. Blanks may separate signs from letters, and the later of two settings for a
// letter wins, so "-p+p" leaves p set.
TEST_F(MaskGrammarTest, FlagSignsCarryOver) {
  const struct {
    const char* flags;
    const char* plus;
    const char* minus;
  } rows[] = {
      {"pk", "pk", ""},
      {"-pk+a", "a", "pk"},
      {"+ p - k", "p", "k"},
      {"-p+p", "p", ""},
      {"-pcrsaioklhfqybudmetjnEvLS", "", "pcrsaioklhfqybudmetjnEvLS"},
  };
  for (const auto& r : rows) {
    Fresh();
    ASSERT_EQ(0, Read(std::string(B "Mask: * * * * * ") + r.flags + "\n")) << Shown();
    Mask* m = MaskAt<Mask>(Group(), 0);
    // Walks every letter the mask knows and checks that a letter in neither list got no condition.
    for (const char* l = Mask::kLetters; *l; ++l) {
      // The plus list is searched first; no row names a letter in both lists.
      MaskCondition want = strchr(r.plus, *l)    ? kMustSet
                           : strchr(r.minus, *l) ? kMustClear
                                                 : kNoCondition;
      EXPECT_EQ(want, m->Condition(*l)) << r.flags << " " << *l;
    }
  }
}

// The nodelist marks that MaskErrors refuses in the recipient field ("#", "&") are accepted in the
// sender field without a nodelist.
TEST_F(MaskGrammarTest, SenderMarksNeedNoNodelistAndTemplatesTakeTheMessagesAddresses) {
  ASSERT_EQ(0, Read(B "Mask: * # * * * *\n"
                      "Mask: * 2:5020/1.& * * * *\n"
                      "Action: Rewrite * % * $ * *\n"
                      "Action: Rewrite * %.0 * @ * *\n"))
      << Shown();
  Action* a = ActionAt(Group(), 0);
  // "%" in the template's sender address is stored as AF_TO in the zone, meaning the message's
  // recipient address. "$" in the recipient address is marked with AF_FROM in its point part.
  EXPECT_EQ(AF_TO, a->header->fromAddr.zone);
  EXPECT_EQ(AF_FROM, a->header->toAddr.point);
  // "%.0" leaves the point at plain 0 rather than a mark.
  EXPECT_EQ(0, ActionAt(Group(), 1)->header->fromAddr.point);
}

// A global MaxAttachSize before the block permits "+A". A MaxAge inside the second block permits
// "-g", showing that a local limit is enough.
TEST_F(MaskGrammarTest, AttachAndAgeLettersNeedTheirLimits) {
  ASSERT_EQ(0, Read("MaxAttachSize: 1000\n" B "Mask: * * * * * +A\n"
                    "ScanDir: \".\"\nMaxAge: 3\nMask: * * * * * -g x\n"))
      << Shown();
}

// A nodelist holding one zone line is enough for the "#", "&", "H" and "D" marks to be accepted in
// every mask.
TEST_F(MaskGrammarTest, NodelistMarksWithANodelist) {
  dir_.Write("nodelist.001", "Zone,2,Zone_2,Somewhere,ZC,-Unpublished-,300\r\n");
  ASSERT_EQ(0, Read("Nodelist: \"" + dir_.File("nodelist.001") + "\"\n" B
                    "Mask: * * * # * *\n"
                    "Mask: * * * 2:5020/1.& * *\n"
                    "Mask: * H * !D * *\n"))
      << Shown();
  EXPECT_EQ(3u, Group()->masks.size());
}

// The BodyMask fields are text, lines and bytes, and the KludgeMask fields are name, text and
// count. "*" in a limit means no limit, "!" adds kLimitBelow, and 65535 is the largest accepted
// value.
TEST_F(MaskGrammarTest, BodyAndKludgeMasks) {
  ASSERT_EQ(0, Read(B "BodyMask: * * *\n"
                      "*BodyMask: \"~hello\" !2 65535\n"
                      "+KludgeMask: \"%01%MSGID:\" * !1\n"))
      << Shown();
  MaskGroup* g = Group();
  BodyMask* b = MaskAt<BodyMask>(g, 0);
  ASSERT_NE(nullptr, b);
  EXPECT_TRUE(b->text.MatchesAll());
  EXPECT_EQ(kLimitAny, b->lines);
  EXPECT_EQ(kLimitAny, b->bytes);
  BodyMask* b2 = MaskAt<BodyMask>(g, 1);
  ASSERT_NE(nullptr, b2);
  EXPECT_EQ(kMaskStar, b2->kind);
  EXPECT_EQ(2 | kLimitBelow, b2->lines);
  EXPECT_EQ(65535, b2->bytes);
  KludgeMask* k = MaskAt<KludgeMask>(g, 2);
  ASSERT_NE(nullptr, k);
  EXPECT_EQ(kMaskPlus, k->kind);
  // The "%01%" in the configured name is expanded by the lexer into the byte 0x01 before the mask
  // stores it.
  EXPECT_EQ("\x01MSGID:", k->name.text());
  EXPECT_EQ(1 | kLimitBelow, k->count);
}

TEST_F(MaskGrammarTest, MasksAndActionsFormGroups) {
  // Masks in a row share a group; an action closes it for masks; a new
  // block starts afresh, and an include goes on with the open group.
  ASSERT_EQ(0, Read(B "Mask: * * * * * *\n"
                      "BodyMask: * * *\n"
                      "Action: Delete\n"
                      "Action: Ignore [Daily 10:00]\n"
                      "KludgeMask: * * *\n"
                      "Action: Display \"@FromName\"\n"
                      "ScanDir: \".\"\n"
                      "Mask: * * * * * *\n"))
      << Shown();
  // The first block holds two groups: Mask and BodyMask, closed by Delete and Ignore; then
  // KludgeMask, closed by Display.
  ScanDir* first = config().blocks.front().get();
  ASSERT_EQ(2u, first->groups.size());
  MaskGroup* g1 = &first->groups.front();
  MaskGroup* g2 = &first->groups.back();
  EXPECT_EQ(2u, g1->masks.size());
  ASSERT_EQ(2u, g1->actions.size());
  EXPECT_EQ(&kDeleteAction, ActionAt(g1, 0)->kind);
  EXPECT_EQ(&kIgnoreAction, ActionAt(g1, 1)->kind);
  EXPECT_TRUE(ActionAt(g1, 0)->times.empty());
  EXPECT_EQ(1u, ActionAt(g1, 1)->times.size());
  // The action points at its block's limits rather than holding its own copy.
  EXPECT_EQ(&first->limits, ActionAt(g1, 0)->limits);
  EXPECT_EQ(1u, g2->masks.size());
  EXPECT_EQ("@FromName", ActionAt(g2, 0)->text);
  ScanDir* second = config().blocks.back().get();
  ASSERT_EQ(1u, second->groups.size());
  // The second block's mask forms a group with no actions yet.
  EXPECT_TRUE(second->groups.front().actions.empty());
}

// Blocks are kept in reading order: @BeforeRoute is blocks[0], "." is blocks[1], and @AfterRoute
// is last. An action records only the routing blocks read before it, so the Delete action has no
// afterRoute.
TEST_F(MaskGrammarTest, ActionsRememberTheRoutingBlocksBeforeThem) {
  ASSERT_EQ(0, Read("ScanDir: @BeforeRoute\n" B
                    "Mask: * * * * * *\nAction: Delete\n"
                    "ScanDir: @AfterRoute\n"
                    "Mask: * * * * * *\nAction: Ignore\n"))
      << Shown();
  Action* a = config().blocks[1]->groups.front().actions.front().get();
  EXPECT_EQ(config().beforeRoute, a->beforeRoute);
  EXPECT_EQ(nullptr, a->afterRoute);
  Action* b = CurrentBlock()->groups.front().actions.front().get();
  EXPECT_EQ(config().afterRoute, b->afterRoute);
}

TEST_F(MaskGrammarTest, ActionArguments) {
  dir_.Write("koi.tbl", "0x41 0x61 # A to a\n");
  dir_.Write("out/keep", "");
  ASSERT_EQ(0, Read(B "Mask: * * * * * *\n"
                      "Action: Move \"" + dir_.File("out") + "\"\n"
                      "Action: Copy \"" + dir_.File("out/") + "\"\n"
                      "Action: Rewrite \"Robot\" @ $ 2:5020/* \"Re: @Subject\" -p+k\n"
                      "Action: Split 60\n"
                      "Action: Recode \"" + dir_.File("koi.tbl") + "\"\n"
                      "Action: Rewrite * * * * * * [Daily 10:00]\n"))
      << Shown();
  MaskGroup* g = Group();
  Action* move = ActionAt(g, 0);
  ASSERT_NE(nullptr, move->base);
  EXPECT_EQ(&kMoveAction, move->kind);
  EXPECT_EQ(dir_.File("out/"), move->base->BaseName());
  EXPECT_EQ(&kCopyAction, ActionAt(g, 1)->kind);
  Action* rw = ActionAt(g, 2);
  ASSERT_NE(nullptr, rw->header);
  EXPECT_EQ("Robot", rw->header->fromName.text());
  EXPECT_EQ(AF_OURS, rw->header->fromAddr.zone);
  EXPECT_EQ("$", rw->header->toName.text());
  EXPECT_EQ(AF_ANY, rw->header->toAddr.node);
  EXPECT_EQ("Re: @Subject", rw->header->subject.text());
  EXPECT_EQ(kMustClear, rw->header->Condition('p'));
  EXPECT_EQ(kMustSet, rw->header->Condition('k'));
  EXPECT_EQ(60, ActionAt(g, 3)->lines);
  // The table maps 'A' to 'a', as its own comment says; a byte the table does not name, such as
  // 'B', maps to itself.
  EXPECT_EQ('a', ActionAt(g, 4)->table['A']);
  EXPECT_EQ('B', ActionAt(g, 4)->table['B']);
  EXPECT_EQ(1u, ActionAt(g, 5)->times.size());
}

}  // namespace

namespace {

// Chains of plain, "*" and "+" masks as configured, decided for one message
// (from Ivan, subject "Hello", Pvt): which groups' actions run, in order.
TEST_F(MaskGrammarTest, ChainsDecideWhichGroupsRun) {
  // Against the test message, yes, yesStar ("hel*" subject with p set) and yesPlus (body
  // containing "text") match. no, noStar (p must be clear) and noPlus (no PID kludge) do not.
  const char* const yes = "Mask: \"Ivan\" * * * * *\n";
  const char* const no = "Mask: \"Olga\" * * * * *\n";
  const char* const yesStar = "*Mask: * * * * \"hel*\" p\n";
  const char* const noStar = "*Mask: * * * * * -p\n";
  const char* const yesPlus = "+BodyMask: \"~text\" * *\n";
  const char* const noPlus = "+KludgeMask: \"*PID:\" * *\n";
  const struct {
    std::string groups;
    const char* ran;
  } rows[] = {
      // A plain chain ends the message; a "*" chain lets later groups run.
      {std::string(yes) + "Action: Display \"1\"\n" + yes + "Action: Display \"2\"\n", "1"},
      {std::string(yesStar) + "Action: Display \"1\"\n" + yes + "Action: Display \"2\"\n", "12"},
      {std::string(no) + "Action: Display \"1\"\n" + yes + "Action: Display \"2\"\n", "2"},
      // A "+" mask joins the chain before it: all must match.
      {std::string(yes) + noPlus + "Action: Display \"1\"\n" + yes + "Action: Display \"2\"\n", "2"},
      {std::string(yes) + yesPlus + "Action: Display \"1\"\n", "1"},
      // Plain A, "+" B, plain C: a message matching A and C but not B
      // matches the group through C, once.
      {std::string(yes) + noPlus + yes + "Action: Display \"1\"\nAction: Display \"2\"\n", "12"},
      // The first chain that matches decides whether later groups run.
      {std::string(noStar) + yes + "Action: Display \"1\"\n" + yes + "Action: Display \"2\"\n", "1"},
      {std::string(yesStar) + yes + "Action: Display \"1\"\n" + yes + "Action: Display \"2\"\n", "12"},
      {std::string(no) + noPlus + "Action: Display \"1\"\n", ""},
  };
  // Each row gets a fresh configuration and a fresh message, so groups from earlier rows cannot
  // run.
  for (const auto& r : rows) {
    Fresh();
    ASSERT_EQ(0, Read(B + r.groups)) << r.groups << Shown();
    Message m;
    SetText(m, "Some text\r", config().message);
    m.SetFromName("Ivan");
    m.SetSubject("Hello");
    m.Set(Message::kPvt);
    FakeMsgBase base("net/");
    // Every Display writes its text as one logged line into this capture.
    LogCapture capture(0);
    RunContext ctx = config().Context();
    // ProcessMessage is expected to return true in every row, including the last one, where no
    // group runs.
    EXPECT_TRUE(CurrentBlock()->ProcessMessage(ctx, &base, &m));
    std::string ran = capture.Text();
    // With the newlines removed, the run order becomes a string such as "12".
    ran.erase(std::remove(ran.begin(), ran.end(), '\n'), ran.end());
    EXPECT_EQ(r.ran, ran) << r.groups;
  }
}

}  // namespace
