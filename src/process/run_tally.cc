// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/run_tally.h"

#include <cstring>

// Each call raises scanned together with the fate's own counter, as CountBad does with bad, so
// scanned stays their sum.
void RunTally::Count(MessageFate fate) {
  ++scanned;
  switch (fate) {
    case MessageFate::kRouted: ++routed; break;
    case MessageFate::kMoved: ++moved; break;
    case MessageFate::kDeleted: ++deleted; break;
    case MessageFate::kKept: ++kept; break;
  }
}

// A name matches an entry by pointer or by equal text, and a new name is appended with count 1.
// Only the pointer is stored, so the name must outlive the tally.
void RunTally::CountAction(const char* name) {
  for (auto& [known, n] : actions) {
    if (known == name || strcmp(known, name) == 0) {
      ++n;
      return;
    }
  }
  actions.emplace_back(name, 1);
}

std::string RunTally::Summary() const {
  std::string s = "Scanned " + std::to_string(scanned) + ", routed " + std::to_string(routed) +
                  ", moved " + std::to_string(moved) + ", deleted " + std::to_string(deleted) +
                  ", kept " + std::to_string(kept) + ", bad " + std::to_string(bad);
  for (size_t i = 0; i < actions.size(); ++i) {
    s += i == 0 ? "; actions: " : ", ";
    s += actions[i].first;
    s += " " + std::to_string(actions[i].second);
  }
  return s;
}
