// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/list.h"

std::pair<ListNodeBase*, int> Step(ListNodeBase* node, int count) {
  int taken = 0;
  while (node && count > 0) {
    node = node->next;
    ++taken;
    --count;
  }
  while (node && count < 0) {
    node = node->previous;
    --taken;
    ++count;
  }
  return {node, taken};
}
