// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/read_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/memory_file_system.h"

namespace {

// Bytes turns Get's pointer into a string, with "(none)" standing for null so a failed read
// compares as text.
std::string Bytes(const uint8_t* p, size_t n) {
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string("(none)");
}

// The rows show the window holding 16 bytes from where its last fill began. After a read at 0,
// bytes 4..15 are held. A range reaching byte 18 refills from 10, so 12..15 is then held, and a
// range starting before the window refills too. A range ending past the file's 100 bytes returns
// null, and one longer than the window is still served whole.
TEST(ReadWindowTest, ServesRangesAndRefillsAtTheirStart) {
  platform::MemoryFileSystem fs;
  std::string content;
  for (int i = 0; i < 100; ++i) content += static_cast<char>('A' + i % 26);
  fs.AddFile("/f", content);
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(0, fs.Open("/f", platform::OpenMode::kRead, &f));
  ReadWindow w(8, 16);
  const struct {
    uint64_t offset;
    size_t n;
    bool held;  // in the window before the call
  } rows[] = {
      {0, 4, false},  {4, 12, true},  {10, 8, false},  // past the window: read from 10
      {12, 4, true},  {2, 4, false},                   // behind it
      {90, 10, false}, {95, 6, false},                 // past the end of the file
      {40, 30, false},                                 // larger than a window
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.held, w.Has(r.offset, r.n)) << r.offset << "+" << r.n;
    const std::string want = r.offset + r.n <= content.size()
                                 ? content.substr(r.offset, r.n)
                                 : std::string("(none)");
    EXPECT_EQ(want, Bytes(w.Get(f.get(), r.offset, r.n), r.n)) << r.offset << "+" << r.n;
  }
}

// Get answers from held bytes without rereading the file, so a write through the same handle stays
// invisible until Drop empties the window and the next Get reads again.
TEST(ReadWindowTest, HoldsWhatItReadUntilDropped) {
  platform::MemoryFileSystem fs;
  fs.AddFile("/f", "old bytes");
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(0, fs.Open("/f", platform::OpenMode::kReadWrite, &f));
  ReadWindow w(4, 64);
  EXPECT_EQ("old", Bytes(w.Get(f.get(), 0, 3), 3));
  ASSERT_EQ(0, f->WriteAt(0, "new", 3));
  EXPECT_EQ("old", Bytes(w.Get(f.get(), 0, 3), 3));
  w.Drop();
  EXPECT_FALSE(w.Has(0, 3));
  EXPECT_EQ("new", Bytes(w.Get(f.get(), 0, 3), 3));
}

}  // namespace
