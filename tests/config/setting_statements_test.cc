// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/setting_statements.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "support/host_files.h"
#include "process/scan_dir.h"
#include "process/semaphore.h"
#include "support/config_fixture.h"
#include "support/temp_dir.h"

namespace {

using SettingsTest = ConfigFixture;

// Reads `text`; a refusal must come from its last line, reported with the
// caret at the end of that line.
void ExpectRefused(const std::string& text, const std::string& message) {
  // Each call starts with a reset log and a capture, so only this text's report is compared.
  ResetLog();
  // A local configuration keeps each call independent of the fixture's state and of other calls.
  RunConfig config(platform::HostFileSystem());
  LogCapture capture;
  EXPECT_EQ(1, ReadInto(config, text)) << text;
  // Finds the start of the last line. The search begins before the final newline, so for "A\nB\n"
  // it finds index 1 and the line is "B". text must end with a newline and hold at least two
  // characters.
  size_t start = text.rfind('\n', text.size() - 2);
  start = start == std::string::npos ? 0 : start + 1;
  std::string line = text.substr(start, text.size() - 1 - start);
  int line_no = 1;
  // Counts every newline except the final one to get the line number, 2 for "A\nB\n". The caret
  // column is the line's length, which is its last character.
  for (size_t i = 0; i + 1 < text.size(); ++i) line_no += text[i] == '\n';
  EXPECT_EQ(ConfigReport("test.cfg", line_no, line, static_cast<int>(line.size()),
                         message),
            capture.Text())
      << text;
}

void ExpectAccepted(const std::string& text) {
  ResetLog();
  RunConfig config(platform::HostFileSystem());
  LogCapture capture;
  // Accepted means a zero result and nothing logged at all.
  EXPECT_EQ(0, ReadInto(config, text)) << text;
  EXPECT_EQ("", capture.Text()) << text;
}

// A row with a message must be refused on its last line with the caret at its end, and a row with
// null must read cleanly. MaxAge is checked at both ends of 1..65535, and LogLevel at 65535 and
// 65536. CheckPoints and KillRoutedMessage may be repeated, but FileBoxType is refused a second
// time even with another value, and UseFileBoxes is refused before FileBoxDir.
TEST_F(SettingsTest, ChecksAndMessages) {
  // s70 and s71 sit on either side of the 70-character limit for Origin and Tearline.
  const std::string s70(70, 'x'), s71(71, 'x');
  const struct {
    std::string text;
    const char* message;  // null: accepted
  } rows[] = {
      {"LogLevel: 3\nLogLevel: 3\n", "LogLevel already set."},
      {"LogLevel: 65536\n", "Parameter must be a number between 0 and 65535."},
      {"LogLevel: 65535\n", nullptr},
      {"LogFile: \"\"\n", "Missed parameter: Log file name."},
      {"TimeStampFile: \"\"\n", "Missed parameter: Timestamp file name."},
      {"MaxAge: 0\n", "Parameter must be a number between 1 and 65535."},
      {"MaxAge: 65536\n", "Parameter must be a number between 1 and 65535."},
      {"MaxAge: 1\n", nullptr},
      {"MaxAge: 65535\n", nullptr},
      {"MaxAge: 3\nMaxAge: 4\n", "Global MaxAge already defined."},
      {"MaxAttachSize: 0\n", "Parameter must be a number great than 0."},
      {"MaxAttachSize: 1\nMaxAttachSize: 2\n", "Global MaxAttachSize already defined."},
      {"LoopStr: \"\"\n", "Missed parameter: Loop string."},
      {"LoopStr: \"a\"\nLoopStr: \"b\"\n", "Loop string already defined."},
      {"FileInbound: \"\"\n", "Missed parameter: Inbound directory name."},
      {"FileInbound: \"/nonexistent-molvex-dir\"\n", "Unable to open file inbound directory."},
      {"Origin: \"" + s70 + "\"\n", nullptr},
      {"Origin: \"" + s71 + "\"\n",
       "Origin string too long. Max Origin length is a 70 characters."},
      {"Origin: \"%41%" + s70.substr(1) + "\"\n", nullptr},  // counted expanded
      {"Origin: \"\"\n", "Missed parameter: Origin string."},
      {"Origin: \"a\"\nOrigin: \"b\"\n", "Origin already defined."},
      {"Tearline: \"" + s70 + "\"\n", nullptr},
      {"Tearline: \"" + s71 + "\"\n",
       "Tearline string too long. Max Tearline length is a 70 characters."},
      {"Tearline: \"a\"\nTearline: \"b\"\n", "Tearline already defined."},
      // The empty test comes first for the sysop name.
      {"SysopName: \"a\"\nSysopName: \"\"\n", "Missed parameter: Sysop name."},
      {"SysopName: \"a\"\nSysopName: \"b\"\n", "Sysop name already defined."},
      {"TrafficLogTemplate: \"\"\n",
       "Missed parameter: File name of Template for traffic Log."},
      {"TrafficLogTemplate: \"a\"\nTrafficLogTemplate: \"a\"\n",
       "Template for Traffic log already defined."},
      {"Semaphore: 5 \"\"\n", "Missed parameter: Semaphore file name."},
      {"Semaphore: 5 \"a\"\nSemaphore: 5 \"b\"\n", "Semaphore is already set"},
      {"CreateMissingBase\nCreateMissingBase\n", "CreateMissingBase already set."},
      {"ForceINTL\nForceINTL\n", "ForceINTL already set."},
      {"AgeFromVia\nAgeFromVia\n", "AgeFromVia already set."},
      {"SetViaAlways\nSetViaAlways\n", "SetViaAlways already set."},
      {"IgnoreBSY\nIgnoreBSY\n", "IgnoreBSY already set."},
      {"UseOwnZone\nUseOwnZone\n", "UseOwnZone already set."},
      {"UseASO\nUseASO\n", "UseASO already set."},
      {"SoftCheckInNodelists\nSoftCheckInNodelists\n", "SoftCheckInNodelists already set."},
      {"SkipHiddenFiles\nSkipHiddenFiles\n", "SkipHiddenFiles already set."},
      {"UseNewVia\nUseNewVia\n", "NewVIA mode already set."},
      {"NoLogIgnore\nNoLogIgnore\n", "NoLogIgnore already set."},
      {"UseFileBoxes\n", "You must define FileBoxDir before UseFileBoxes."},
      {"UTC: -13\n", "UTC offset must be a number between -12 and +12."},
      {"UTC: 13\n", "UTC offset must be a number between -12 and +12."},
      {"UTC: 0\nUTC: 0\n", "UTC offset already defined."},
      {"APktDir: \"\"\n", "Missed parameter: directory name."},
      {"APktDir: \"/nonexistent-molvex-dir\"\n", "Directory not exists."},
      {"NodelistPath: \"\"\n", "Missed parameter: Nodelists path."},
      {"NodelistPath: \"/nonexistent-molvex-dir\"\n", "Directory not found."},
      {"IndexFile: \"\"\n", "Missed parameter: Index file name."},
      {"Outbound: \"\"\n", "Missed parameter: Outbound directory name."},
      {"Outbound: \"a\"\nOutbound: \"b\"\n", "Outbound directory already defined."},
      {"CheckPoints: Soft\nCheckPoints: Hard\n", nullptr},
      {"TrafficLog: \"\"\n", "Missed parameter: Traffic log file name."},
      {"TrafficLog: \"a\"\nTrafficLog: \"b\"\n", "Traffic log already defined."},
      {"FileBoxDir: \"\"\n", "Missed parameter: FileBox path."},
      {"FileBoxDir: \"/nonexistent-molvex-dir\"\n", "Directory not found."},
      {"FileBoxType: Tmshort\nFileBoxType: Tmshort\n", "FileBoxType: already defined."},
      {"FileBoxType: Long\nFileBoxType: Tmlong\n", "FileBoxType: already defined."},
      {"AddToNullPkt\nAddToNullPkt\n", "AddToNullPkt is already set."},
      {"KillRoutedMessage: Never\nKillRoutedMessage: Flag\n", nullptr},
      {"FileBoxDir: \"/\"\nUseFileBoxes\nUseFileBoxes\n", "UseFileBoxes already set."},
  };
  for (const auto& r : rows) {
    if (r.message)
      ExpectRefused(r.text, r.message);
    else
      ExpectAccepted(r.text);
  }
}

// All statements are read together into the fixture's configuration, and each stored value is then
// checked.
TEST_F(SettingsTest, ValuesStored) {
  ASSERT_EQ(0, Read("CreateMissingBase\nForceINTL\nAgeFromVia\nSetViaAlways\n"
                    "IgnoreBSY\nUseOwnZone\nUseASO\nSoftCheckInNodelists\n"
                    "SkipHiddenFiles\nUseNewVia\nNoLogIgnore\n"
                    "Semaphore: 30 \"molvex.sem\"\nCheckPoints: Hard\n"
                    "MaxAttachSize: 99999999999\nMaxAge: 14\nLoopStr: \"loop\"\n"
                    "Origin: \"o\"\nTearline: \"t\"\nSysopName: \"s\"\n"
                    "TrafficLogTemplate: \"tpl\"\nOutbound: \"C:\\OUT\"\n"))
      << Shown();
  const Settings& s = settings();
  // Each bare flag statement sets its field to 1.
  for (int flag : {s.createMissingBase, s.ForceINTL, s.ageFromVia, s.setViaAlways,
                   s.ignoreBsy, s.UseOwnZone, s.useAso, s.softCheckInNodelists,
                   s.skipHiddenFiles, s.useNewVia})
    EXPECT_EQ(1, flag);
  // NoLogIgnore stores 0 in logIgnore, the reverse of the other flags.
  EXPECT_EQ(0, s.logIgnore);
  EXPECT_EQ("molvex.sem", s.semaphoreFile);
  // The number before the Semaphore name is kept as the timeout.
  EXPECT_EQ(30u, s.semaphoreTimeout);
  EXPECT_EQ(1, s.checkPoints);
  // A MaxAttachSize above 2147483647 is stored as 2147483647 rather than refused.
  EXPECT_EQ(2147483647u, config().globalLimits.maxAttachSize);
  EXPECT_EQ(14u, config().globalLimits.maxAge);
  EXPECT_EQ("loop", config().globalLimits.loopStr);
  EXPECT_EQ("o", s.origin);
  EXPECT_EQ("t", s.tearline);
  EXPECT_EQ("s", s.sysopName);
  EXPECT_EQ("tpl", s.trafficLogTemplate);
  // A '/' is appended even to a name written with backslashes, and the backslash itself is kept.
  EXPECT_EQ("C:\\OUT/", s.outbound);
}

TEST_F(SettingsTest, OutboundValuesStored) {
  TempDir d;
  // FileBoxDir and APktDir must exist, so their directories are created. The outbound "out" is
  // never created and is still accepted.
  ASSERT_EQ(0, platform::MakeDirectory(d.File("boxes").c_str()));
  ASSERT_EQ(0, platform::MakeDirectory(d.File("apkt").c_str()));
  // What no statement sets.
  EXPECT_EQ(0, settings().addToNullPkt);
  EXPECT_EQ(1, static_cast<int>(settings().killRoutedMessage));
  EXPECT_EQ(0, static_cast<int>(settings().fileBoxType));
  ASSERT_EQ(0, Read("Outbound: \"" + d.File("out") + "/\"\n"
                    "APktDir: \"" + d.File("apkt") + "/\"\n"
                    "FileBoxDir: \"" + d.File("boxes") + "\"\nUseFileBoxes\n"
                    "FileBoxType: Tmshort\nAddToNullPkt\nKillRoutedMessage: Flag\n"
                    "TrafficLog: \"traffic.log\"\nTrafficLogTemplate: \"t.tpl\"\n"
                    "UseASO\nIgnoreBSY\n"))
      << Shown();
  const Settings& s = settings();
  EXPECT_EQ(d.File("boxes") + "/", s.fileBoxDir);
  // Tmshort is stored as 2, and KillRoutedMessage Flag is stored as 2 as well.
  EXPECT_EQ(2, static_cast<int>(s.fileBoxType));
  EXPECT_EQ(1, s.addToNullPkt);
  EXPECT_EQ(2, static_cast<int>(s.killRoutedMessage));
  EXPECT_EQ("traffic.log", s.trafficLog);
  // What the outbound is handed.
  const OutboundOptions& o = config().outboundOptions;
  // A name that already ends in '/' gets no second one.
  EXPECT_EQ(d.File("out") + "/", o.outbound);
  // The options get the APKT directory without its trailing '/', unlike the settings value checked
  // in APktDirAndOutboundMustDiffer.
  EXPECT_EQ(d.File("apkt"), o.apktDir);
  EXPECT_EQ(d.File("boxes") + "/", o.fileBoxDir);
  EXPECT_EQ(FileBoxStyle::kTmshort, o.fileBoxType);
  EXPECT_EQ(KillRouted::kFlag, o.killRoutedMessage);
  EXPECT_TRUE(o.useFileBoxes && o.addToNullPkt && o.useAso && o.ignoreBsy);
  EXPECT_EQ("traffic.log", o.trafficLog);
  EXPECT_EQ("t.tpl", o.trafficLogTemplate);
  EXPECT_EQ(platform::CurrentDirectory(), o.workDir);
  // The options hold the addresses of the configuration's own address list and password list, not
  // copies of them.
  EXPECT_EQ(&config().own, o.own);
  EXPECT_EQ(&config().passwords, o.passwords);
  // The run context points at the configuration's outbound object itself.
  EXPECT_EQ(&config().outbound, config().Context().outbound);
}

// A MaxAge given before any ScanDir is global. After @BeforeRoute the same statements go to the
// block's own limits and leave the global ones at their defaults, 0 or empty.
TEST_F(SettingsTest, PerBlockValuesWinOverGlobalOnes) {
  TempDir d;
  const std::string in = "FileInbound: \"" + d.path() + "\"\n";
  ASSERT_EQ(0, Read("MaxAge: 3\n"
                    "ScanDir: @BeforeRoute\n"
                    "MaxAge: 4\nMaxAttachSize: 10\nLoopStr: \"l\"\n" + in))
      << Shown();
  ScanDir* b = CurrentBlock();
  ASSERT_NE(nullptr, b);
  const BlockLimits& global = config().globalLimits;
  EXPECT_EQ(3u, global.maxAge);
  EXPECT_EQ(4u, b->own.maxAge);
  EXPECT_EQ(10u, b->own.maxAttachSize);
  EXPECT_EQ(0u, global.maxAttachSize);
  EXPECT_EQ("l", b->own.loopStr);
  EXPECT_EQ("", global.loopStr);
  // The block's inbound path gets a trailing '/'.
  EXPECT_EQ(d.path() + "/", b->own.fileInbound);
  EXPECT_EQ("", global.fileInbound);

  // Once a block is open, a second value is a repeat for that block, and
  // a new block starts afresh.
  const std::string block = "ScanDir: @AfterRoute\n";
  ExpectRefused(block + "MaxAge: 4\nMaxAge: 5\n", "MaxAge for this ScanDir already defined.");
  ExpectRefused(block + "MaxAttachSize: 4\nMaxAttachSize: 5\n",
                "MaxAttachSize for this ScanDir already defined.");
  ExpectRefused(block + "LoopStr: \"a\"\nLoopStr: \"b\"\n",
                "Loop string for this ScanDir already defined.");
  ExpectRefused(block + in + in, "File inbound directory for this scandir aready defined.");
  // A second block takes its own MaxAge, so the repeat check is per block.
  ExpectAccepted(block + "MaxAge: 4\n" + block + "MaxAge: 5\n");
  // The 1..65535 range applies inside a block too.
  ExpectRefused(block + "MaxAge: 0\n", "Parameter must be a number between 1 and 65535.");
}

// Only OUT is created, yet the outbound is named out and the pair is still refused, so names that
// differ only in letter case count as the same place.
TEST_F(SettingsTest, APktDirAndOutboundMustDiffer) {
  TempDir d;
  ASSERT_EQ(0, platform::MakeDirectory(d.File("OUT").c_str()));
  const std::string apkt = "APktDir: \"" + d.File("OUT") + "/\"\n";
  const std::string outbound = "Outbound: \"" + d.File("out") + "\"\n";
  const char* kDiffer = "APKT directory and Outbound directory should be in different place.";
  ExpectRefused(outbound + apkt, kDiffer);
  // Either order: the same directory must not serve both.
  ExpectRefused(apkt + outbound, kDiffer);
  // A differently named outbound is accepted, and both paths are stored with a trailing '/'.
  ASSERT_EQ(0, Read("Outbound: \"" + d.File("out2") + "\"\n" + apkt)) << Shown();
  EXPECT_EQ(d.File("OUT") + "/", settings().apktDir);
  EXPECT_EQ(d.File("out2") + "/", settings().outbound);
}

// NodelistPath may be repeated, and the value ends with exactly one '/' whether or not one was
// written.
TEST_F(SettingsTest, NodelistPathGetsASeparatorAndMayBeReplaced) {
  TempDir d;
  ASSERT_EQ(0, Read("NodelistPath: \"" + d.path() + "/\"\nNodelistPath: \"" + d.path() + "\"\n"))
      << Shown();
  EXPECT_EQ(d.path() + "/", settings().nodelistPath);
}

// When LogLevel 0 is read before LogFile, a.log gets no start line. When LogFile comes first, the
// start line reaches b.log before the level is lowered.
TEST_F(SettingsTest, LogFileWritesTheStartLineUnlessLevelZero) {
  TempDir d;
  const std::string a = d.File("a.log"), b = d.File("b.log");
  ASSERT_EQ(0, Read("LogLevel: 0\nLogFile: \"" + a + "\"\n"));
  Fresh();
  ASSERT_EQ(0, Read("LogFile: \"" + b + "\"\nLogLevel: 0\n"));
  Fresh();
  EXPECT_EQ("", d.Read("a.log"));
  EXPECT_NE(std::string::npos, d.Read("b.log").find(" --- Molvex 3.1.1-qz7/W32 started.\n"));
  // A second LogFile is refused even at level 0.
  ExpectRefused("LogLevel: 0\nLogFile: \"" + a + "\"\nLogFile: \"" + b + "\"\n",
                "Log file already defined.");
}

TEST_F(SettingsTest, TimeStampFile) {
  TempDir d;
  const std::string stamp = d.File("stamp");
  // A missing file is created; its new time is the last run.
  ASSERT_EQ(0, Read("TimeStampFile: \"" + stamp + "\"\n")) << Shown();
  EXPECT_TRUE(d.Exists("stamp"));
  EXPECT_EQ(stamp, settings().timeStampFile);
  EXPECT_GT(config().lastRunTime, 0);

  Fresh();
  // For an existing file, lastRunTime is taken from the file rather than from the time of the
  // read, here the second of the two values set.
  ASSERT_EQ(0, platform::SetFileTimes(stamp.c_str(), 1000, 123456789));
  ASSERT_EQ(0, Read("TimeStampFile: \"" + stamp + "\"\n"));
  EXPECT_EQ(123456789, config().lastRunTime);

  ExpectRefused("TimeStampFile: \"" + stamp + "\"\nTimeStampFile: \"" + stamp + "\"\n",
                "Timestamp file already defined.");
  // A file inside directories that do not exist cannot be created, so the statement is refused.
  ExpectRefused("TimeStampFile: \"" + d.File("no/such/dir") + "\"\n",
                "Unable to create Timestamp file");
}

// An empty password is refused. Two of the three entries name the same address and are both
// accepted. 2:5020/1 gets the upper-cased first entry, 2:5020/7 is covered only by the wildcard
// entry, and 2:5021/1 gets nullptr.
TEST_F(SettingsTest, PasswordsPerLink) {
  ExpectRefused("Password: \"\" 2:5020/1\n", "Missed parameter: Password.");
  ASSERT_EQ(0, Read("Password: \"secret\" 2:5020/1\n"
                    "Password: \"\xa0\xa1\" 2:5020/*\n"
                    "Password: \"other\" 2:5020/1\n"))
      << Shown();
  const PasswordList& pw = config().passwords;
  // Kept upper-cased (Cyrillic too); the first entry that fits decides.
  ASSERT_NE(nullptr, pw.FindPassword(FtnAddress::FromText("2:5020/1")));
  EXPECT_EQ("SECRET", *pw.FindPassword(FtnAddress::FromText("2:5020/1")));
  EXPECT_EQ("\x80\x81", *pw.FindPassword(FtnAddress::FromText("2:5020/7")));
  EXPECT_EQ(nullptr, pw.FindPassword(FtnAddress::FromText("2:5021/1")));
}

// The report of a refused `Password:` statement echoes its line with the
// password's characters hidden, wherever the error lies.
TEST_F(SettingsTest, RefusedPasswordIsNeverShown) {
  // Each row gives the text, the echoed line expected, the caret column and the message. Hidden
  // characters are replaced one for one, so columns stay those of the raw line: in the first row
  // 2:5020/x ends at column 29. An unclosed quote hides the rest of the line, 15 stars for the 15
  // characters after it.
  const struct {
    const char* text;
    const char* shown;
    int column;
    const char* message;
  } rows[] = {
      {"Password: \"12345678\" 2:5020/x\n", "Password: \"********\" 2:5020/x", 29,
       ConfigFixture::kSyntax},
      // The password is checked before the address is read.
      {"Password: \"123456789\" 2:5020/1\n", "Password: \"*********\" 2:5020/1", 21,
       "Password too long. Max password length is a 8 characters."},
      {"Password: \"s3cret 2:5020/1\n", "Password: \"***************", 26,
       ConfigFixture::kSyntax},
      {"Password: \"s3cret\" 2:5020/1 x\n", "Password: \"******\" 2:5020/1 x", 29,
       ConfigFixture::kSyntax},
      {"Address: 2:5020/1\nPassword: \"s3cret\" \"s3cret\"\n",
       "Password: \"******\" \"s3cret\"", 27, ConfigFixture::kSyntax},
      // Without quotes every word but an address at the end is hidden.
      {"Password: Zq7PwX9k 2:5020/100\n", "Password: ******** 2:5020/100", 11,
       ConfigFixture::kSyntax},
      {"Password: 7PwX9k 2:5020/*\n", "Password: ****** 2:5020/*", 12,
       ConfigFixture::kSyntax},
      {"Password: Zq7PwX9k\n", "Password: ********", 11, ConfigFixture::kSyntax},
      {"Password: 2:5020/100 Zq7PwX9k\n", "Password: ********** ********", 12,
       ConfigFixture::kSyntax},
      {"Password: Zq7 PwX9k 2:5020/1\n", "Password: *** ***** 2:5020/1", 11,
       ConfigFixture::kSyntax},
      // Without a blank after it the keyword is none, but the line is one.
      {" password:Zq7PwX9k  2:5020/1@fidonet \n", " password:********  2:5020/1@fidonet ",
       2, ConfigFixture::kSyntax},
  };
  for (const auto& r : rows) {
    ResetLog();
    RunConfig fresh(platform::HostFileSystem());
    LogCapture capture;
    EXPECT_EQ(1, ReadInto(fresh, r.text)) << r.text;
    // The row starting with Address has the password on its second line.
    const int line = std::string(r.text).find("Address") == 0 ? 2 : 1;
    EXPECT_EQ(ConfigReport("test.cfg", line, r.shown, r.column, r.message), capture.Text())
        << r.text;
  }
}

}  // namespace
