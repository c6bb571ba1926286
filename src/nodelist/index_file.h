// Molvex: netmail tracker and router for FidoNet-technology networks.
// Layout of the nodelist index file, little-endian throughout:
//   0     4        signature FEDA3033
//   4     4        N, the number of nodelists
//   8     520 x N  one NodelistInfo per configured nodelist, in order
//   then  the Elems: the zone list as a block; a block is a count c, c
//         values, then the block of each value's children in turn.
#ifndef MOLVEX_NODELIST_INDEX_FILE_H_
#define MOLVEX_NODELIST_INDEX_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

class ByteReader;

namespace nodelist {

constexpr uint32_t kIndexSignature = 0xFEDA3033u;
constexpr size_t kIndexHeaderSize = 8;

/// What the index remembers of one configured nodelist, so that a later run
/// can tell whether the files changed:
///   0    512  NName: the resolved path, NUL-terminated, zero-padded
///   512  4    NTime: modification time, signed seconds since 1970
///   516  4    Zone: the default zone, 0 for none
struct NodelistInfo {
  static constexpr size_t kNameSize = 512;
  static constexpr size_t kEncodedSize = 520;

  std::string NName;
  /// Kept whole in memory; the file holds its low 32 bits.
  int64_t NTime = 0;
  int32_t Zone = 0;

  void EncodeTo(std::string* dst) const;
  /// False when fewer than kEncodedSize bytes are left.
  bool DecodeFrom(ByteReader* in);
};

/// Where the Elems start in an index of `count` nodelists.
constexpr size_t ElemsOffset(size_t count) {
  return kIndexHeaderSize + NodelistInfo::kEncodedSize * count;
}

}  // namespace nodelist

#endif  // MOLVEX_NODELIST_INDEX_FILE_H_
