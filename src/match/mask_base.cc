// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "match/mask_base.h"

const char* MaskBase::KindPrefix() const {
  switch (kind) {
    case kMaskPlus: return "+";
    case kMaskStar: return "*";
    case kMaskPlain: return "";
    default: return "--==(InternalError)==--";
  }
}
