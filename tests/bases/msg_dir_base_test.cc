// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/msg_dir_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "bases/msg_format.h"
#include "core/ftn_address.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace {

std::string FromHex(const char* hex) {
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

// The 274-byte example of the stored-message format: from John Doe
// 2:450/2.7 to Test Sysop 2:450/1, Pvt+Loc+K/S, zone and point words at
// 176-183.
std::string DocumentedExample() {
  std::string h = FromHex(
      "4a6f686e20446f650000000000000000" "00000000000000000000000000000000"
      "000000005465737420537973 6f700000" "00000000000000000000000000000000"
      "00000000000000004869000000000000");
  h.resize(0x90, '\0');
  return h + FromHex(
      "3035204d617220303420203039 3a3037" "3a3032000000010002000000c201c201"
      "02000200000007000000810100000149" "4e544c20323a3435302f3120323a3435"
      "302f320d01464d505420370d014d5347" "49443a20323a3435302f322e37203232"
      "343436623030 0d48656c6c6f20746865" "72652e0d5365636f6e64206c696e652e"
      "0d00");
}

// A header with the given subject field and names, zeroes elsewhere.
std::string Header(const std::string& subject = "Subj") {
  std::string h(msgfmt::kHeaderSize, '\0');
  h.replace(msgfmt::kFromName, 4, "From");
  h.replace(msgfmt::kToName, 2, "To");
  h.replace(msgfmt::kSubject, std::min<size_t>(subject.size(), 72), subject, 0, 72);
  h.replace(msgfmt::kDate, 19, "05 Mar 04  09:07:02");
  return h;
}

class MsgDirBaseTest : public ::testing::Test {
 protected:

  /// The names in the directory, sorted, blank-separated.
  std::string Names(const std::string& sub = "") const {
    std::vector<std::string> names;
    platform::ListDirectory(d.File(sub).c_str(), &names);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }
  void Attach() { ASSERT_TRUE(base.Set(d.path().c_str(), BaseUse::kScan)); }
  /// What a base of this test is handed; `create` is CreateMissingBase.
  BaseOptions Options(bool create = false) { return BaseOptions{&fs, &options, create}; }
  /// Reads message `n`, walking from the start.
  void ReadNumber(uint32_t n, Message* m) {
    ASSERT_TRUE(base.Rewind());
    while (base.msgNum() != n) ASSERT_TRUE(base.Next()) << n;
    ASSERT_TRUE(base.ReadMsg(m)) << n;
  }

  TempDir d;
  FaultyFileSystem fs;
  OwnAddresses own;
  MessageOptions options;
  MsgDirBase base{Options()};
};

std::string Addr(const FtnAddress& a) { return a.ToStr().c_str(); }

TEST_F(MsgDirBaseTest, RewindFindsNumberedFilesWhateverTheirCase) {
  for (const char* name : {"3.MSG", "10.msg", "7.mSg", "README.TXT", "X1.MSG",
                           "0.MSG", ".MSG", "1.2.MSG", "4294967296.msg"})
    d.Write(name, Header());
  Attach();
  LogCapture log(5);
  ASSERT_TRUE(base.Rewind());
  EXPECT_EQ(10u, base.maxMsgNum());
  EXPECT_EQ(3u, base.msgNum());
  EXPECT_EQ(d.path() + "/3.MSG", base.MsgName());
  ASSERT_TRUE(base.Next());
  EXPECT_EQ(d.path() + "/7.mSg", base.MsgName());
  ASSERT_TRUE(base.Next());
  EXPECT_EQ(10u, base.msgNum());
  EXPECT_FALSE(base.Next());
  EXPECT_FALSE(base.Next());
  EXPECT_EQ(0u, base.msgNum());
  const std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("Do Rewind for dir '" + d.path() + "/'\n"));
  EXPECT_NE(std::string::npos, text.find("File 'X1.MSG' matched with mask.\n"));
  EXPECT_NE(std::string::npos, text.find("10.msg is a number. Add to list.\n"));
  EXPECT_NE(std::string::npos,
            text.find("------------------\nMax message number is: 10\n"
                      "First message number is: 3\n------------------\n"));
  EXPECT_EQ(std::string::npos, text.find("X1.MSG is a number"));
}

TEST_F(MsgDirBaseTest, EmptyAndMissingDirectories) {
  Attach();
  {
    LogCapture log(5);
    EXPECT_FALSE(base.Rewind());
    EXPECT_NE(std::string::npos, log.Text().find("Max message number is: 0\n"));
    EXPECT_FALSE(base.Next());
  }
  MsgDirBase missing(Options());
  EXPECT_FALSE(missing.Set(d.File("no/such/dir").c_str(), BaseUse::kScan));
  EXPECT_FALSE(missing.Rewind());
  MsgDirBase created(Options(true));
  ASSERT_TRUE(created.Set(d.File("no\\such/dir").c_str(), BaseUse::kStore));
  EXPECT_TRUE(d.Exists("no/such/dir"));
  EXPECT_EQ(d.File("no\\such/dir") + "/", created.BaseName());
}

TEST_F(MsgDirBaseTest, ReadsTheDocumentedExampleAndRewritesItByteForByte) {
  const std::string bytes = DocumentedExample();
  ASSERT_EQ(274u, bytes.size());
  d.Write("1.MSG", bytes);
  Attach();
  Message m;
  ReadNumber(1, &m);
  EXPECT_STREQ("John Doe", m.fromName);
  EXPECT_STREQ("Test Sysop", m.toName);
  EXPECT_STREQ("Hi", m.subject);
  EXPECT_EQ(DateFromText("05 Mar 04  09:07:02"), m.date);
  EXPECT_EQ("2:450/2.7", Addr(m.fromAddr));
  EXPECT_EQ("2:450/1", Addr(m.toAddr));
  EXPECT_EQ("Pvt K/S Loc", m.AttrText());
  EXPECT_EQ("Hello there.\rSecond line.\r", m.body);
  EXPECT_EQ(0x00020002u, m.hdrZones);
  EXPECT_EQ(0x00070000u, m.hdrPoints);

  ASSERT_TRUE(base.RewriteMsg(&m));
  EXPECT_EQ(bytes, d.Read("1.MSG"));
  EXPECT_EQ("1.MSG", Names());
}

TEST_F(MsgDirBaseTest, DateTextsGoBackAsTheyWereRead) {
  // The other FTS-0001 form, a four-digit year, junk, nothing: each is
  // stored again byte for byte while the date is left alone.
  const char* texts[] = {"Tue  1 Dec 26 14:30", "01 Dec 2026 14:30:00", "yesterday",
                         "", "05 Mar 04  09:07:02"};
  for (const char* text : texts) {
    std::string bytes = DocumentedExample();
    std::string field(text);
    field.resize(msgfmt::kDateSize, '\0');
    bytes.replace(msgfmt::kDate, msgfmt::kDateSize, field);
    d.Write("2.msg", bytes);
    Attach();
    Message m;
    ReadNumber(2, &m);
    ASSERT_TRUE(base.RewriteMsg(&m));
    EXPECT_EQ(bytes, d.Read("2.msg")) << text;
    // A date an action changed is written in the standard form.
    m.date = DateFromText("02 Jan 27  10:00:00");
    ASSERT_TRUE(base.RewriteMsg(&m));
    EXPECT_EQ("02 Jan 27  10:00:00", d.Read("2.msg").substr(msgfmt::kDate, 19)) << text;
  }
}

// Written by Debian's crashmail 1.7: crashwrite made two packets (one from
// a point to a node, one from a point to a point) and crashmail tossed them
// into a *.MSG netmail area. Its name fields carry memory garbage after
// the NUL, and it numbered the messages from 2.
TEST_F(MsgDirBaseTest, ReadsMessagesTossedByCrashmail) {
  const std::string dir = std::string(MOLVEX_SOURCE_DIR) + "/tests/fixtures/crashmail/";
  for (const char* name : {"2.msg", "3.msg"})
    std::filesystem::copy_file(dir + name, d.File(name));
  Attach();
  Message m;
  ReadNumber(2, &m);
  EXPECT_STREQ("John Doe", m.fromName);
  EXPECT_STREQ("Test Sysop", m.toName);
  EXPECT_STREQ("Hi", m.subject);
  EXPECT_EQ("2:450/2.7", Addr(m.fromAddr));
  EXPECT_EQ("2:450/1", Addr(m.toAddr));
  EXPECT_EQ("Hello there.\rSecond line with a long-ish text.\r", m.body);

  ASSERT_TRUE(base.Next());
  ASSERT_TRUE(base.ReadMsg(&m));
  EXPECT_STREQ("Ivan Petrov", m.fromName);
  EXPECT_STREQ("Point to point", m.subject);
  EXPECT_EQ("2:5020/100.3", Addr(m.fromAddr));
  EXPECT_EQ("2:450/1.5", Addr(m.toAddr));
  EXPECT_EQ("Privet!\rThis one is from a point to a point.\r", m.body);
  EXPECT_EQ("Pvt Snt", m.AttrText());

  // Stored again, everything but the garbage after the names is as it was.
  const std::string before = d.Read("3.msg");
  ASSERT_TRUE(base.RewriteMsg(&m));
  const std::string after = d.Read("3.msg");
  EXPECT_EQ(before.substr(msgfmt::kDate), after.substr(msgfmt::kDate));
  EXPECT_EQ(std::string("Ivan Petrov") + std::string(25, '\0'), after.substr(0, 36));
}

TEST_F(MsgDirBaseTest, ShortAndOddFiles) {
  own.SetMain(FtnAddress::FromText("2:5020/9999"));
  options.own = &own;
  options.useOwnZone = true;
  d.Write("1.msg", std::string(100, 'x'));            // truncated header
  d.Write("2.msg", Header());                          // no text at all
  d.Write("3.msg", Header() + "Hello\rWorld");         // text without NUL
  d.Write("4.msg", Header(std::string(72, 'S')) + std::string("A\r\0B\r", 5));
  Attach();
  Message m;
  ASSERT_TRUE(base.Rewind());
  {
    LogCapture log;
    EXPECT_FALSE(base.ReadMsg(&m));
    EXPECT_EQ(ReadError::kDamaged, base.LastReadError());
    EXPECT_EQ("Unable to read message header, Errno: 0\n", log.Text());
  }
  ASSERT_TRUE(base.Next());
  ASSERT_TRUE(base.ReadMsg(&m));
  EXPECT_EQ(ReadError::kNone, base.LastReadError());
  EXPECT_TRUE(m.empty());
  EXPECT_EQ("", m.body);
  EXPECT_EQ(2, m.toAddr.zone);  // own zone filled in
  EXPECT_EQ(2, m.fromAddr.zone);
  ASSERT_TRUE(base.Next());
  ASSERT_TRUE(base.ReadMsg(&m));
  EXPECT_EQ("Hello\rWorld", m.body);
  ASSERT_TRUE(base.Next());
  ASSERT_TRUE(base.ReadMsg(&m));
  EXPECT_EQ(std::string(71, 'S'), m.subject);
  EXPECT_EQ("A\r", m.body);  // the text ends at its NUL
}

// A message in two steps: the file's failures come with the header,
// which gives the names and subject; the rest completes the message into
// what ReadMsg gives, once, and only before the base moves on or writes.
TEST_F(MsgDirBaseTest, HeaderFirstThenTheRest) {
  d.Write("1.msg", DocumentedExample());
  d.Write("2.msg", std::string(100, 'x'));
  d.Write("3.msg", DocumentedExample());
  Attach();
  Message m, w;
  ASSERT_TRUE(base.Rewind());
  EXPECT_FALSE(base.ReadRest(&m));
  EXPECT_EQ(ReadError::kMissing, base.LastReadError());
  ASSERT_TRUE(base.ReadHeader(&m));
  EXPECT_STREQ("John Doe", m.fromName);
  EXPECT_STREQ("Test Sysop", m.toName);
  EXPECT_STREQ("Hi", m.subject);
  EXPECT_TRUE(m.kludges.empty());
  EXPECT_EQ("", m.body);
  EXPECT_TRUE(m.fromAddr.zone & AF_UNDEF);  // INTL not read yet
  ASSERT_TRUE(base.ReadRest(&m));
  EXPECT_FALSE(base.ReadRest(&m));
  ReadNumber(1, &w);
  std::string x, y;
  EncodeMsgFile(m, options, &x);
  EncodeMsgFile(w, options, &y);
  EXPECT_EQ(y, x);
  EXPECT_EQ(w.date, m.date);
  EXPECT_EQ("2:450/2.7", Addr(m.fromAddr));
  EXPECT_EQ("Hello there.\rSecond line.\r", m.body);

  ASSERT_TRUE(base.ReadHeader(&m));
  ASSERT_TRUE(base.Next());
  EXPECT_FALSE(base.ReadRest(&m));  // the base moved on
  {
    LogCapture log;
    EXPECT_FALSE(base.ReadHeader(&m));
    EXPECT_EQ(ReadError::kDamaged, base.LastReadError());
    EXPECT_EQ("Unable to read message header, Errno: 0\n", log.Text());
  }
  EXPECT_FALSE(base.ReadRest(&m));
  ASSERT_TRUE(base.Next());
  ASSERT_TRUE(base.ReadHeader(&m));
  ASSERT_TRUE(base.RewriteMsg(&w));
  EXPECT_FALSE(base.ReadRest(&m));  // its bytes are gone
}

TEST_F(MsgDirBaseTest, VanishedFileIsMissingNotDamaged) {
  d.Write("1.msg", Header());
  Attach();
  ASSERT_TRUE(base.Rewind());
  ASSERT_EQ(0, platform::RemoveFile(d.File("1.msg").c_str()));
  Message m;
  LogCapture log;
  EXPECT_FALSE(base.ReadMsg(&m));
  EXPECT_EQ(ReadError::kMissing, base.LastReadError());
  EXPECT_EQ("Unable to open message '" + d.path() + "/1.msg', Errno: 2\n", log.Text());
  EXPECT_EQ(nullptr, base.GetRaw());
}

TEST_F(MsgDirBaseTest, FileHeldByAnotherProgramIsLockedWithoutALine) {
  d.Write("1.msg", Header());
  Attach();
  ASSERT_TRUE(base.Rewind());
  fs.FailOpen("1.msg", EACCES);
  Message m;
  LogCapture log;
  EXPECT_FALSE(base.ReadMsg(&m));
  fs.FailOpen("", 0);
  EXPECT_EQ(ReadError::kLocked, base.LastReadError());
  EXPECT_EQ("", log.Text());
  EXPECT_TRUE(base.ReadMsg(&m));
}

TEST_F(MsgDirBaseTest, EveryOperationKeepsTheSpellingItFound) {
  d.Write("5.MSG", Header("old"));
  d.Write("9.Msg", Header("nine"));
  Attach();
  Message m;
  ReadNumber(5, &m);
  m.SetSubject("new");
  ASSERT_TRUE(base.RewriteMsg(&m));
  EXPECT_EQ("5.MSG 9.Msg", Names());
  std::unique_ptr<RawMessage> raw = base.GetRaw();
  ASSERT_NE(nullptr, raw);
  EXPECT_EQ(d.Read("5.MSG"), raw->bytes);
  EXPECT_STREQ("new", raw->bytes.c_str() + msgfmt::kSubject);

  ASSERT_TRUE(base.Next());
  ASSERT_TRUE(base.DeleteMsg());
  EXPECT_TRUE(base.DeleteMsg());  // already gone: nothing more to do
  EXPECT_EQ("5.MSG", Names());

  // A new message is "N.msg", above the highest number, and never takes a
  // number that another program used meanwhile in any spelling.
  d.Write("10.MSG", "");
  d.Write("11.mSG", "");
  ASSERT_TRUE(base.PutRaw(*raw));
  EXPECT_EQ("10.MSG 11.mSG 12.msg 5.MSG", Names());
  EXPECT_EQ(raw->bytes, d.Read("12.msg"));
  ASSERT_TRUE(base.WriteNewMsg(&m));
  EXPECT_EQ(13u, base.maxMsgNum());
  EXPECT_TRUE(d.Exists("13.msg"));
}

TEST_F(MsgDirBaseTest, OneFilePerNumber) {
  d.Write("4.MSG", Header("upper"));
  d.Write("004.msg", Header("zeros"));
  d.Write("4.msg", Header("lower"));
  d.Write("06.msg", Header("six"));
  Attach();
  LogCapture log(1);
  Message m;
  ReadNumber(4, &m);
  EXPECT_STREQ("lower", m.subject);
  ASSERT_TRUE(base.Next());
  ASSERT_TRUE(base.ReadMsg(&m));
  EXPECT_STREQ("six", m.subject);
  EXPECT_EQ(d.path() + "/06.msg", base.MsgName());
  EXPECT_FALSE(base.Next());
  const std::string p = d.path() + "/";
  EXPECT_NE(std::string::npos,
            log.Text().find("Message file '" + p + "4.MSG' has the number of '" +
                            p + "4.msg' and is left alone.\n"));
  EXPECT_NE(std::string::npos, log.Text().find("'" + p + "004.msg' has the number"));
}

TEST_F(MsgDirBaseTest, RenumberClosesGapsInOrderFromTwo) {
  d.Write("2.msg", Header("a"));
  d.Write("5.MSG", Header("b"));
  d.Write("09.msg", Header("c"));
  Attach();
  {
    LogCapture log(5);
    ASSERT_TRUE(base.Renumber());
    const std::string p = d.path() + "/";
    EXPECT_NE(std::string::npos, log.Text().find("\nDo Renumber for base '" + p + "'\n" +
                                                 std::string(40, '-') + "\n"));
    EXPECT_NE(std::string::npos,
              log.Text().find("Rename '" + p + "5.MSG' to '" + p + "3.msg'\n"));
  }
  // 1.msg is the tosser's high-water mark: no message is moved onto it.
  EXPECT_EQ("2.msg 3.msg 4.msg", Names());
  EXPECT_STREQ("a", d.Read("2.msg").c_str() + msgfmt::kSubject);
  EXPECT_STREQ("b", d.Read("3.msg").c_str() + msgfmt::kSubject);
  EXPECT_STREQ("c", d.Read("4.msg").c_str() + msgfmt::kSubject);
  // The highest number stays until the next Rewind.
  EXPECT_EQ(9u, base.maxMsgNum());
  Message m;
  ASSERT_TRUE(base.WriteNewMsg(&m));
  EXPECT_TRUE(d.Exists("10.msg"));

  // An existing 1.msg stays where it is, and is still scanned.
  for (const char* name : {"2.msg", "3.msg", "4.msg", "10.msg"})
    platform::RemoveFile(d.File(name).c_str());
  d.Write("1.msg", Header("one"));
  d.Write("4.msg", Header("four"));
  d.Write("7.msg", Header("seven"));
  Attach();
  ASSERT_TRUE(base.Renumber());
  EXPECT_EQ("1.msg 2.msg 3.msg", Names());
  EXPECT_STREQ("one", d.Read("1.msg").c_str() + msgfmt::kSubject);
  EXPECT_STREQ("four", d.Read("2.msg").c_str() + msgfmt::kSubject);
  ReadNumber(1, &m);
  EXPECT_STREQ("one", m.subject);

  MsgDirBase empty(Options(true));
  ASSERT_TRUE(empty.Set(d.File("sub").c_str(), BaseUse::kScan));
  LogCapture log(5);
  EXPECT_TRUE(empty.Renumber());
  EXPECT_NE(std::string::npos, log.Text().find("Base is Empty?\n"));
  // The first message into an empty directory is 2.msg.
  ASSERT_TRUE(empty.WriteNewMsg(&m));
  EXPECT_TRUE(d.Exists("sub/2.msg"));
  EXPECT_FALSE(d.Exists("sub/1.msg"));
}

TEST_F(MsgDirBaseTest, FullDiskDuringRewriteKeepsTheMessage) {
  const std::string bytes = DocumentedExample();
  d.Write("1.msg", bytes);
  Attach();
  Message m;
  ReadNumber(1, &m);
  m.SetSubject("changed");
  fs.FailWritesAfter(100, ENOSPC);
  EXPECT_FALSE(base.RewriteMsg(&m));
  EXPECT_EQ(bytes, d.Read("1.msg"));
  EXPECT_EQ("1.msg", Names());  // no temporary file left behind
  // New messages fail the same way without leaving a file.
  EXPECT_FALSE(base.WriteNewMsg(&m));
  EXPECT_EQ("1.msg", Names());
  fs.FailWritesAfter(0, 0);
  ASSERT_TRUE(base.RewriteMsg(&m));
  EXPECT_STREQ("changed", d.Read("1.msg").c_str() + msgfmt::kSubject);
}

TEST_F(MsgDirBaseTest, CrashDuringRewriteKeepsTheMessage) {
  const std::string bytes = DocumentedExample();
  d.Write("1.msg", bytes);
  Attach();
  Message m;
  ReadNumber(1, &m);
  m.SetSubject("changed");
  // The child is forked here, so it writes into this very directory.
  EXPECT_EXIT(
      {
        fs.KillAfter(150);
        base.RewriteMsg(&m);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(bytes, d.Read("1.msg"));
  // What the killed write left is no message: the base still has one.
  ASSERT_TRUE(base.Rewind());
  EXPECT_FALSE(base.Next());
}

}  // namespace
