// Molvex: netmail tracker and router for FidoNet-technology networks.
// The factory: the first character of a base name picks the kind.
#include "bases/msg_base.h"

#include "bases/msg_dir_base.h"

std::unique_ptr<MsgBase> MakeBase(const char* name, std::string* error) {
  switch (name ? name[0] : '\0') {
    case '$':
      *error = "Squish bases are not available yet.";
      return nullptr;
    case '@':
      *error = "JAM bases are not available yet.";
      return nullptr;
    case '#':
      *error = "PKT bases are not available yet.";
      return nullptr;
    default:
      return std::make_unique<MsgDirBase>();
  }
}
