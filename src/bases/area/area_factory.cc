// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/area_factory.h"

#include "bases/area/jam_area.h"
#include "bases/area/squish_area.h"

// Chooses the implementation by kind: Squish for kSquish, JAM for every other kind.
AreaStatus OpenMessageArea(platform::FileSystem& fs, AreaKind kind,
                           const std::string& path, const AreaOptions& options,
                           std::unique_ptr<MessageArea>* out) {
  if (kind == AreaKind::kSquish) return SquishArea::Open(fs, path, options, out);
  return JamArea::Open(fs, path, options, out);
}

AreaStatus ValidateMessageArea(platform::FileSystem& fs, AreaKind kind,
                               const std::string& path) {
  std::unique_ptr<MessageArea> area;
  AreaStatus s = OpenMessageArea(fs, kind, path, AreaOptions(), &area);
  // An area that fails to open is reported by its open status and never validated.
  if (!s.ok()) return s;
  s = area->Validate();
  // Closed whether or not validation passed; the validation status is what is returned.
  area->Close();
  return s;
}
