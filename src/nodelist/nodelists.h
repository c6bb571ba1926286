// Molvex: netmail tracker and router for FidoNet-technology networks.
// The set of configured nodelists and their compiled index.
#ifndef MOLVEX_NODELIST_NODELISTS_H_
#define MOLVEX_NODELIST_NODELISTS_H_

namespace NodeLists {

/// Compiles the index when a nodelist changed, then loads it. True when
/// ready (also when no nodelist is configured); false after logging why.
bool Prepare();

}  // namespace NodeLists

#endif  // MOLVEX_NODELIST_NODELISTS_H_
