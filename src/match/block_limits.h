// Molvex: netmail tracker and router for FidoNet-technology networks.
// The values of `MaxAge:`, `MaxAttachSize:`, `LoopStr:` and `FileInbound:`
// in force for one scan block: its own where it sets them, else the
// global ones. Resolved once, when the configuration has been read.
#ifndef MOLVEX_MATCH_BLOCK_LIMITS_H_
#define MOLVEX_MATCH_BLOCK_LIMITS_H_

#include <cstdint>
#include <string>

struct BlockLimits {
  /// Days; 0 when neither the block nor the configuration sets one.
  uint32_t maxAge = 0;
  /// Bytes; 0 when not set.
  uint32_t maxAttachSize = 0;
  /// Empty when not set.
  std::string loopStr;
  /// Ends in a separator; empty when not set.
  std::string fileInbound;

  /// The block's own values where it has them, the global ones elsewhere.
  static BlockLimits Resolve(const BlockLimits& own, const BlockLimits& global) {
    BlockLimits r;
    r.maxAge = own.maxAge ? own.maxAge : global.maxAge;
    r.maxAttachSize = own.maxAttachSize ? own.maxAttachSize : global.maxAttachSize;
    r.loopStr = own.loopStr.empty() ? global.loopStr : own.loopStr;
    r.fileInbound = own.fileInbound.empty() ? global.fileInbound : own.fileInbound;
    return r;
  }
};

#endif  // MOLVEX_MATCH_BLOCK_LIMITS_H_
