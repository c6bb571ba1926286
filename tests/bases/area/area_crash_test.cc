// Molvex: netmail tracker and router for FidoNet-technology networks.
// A full disk at every byte of a change: the area must still open and
// validate, every message that was there before must read back unchanged,
// and the next change must work.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bases/area/area_factory.h"
#include "bases/area/jam_area.h"
#include "bases/area/message_area.h"
#include "platform/memory_file_system.h"
#include "support/area_samples.h"
#include "support/sector_fault_file_system.h"

namespace {

constexpr char kPath[] = "/m/area";

struct Scenario {
  const char* name;
  int setup_messages;
  uint32_t kill_first;  // a message killed while setting up, 0 = none
  std::function<AreaStatus(MessageArea*)> change;
  /// The unique id the change may take away or replace (0 = none).
  uint32_t touched;
  /// What the changed or added message holds, when it holds something.
  const char* new_tag;
};

// Control lines come back rebuilt from JAM's subfields; names and text as
// they went in.
std::string Content(const AreaMessage& m) {
  return m.header.from + "|" + m.header.subj + "|" + m.text;
}

/// Every readable message by unique id; false when one cannot be read.
bool Snapshot(MessageArea* a, std::map<uint32_t, std::string>* out, std::string* err) {
  out->clear();
  const uint32_t high = a->HighestNumber();
  for (uint32_t n = 1; n <= high; ++n) {
    AreaMessage m;
    AreaStatus s = a->Read(n, &m);
    if (!s.ok()) {
      *err = "message " + std::to_string(n) + ": " + s.ToString();
      return false;
    }
    (*out)[m.header.umsgid] = Content(m);
  }
  return true;
}

std::unique_ptr<MessageArea> Open(platform::FileSystem& fs, AreaKind kind, bool create) {
  std::unique_ptr<MessageArea> a;
  AreaOptions o;
  o.create = create;
  o.created = {2024, 1, 1, 0, 0, 0};
  AreaStatus s = OpenMessageArea(fs, kind, kPath, o, &a);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return a;
}

void SetUpArea(platform::FileSystem& fs, AreaKind kind, const Scenario& sc) {
  auto a = Open(fs, kind, true);
  for (int i = 0; i < sc.setup_messages; ++i)
    ASSERT_TRUE(a->Write(0, Tagged("m" + std::to_string(i), 60 + 20 * i)).ok());
  if (sc.kill_first) {
    ASSERT_TRUE(a->Locate(sc.kill_first).ok());
    ASSERT_TRUE(a->Kill(sc.kill_first).ok());
  }
}

/// Runs the change with the disk full after every possible byte count.
/// `torn_overwrites` lets every write stop at any byte (the in-memory file
/// system's own fault); otherwise a write inside one sector of existing
/// data is whole or nothing.
void FailEverywhere(AreaKind kind, const Scenario& sc, bool torn_overwrites) {
  size_t total = 0;
  {
    platform::MemoryFileSystem mem;
    mem.AddDirectory("/m");
    SectorFaultFileSystem fs(mem);
    SetUpArea(fs, kind, sc);
    auto a = Open(fs, kind, false);
    const size_t before = fs.written();
    ASSERT_TRUE(sc.change(a.get()).ok()) << sc.name;
    total = fs.written() - before;
  }
  ASSERT_GT(total, 0u);
  const std::string new_content = sc.new_tag ? Content(Tagged(sc.new_tag, 100)) : "";
  int failures = 0;
  for (size_t budget = 1; budget <= total + 1; ++budget) {
    SCOPED_TRACE(std::string(sc.name) + " failing after " + std::to_string(budget) + " of " +
                 std::to_string(total) + " bytes");
    platform::MemoryFileSystem mem;
    mem.AddDirectory("/m");
    SectorFaultFileSystem fs(mem);
    SetUpArea(fs, kind, sc);
    std::map<uint32_t, std::string> before, after;
    std::string err;
    {
      auto a = Open(fs, kind, false);
      ASSERT_TRUE(Snapshot(a.get(), &before, &err)) << err;
      if (torn_overwrites) {
        mem.FailWritesAfter(budget, ENOSPC);
      } else {
        fs.FailWritesAfter(budget, ENOSPC);
      }
      if (!sc.change(a.get()).ok()) ++failures;
      mem.FailWritesAfter(0, 0);
      fs.FailWritesAfter(0, 0);
    }
    for (int round = 0; round < 2; ++round) {
      auto a = Open(fs, kind, false);
      ASSERT_TRUE(a);
      AreaStatus v = a->Validate();
      ASSERT_TRUE(v.ok()) << v.ToString();
      ASSERT_TRUE(Snapshot(a.get(), &after, &err)) << err;
      for (const auto& [id, content] : before) {
        auto it = after.find(id);
        if (id == sc.touched) {
          if (it != after.end() && it->second != content) {
            EXPECT_EQ(new_content, it->second);
          }
          continue;
        }
        ASSERT_NE(after.end(), it) << "lost message " << id;
        EXPECT_EQ(content, it->second) << id;
      }
      for (const auto& [id, content] : after) {
        if (!before.count(id) && !(round == 1 && content == Content(Tagged("next")))) {
          EXPECT_EQ(new_content, content) << "unexpected message " << id;
        }
      }
      if (round == 0) {
        ASSERT_TRUE(a->Write(0, Tagged("next")).ok());
        // A change cut short may leave JAM's count of active messages off;
        // the next one puts it right.
        if (kind == AreaKind::kJam) {
          EXPECT_EQ(a->HighestNumber(),
                    static_cast<JamArea*>(a.get())->header_info().ActiveMsgs);
        }
      }
    }
  }
  EXPECT_GT(failures, 0) << sc.name;
}

AreaStatus AddOne(MessageArea* a) { return a->Write(0, Tagged("new", 100)); }
AreaStatus Replace(MessageArea* a, uint32_t n) {
  AreaStatus s = a->Locate(n);
  return s.ok() ? a->Write(n, Tagged("new", 100)) : s;
}
AreaStatus Kill(MessageArea* a, uint32_t n) {
  AreaStatus s = a->Locate(n);
  return s.ok() ? a->Kill(n) : s;
}

TEST(AreaCrashTest, SquishChangesSurviveAFullDiskAnywhere) {
  const Scenario scenarios[] = {
      {"add at the end", 3, 0, AddOne, 0, "new"},
      {"add into a free frame", 4, 2, AddOne, 0, "new"},
      {"add into the only message slot", 0, 0, AddOne, 0, "new"},
      {"replace the middle", 3, 0, [](MessageArea* a) { return Replace(a, 2); }, 2, "new"},
      {"replace the first into a free frame", 4, 4,
       [](MessageArea* a) { return Replace(a, 1); }, 1, "new"},
      {"replace the last", 3, 0, [](MessageArea* a) { return Replace(a, 3); }, 3, "new"},
      {"delete the middle", 4, 0, [](MessageArea* a) { return Kill(a, 2); }, 2, nullptr},
      {"delete the first", 3, 0, [](MessageArea* a) { return Kill(a, 1); }, 1, nullptr},
      {"delete the last", 3, 1, [](MessageArea* a) { return Kill(a, 2); }, 3, nullptr},
  };
  for (const Scenario& sc : scenarios) FailEverywhere(AreaKind::kSquish, sc, false);
}

TEST(AreaCrashTest, JamChangesSurviveAFullDiskAnywhere) {
  const Scenario scenarios[] = {
      {"add", 3, 0, AddOne, 0, "new"},
      {"add to an empty area", 0, 0, AddOne, 0, "new"},
      {"replace", 3, 0, [](MessageArea* a) { return Replace(a, 2); }, 2, "new"},
      {"delete", 3, 0, [](MessageArea* a) { return Kill(a, 2); }, 2, nullptr},
      {"delete after a delete", 4, 1, [](MessageArea* a) { return Kill(a, 3); }, 4, nullptr},
  };
  for (const Scenario& sc : scenarios) FailEverywhere(AreaKind::kJam, sc, false);
}

// A JAM add needs no overwrite to be whole: even writes torn at any byte
// leave the earlier messages alone.
TEST(AreaCrashTest, JamAddSurvivesTornWrites) {
  const Scenario scenarios[] = {
      {"add", 3, 0, AddOne, 0, "new"},
      {"add to an empty area", 0, 0, AddOne, 0, "new"},
  };
  for (const Scenario& sc : scenarios) FailEverywhere(AreaKind::kJam, sc, true);
}

}  // namespace
