// Molvex: netmail tracker and router for FidoNet-technology networks.
// NodeLists: the set of configured nodelists, their compiled index file and
// the lookups on it. One value per run, filled while the configuration is
// read and made ready at start-up.
#ifndef MOLVEX_NODELIST_NODELISTS_H_
#define MOLVEX_NODELIST_NODELISTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/ftn_address.h"
#include "core/status.h"
#include "nodelist/index_file.h"
#include "nodelist/lookup.h"
#include "nodelist/node_tree.h"
#include "nodelist/node_value.h"
#include "nodelist/nodelist_compiler.h"
#include "platform/file_system.h"

// The lookup `Status` below hides the type of that name inside the class;
// ::Status is the outcome type.
class NodeLists {
 public:
  /// The lookup settings (`SoftCheckInNodelists`, `CheckPoints:`) and the
  /// files come from the configuration.
  explicit NodeLists(platform::FileSystem& fs) : fs_(&fs) {}

  /// `Nodelist:` name-or-wildcard [zone] (zone -3 when not given); a
  /// relative name lies in `nodelistPath` (ends in a separator, or empty).
  ::Status Add(const char* name, int zone, const std::string& nodelistPath);
  /// `IndexFile:` (the configuration checks the name is not empty).
  void SetIndexFile(const char* name);
  /// `MaxNodelistAge:` in days. A negative number cast to uint32_t is
  /// refused like 0.
  ::Status SetMaxAge(uint32_t days);
  /// `SoftCheckInNodelists` and `CheckPoints:`.
  void SetLookup(bool softCheck, int checkPoints);

  /// Compiles the index when a nodelist changed, then loads it. True when
  /// ready (also when no nodelist is configured); false after logging why.
  bool Prepare();

  /// How many `Nodelist:` statements were accepted (masks that ask the
  /// nodelist are refused while this is 0).
  int Count() const { return static_cast<int>(records_.size()); }
  /// The index file name ("molvex.ndl" unless `IndexFile:` named another).
  const std::string& IndexFileName() const { return indexFile_; }
  /// The configured nodelists' file names without directories, joined by
  /// ", " (template variable Nodelists).
  std::string NamesList() const;

  /// True when the index is missing, unreadable, of another version, or
  /// describes other nodelist files than those configured. Logs why.
  bool CompileNeed();
  /// Compiles every configured nodelist into the index file. False after
  /// logging why (a nodelist that cannot be read or has a bad line).
  bool Compile();
  /// The whole start-up step: nothing to do without nodelists; otherwise
  /// CompileNeed, Compile when needed, then read the index into memory. An
  /// index whose tree turns out damaged is rebuilt once. False after logging.
  bool Load();

  /// Is the address listed? The node's entry value (its kind tells Down,
  /// Hold, Hub, Pvt or ordinary), HOST_VALUE for node 0, NONODE when not
  /// listed. With checking off (a nodelist too old) HOST_VALUE for every
  /// address; with SoftCheckInNodelists HOST_VALUE for an unknown zone or
  /// net; points as CheckPoints: says. No nodelist configured: NONODE, or
  /// HOST_VALUE with SoftCheckInNodelists.
  uint32_t Find(const FtnAddress& address) const;
  /// The node's status for the masks "P", "H", "D", "U": compare
  /// KindOf(result) with PVT, HOLD, DOWN, HUB. 0 with checking off, NONODE
  /// when not listed (also when no nodelist is configured), HOST_VALUE for
  /// node 0.
  uint32_t Status(const FtnAddress& address) const;
  /// The "&" mask: `mask` is zone:net/node; true for that node, its listed
  /// points, and listed addresses in its hub run (a hub), among the host's
  /// own nodes (node 0 of a net) or in the region (node 0 of a region).
  bool Match(const FtnAddress& address, const FtnAddress& mask) const;

  /// Whether an old nodelist switched checking off for this run.
  bool CheckingOff() const { return lookup_.checkingOff; }

 private:
  enum class LoadResult { kOk, kCannotOpen, kDamaged };

  void AgeCheck(const nodelist::NodelistInfo& r, bool inCompile);
  bool CompileOne(nodelist::NodelistCompiler* compiler,
                  const nodelist::NodelistInfo& r, std::vector<char>* buffer);
  LoadResult LoadIndex(const char** why);
  bool NewestMatch(const std::string& dir, const std::string& pattern,
                   std::string* name);

  platform::FileSystem* fs_;
  std::vector<nodelist::NodelistInfo> records_;
  std::string indexFile_ = "molvex.ndl";
  nodelist::NodeTree zones_;
  int64_t maxNodelistAge_ = -1;  // seconds; -1 when not given
  nodelist::LookupSettings lookup_;
};

#endif  // MOLVEX_NODELIST_NODELISTS_H_
