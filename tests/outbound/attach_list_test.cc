// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/attach_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/message.h"
#include "platform/memory_file_system.h"
#include "support/log_capture.h"

namespace {

using Lines = std::vector<std::string>;

AttachList Parsed(const std::string& bytes) {
  AttachList list;
  ParseAttachList(bytes, &list);
  return list;
}

TEST(AttachListTest, ParsesLinesAsTheMailerWritesThem) {
  const std::string longName = "/in/" + std::string(5000, 'a');
  const struct {
    std::string bytes;
    Lines lines;
  } rows[] = {
      {"", {}},
      {"/in/a.zip\n^/in/b.zip\r\n#/in/c.pkt", {"/in/a.zip", "^/in/b.zip", "#/in/c.pkt"}},
      {"\n\r\n/in/a.zip\r\r\n\n", {"/in/a.zip"}},
      // Done lines are kept in memory, duplicates are not.
      {"~/in/a.zip\n/in/b.zip\n/in/b.zip\n", {"~/in/a.zip", "/in/b.zip"}},
      // Names differ by case here.
      {"/in/A.zip\n/in/a.zip\n", {"/in/A.zip", "/in/a.zip"}},
      // A long line stays one line.
      {longName + "\n/in/x\n", {longName, "/in/x"}},
  };
  // LF and CR LF both end a line, and blank lines and stray CRs leave no line. An exact duplicate
  // is dropped, while names differing only in case are both kept.
  for (const auto& r : rows) EXPECT_EQ(r.lines, Parsed(r.bytes).lines()) << r.bytes;
}

TEST(AttachListTest, WritesLinesThatAreNotDone) {
  AttachList list = Parsed("~/in/a.zip\n^/in/b.zip\n/in/c\n");
  // Removal marks the line done. AttachListText leaves out done lines, so the earlier done line
  // vanishes too.
  RemoveAttachFile(&list, "/in/c");
  EXPECT_EQ("^/in/b.zip\n", AttachListText(list));
  // The same line may come back after it was done.
  AddAttachLine(&list, "/in/c");
  // A done line does not count as a duplicate, so the same path is appended again as a live line.
  EXPECT_EQ("^/in/b.zip\n/in/c\n", AttachListText(list));
}

TEST(AttachListTest, RemovedFilesAreMarkedWhateverTheirMark) {
  AttachList list = Parsed("^/in/a.zip\n#/in/a.zip\n/in/a.zip\n/in/ab.zip\n~/in/a.zip\n");
  LogCapture capture(105);
  // The path is compared after any leading mark and must match in full, so /in/ab.zip stays. A
  // line already marked done keeps its single mark.
  RemoveAttachFile(&list, "/in/a.zip");
  EXPECT_EQ((Lines{"~^/in/a.zip", "~#/in/a.zip", "~/in/a.zip", "/in/ab.zip", "~/in/a.zip"}),
            list.lines());
  // One removal logs once, however many lines it marked.
  EXPECT_EQ("Delete /in/a.zip from ?lo\nDone\n", capture.Text());
}

TEST(AttachListTest, LoadAndSave) {
  platform::MemoryFileSystem fs;
  fs.AddDirectory("out");
  AttachList list;
  // A missing list is an empty one; saving an empty one writes nothing.
  ASSERT_TRUE(LoadAttachList(fs, "out/01c20001.flo", &list));
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(SaveAttachList(fs, "out/01c20001.flo", &list));
  EXPECT_FALSE(fs.Exists("out/01c20001.flo"));

  fs.AddFile("out/01c20001.flo", "~/in/old\r\n/in/a\n");
  ASSERT_TRUE(LoadAttachList(fs, "out/01c20001.flo", &list));
  AddAttachLine(&list, "^/in/b");
  ASSERT_TRUE(SaveAttachList(fs, "out/01c20001.flo", &list));
  // A successful save empties the list in memory.
  EXPECT_TRUE(list.empty());
  // The done line read from the file is not written back; the live lines keep their order.
  EXPECT_EQ("/in/a\n^/in/b\n", fs.Content("out/01c20001.flo"));
  EXPECT_EQ(Lines{"01c20001.flo"}, fs.Names("out"));  // no temporary file left

  // A list whose every line is done goes.
  ASSERT_TRUE(LoadAttachList(fs, "out/01c20001.flo", &list));
  RemoveAttachFile(&list, "/in/a");
  RemoveAttachFile(&list, "/in/b");
  // When every line is done, saving deletes the file instead of writing an empty one.
  ASSERT_TRUE(SaveAttachList(fs, "out/01c20001.flo", &list));
  EXPECT_FALSE(fs.Exists("out/01c20001.flo"));

  // An empty file is an empty list and stays as it is.
  fs.AddFile("out/poll.dlo", "");
  ASSERT_TRUE(LoadAttachList(fs, "out/poll.dlo", &list));
  // An empty list with nothing marked done leaves the existing empty file alone.
  ASSERT_TRUE(SaveAttachList(fs, "out/poll.dlo", &list));
  EXPECT_TRUE(fs.Exists("out/poll.dlo"));
}

TEST(AttachListTest, FailuresAreReported) {
  platform::MemoryFileSystem fs;
  // One byte over kMaxAttachListSize is enough to refuse a file.
  fs.AddFile("out/big.flo", std::string(kMaxAttachListSize + 1, 'a'));
  fs.AddDirectory("out/dir.flo");
  AttachList list;
  LogCapture capture;
  EXPECT_FALSE(LoadAttachList(fs, "out/big.flo", &list));
  EXPECT_FALSE(LoadAttachList(fs, "out/dir.flo", &list));
  AddAttachLine(&list, "/in/a");
  EXPECT_FALSE(SaveAttachList(fs, "nowhere/x.flo", &list));
  // Each failure logs the path and the errno from the file system, and the call returns false.
  EXPECT_EQ("Unable to read attach list 'out/big.flo', Errno: 27\n"
            "Unable to read attach list 'out/dir.flo', Errno: 21\n"
            "Unable to write attach list 'nowhere/x.flo', Errno: 2\n",
            capture.Text());
}

TEST(AttachListTest, ListOfAMailPacket) {
  const struct {
    const char* packet;
    const char* list;
  } rows[] = {
      {"out/01c20001.out", "out/01c20001.flo"}, {"out/01c20001.cut", "out/01c20001.clo"},
      {"out/01c20001.hut", "out/01c20001.hlo"}, {"out/01c20001.dut", "out/01c20001.dlo"},
      {"out/01C20001.OUT", "out/01C20001.FLO"}, {"out/2.450.1.0.CUT", "out/2.450.1.0.CLO"},
  };
  // The last two letters of the extension are replaced, keeping the first letter and the case of
  // the name.
  for (const auto& r : rows) EXPECT_EQ(r.list, AttachListPathOf(r.packet)) << r.packet;
}

TEST(AttachListTest, LinesNameAttachedFilesByAbsolutePaths) {
  platform::MemoryFileSystem fs;
  // Names from a remote sender are confined to the scope directory "in/" under the base "/node".
  AttachScope scope{&fs, "in/", false};
  const struct {
    const char* name;
    bool local;
    const char* path;
  } rows[] = {
      {"a.zip", false, "/node/in/a.zip"},
      {"../../etc/passwd", false, ""},
      {"/files/b.zip", true, "/files/b.zip"},
      {"sub/c.zip", true, "/node/sub/c.zip"},
      {"./d.zip", true, "/node/d.zip"},
      {"files\\e.zip", true, "/node/files/e.zip"},
      {"..", false, ""},
      // A control character could split the list into lines of a sender's
      // choosing.
      {"a.zip\nb.zip", false, ""},
      {"x\rb", true, ""},
  };
  for (const auto& r : rows)
    EXPECT_EQ(r.path, AttachLinePath(r.name, r.local, scope, "/node")) << r.name;
  EXPECT_EQ("/abs/x.pkt", AbsolutePath("/abs/x.pkt", "/node"));
  // Absolute paths pass through unchanged, and a trailing slash on the base is not doubled.
  EXPECT_EQ("/node/apkt/x.pkt", AbsolutePath("apkt\\x.pkt", "/node/"));
}

TEST(AttachListTest, AttachedFilesOfAMessage) {
  platform::MemoryFileSystem fs;
  // The subject says a.zip, but the file on disk is spelled A.ZIP. The line uses the spelling on
  // disk, while the missing b.zip is kept as written.
  fs.AddFile("in/A.ZIP", "x");  // written in capitals by the mailer
  AttachScope scope{&fs, "in/", false};
  Message m;
  m.Set(Message::kAtt);
  m.SetSubject("a.zip  b.zip ..");
  const struct {
    uint32_t flags;
    Lines lines;
  } rows[] = {
      {0, {"/node/in/A.ZIP", "/node/in/b.zip"}},
      {Message::kTFS, {"#/node/in/A.ZIP", "#/node/in/b.zip"}},
      {Message::kKFS | Message::kTFS, {"^/node/in/A.ZIP", "^/node/in/b.zip"}},
  };
  for (const auto& r : rows) {
    // Set adds flags to those already present, so both file flags are cleared before each row's
    // flags are applied.
    m.Set(Message::kKFS | Message::kTFS, false);
    m.Set(r.flags);
    AttachList list;
    LogCapture capture(5);
    AddAttachedFiles(&list, m, scope, "/node");
    AddAttachedFiles(&list, m, scope, "/node");  // nothing new the second time
    EXPECT_EQ(r.lines, list.lines());
    // The ".." in the subject is refused and logged on each of the two calls, although no line is
    // added for it.
    EXPECT_EQ("   Refused file name: '..'\n   Refused file name: '..'\n", capture.Text());
    // Removal marks every line of the message's files done, so nothing is left to write.
    RemoveAttachedFiles(&list, m, scope, "/node");
    EXPECT_EQ("", AttachListText(list));
  }
}

}  // namespace
