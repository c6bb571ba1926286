// Molvex: netmail tracker and router for FidoNet-technology networks.
// Compiling nodelist and point-list text into the tree the index stores:
// the record parser, the tree with its hub runs and points under their
// Boss, and the writing of the tree as the index's Elems. Silent: errors
// come back as text for the caller to log.
#ifndef MOLVEX_NODELIST_NODELIST_COMPILER_H_
#define MOLVEX_NODELIST_NODELIST_COMPILER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nodelist {

/// What a line of a nodelist is, by its keyword (compared case-blind).
enum class RecordKind {
  kNode,  // empty keyword: a node, or a point in a point list
  kBoss,
  kDown,
  kHold,
  kHub,
  kHost,
  kPoint,
  kPvt,
  kRegion,
  kZone,
};

struct Record {
  RecordKind kind = RecordKind::kNode;
  /// The zone, region, net, node or point number (0-65535).
  uint32_t number = 0;
  /// Boss lines: the node, and whether its field was a plain zone:net/node.
  bool bossOk = false;
  uint32_t bossZone = 0, bossNet = 0, bossNode = 0;
};

/// How a line parsed.
enum class RecordParse {
  kOk,
  /// The first field is no keyword this compiler knows: private lists may
  /// carry their own, and readers are asked to pass over them.
  kUnknownKeyword,
  /// A known keyword with a number field that is not 0-65535.
  kBadField,
};

/// Parses one line (leading blanks removed; a carriage return or NUL ends
/// it).
RecordParse ParseRecord(const char* line, size_t len, Record* rec);

struct CompileError {
  int line = 0;
  std::string message;
  /// True for the one error reported on its own rather than as a rejected
  /// line (a net or region before any zone is known).
  bool plain = false;
};

class NodelistCompiler {
 public:
  NodelistCompiler();

  /// Starts the next file: point-list mode off, no Boss, line count 0, no
  /// skipped lines; with a default zone (1-65535) that zone is started as a
  /// Zone line would, with 0 there is no current zone until the file names
  /// one.
  void BeginFile(uint32_t defaultZone);
  /// Compiles the next piece of the file's text; pieces may split lines
  /// anywhere. Lines end at a line feed and are cut at a carriage return or
  /// NUL, and only their first kLineKept characters count; the text ends at
  /// the first 0x1A; a UTF-8 byte-order mark before the first line is
  /// passed over. Blank lines and lines starting with ";" are skipped, and
  /// so are lines whose keyword is unknown (see SkippedLines). Stops at the
  /// first rejected line with *error filled (line numbers count every line
  /// read).
  bool Feed(const char* data, size_t size, CompileError* error);
  /// Compiles a last line that had no line feed.
  bool Finish(CompileError* error);
  /// Feed and Finish over a whole text.
  bool CompileText(const char* data, size_t size, CompileError* error) {
    return Feed(data, size, error) && Finish(error);
  }
  /// One line (cut already); `message`/`plain` as in CompileError.
  bool CompileLine(const char* line, size_t len, std::string* message,
                   bool* plain);

  /// Longer lines are cut: well beyond the 157 characters nodelists use and
  /// the 1024 readers are asked to accept, and far beyond the fields read.
  static constexpr size_t kLineKept = 4096;
  /// How many skipped line numbers are kept for the log.
  static constexpr size_t kSkippedKept = 20;

  /// The numbers of the first kSkippedKept lines of the current file passed
  /// over for an unknown keyword, and how many there were in all.
  const std::vector<int>& SkippedLines() const { return skipped_; }
  int SkippedCount() const { return skippedCount_; }

  /// Appends the tree as the index's Elems, removed entries left out.
  void WriteElems(std::string* out) const;
  /// The same handed to `sink` in pieces of at most kElemsPiece bytes as
  /// they are made, so that the Elems are never whole in memory; false as
  /// soon as the sink answers false.
  bool WriteElems(const std::function<bool(const char*, size_t)>& sink) const;
  static constexpr size_t kElemsPiece = 64u << 10;
  /// Forgets the tree.
  void Clear();
  /// Makes room for the tree of about `bytes` of nodelist text. Room only:
  /// nothing is written into it, so what no line needs costs no memory.
  void Reserve(size_t bytes);

 private:
  // Zones and nets (regions too): zones hold nets, nets hold nodes.
  struct Entry {
    uint32_t value;
    int32_t next;
    int32_t first;  // first child (a net of a zone, a node of a net), -1 none
    int32_t last;   // last child, -1 none
  };
  // A node (hubs too), in its net's list, and in the chain of its hash
  // bucket, by which it is found from its net and number.
  struct Node {
    uint32_t value;  // NONODE once replaced: out of the chain, not written
    int32_t next;
    int32_t net;
    int32_t chain;
    int32_t runs;  // the newest run of its points, -1 none
  };
  // Points of one node that followed each other in a list: values
  // points_[start, start + count); runs link newest to oldest.
  struct Run {
    int32_t start;
    int32_t count;
    int32_t older;
  };
  // Open addressing from (parent entry, number) to an entry: zones under
  // the root, nets under their zone. A list holds few of either.
  class KeyMap {
   public:
    int32_t* Find(uint64_t key);
    /// The key's value; a new key gets `value` and sets *inserted.
    int32_t* FindOrInsert(uint64_t key, int32_t value, bool* inserted);
    void Clear();

   private:
    struct Slot {
      uint64_t key;
      int32_t value;
    };
    size_t Home(uint64_t key) const;
    void Grow();
    std::vector<Slot> slots_;
    size_t used_ = 0;
  };

  static uint64_t Key(int32_t parent, uint32_t number) {
    return (static_cast<uint64_t>(parent) << 16) | (number & 0xFFFFu);
  }
  int32_t AppendEntry(int32_t parent, uint32_t value);
  int32_t NewNode(uint32_t value);
  void AppendNode(int32_t e);
  size_t Bucket(int32_t net, uint32_t number) const;
  /// The live hub and the live other node of `number` in `net` (-1 none).
  void FindNode(int32_t net, uint32_t number, int32_t* hub, int32_t* plain) const;
  /// Takes a replaced node out of its chain.
  void Unchain(int32_t e);
  void GrowBuckets();
  void AddPoint(uint32_t number);
  void StartZone(uint32_t zone);
  void MakeNetCurrent(uint32_t kind, uint32_t net);
  void AddNode(uint32_t kind, uint32_t node);
  void SetBoss(uint32_t zone, uint32_t net, uint32_t node);
  bool Line(const char* s, size_t len, CompileError* error);

  std::vector<Entry> entries_;  // entries_[0] is the root: its children are zones
  KeyMap nets_;                 // zones (parent 0) and nets
  std::vector<Node> nodes_;
  std::vector<int32_t> buckets_;  // chain heads, -1 none; grown with the nodes
  size_t chained_ = 0;            // nodes in the chains
  std::vector<uint32_t> points_;
  std::vector<Run> runs_;

  int32_t zone_ = -1;         // current zone entry
  int32_t net_ = -1;          // current net or region entry
  int32_t insertAfter_ = -1;  // the node behind which a repeated hub's run goes on
  bool pointMode_ = false;
  int32_t boss_ = -1;         // the node whose points follow
  int32_t bossRun_ = -1;      // the run its points extend, -1 before the first

  int line_ = 0;        // lines read from the current file
  bool ended_ = false;  // the current file's 0x1A was seen
  bool started_ = false;  // the current file's first bytes were seen
  std::vector<int> skipped_;
  int skippedCount_ = 0;
  std::string carry_;   // the start of a line split between pieces
};

}  // namespace nodelist

#endif  // MOLVEX_NODELIST_NODELIST_COMPILER_H_
