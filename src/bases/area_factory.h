// Molvex: netmail tracker and router for FidoNet-technology networks.
// Opening a Squish or JAM area by its kind: the one place that knows both
// implementations of the area interface, kept apart from the interface so
// that neither implementation includes a unit that includes it.
#ifndef MOLVEX_BASES_AREA_FACTORY_H_
#define MOLVEX_BASES_AREA_FACTORY_H_

#include <memory>
#include <string>

#include "bases/message_area.h"

/// Opens the area at `path` (the file names without extension).
AreaStatus OpenMessageArea(platform::FileSystem& fs, AreaKind kind,
                           const std::string& path, const AreaOptions& options,
                           std::unique_ptr<MessageArea>* out);
/// Opens the area, validates it and closes it again.
AreaStatus ValidateMessageArea(platform::FileSystem& fs, AreaKind kind,
                               const std::string& path);

#endif  // MOLVEX_BASES_AREA_FACTORY_H_
