// Molvex: netmail tracker and router for FidoNet-technology networks.
// Opening a message area of either kind: the one place that knows both
// implementations of the area interface.
#ifndef MOLVEX_BASES_AREA_AREA_FACTORY_H_
#define MOLVEX_BASES_AREA_AREA_FACTORY_H_

#include <memory>
#include <string>

#include "bases/area/area_status.h"
#include "bases/area/message_area.h"
#include "platform/file_system.h"

/// Opens the area at `path` (the file names without extension).
AreaStatus OpenMessageArea(platform::FileSystem& fs, AreaKind kind,
                           const std::string& path, const AreaOptions& options,
                           std::unique_ptr<MessageArea>* out);
/// Opens the area, validates it and closes it again.
AreaStatus ValidateMessageArea(platform::FileSystem& fs, AreaKind kind,
                               const std::string& path);

#endif  // MOLVEX_BASES_AREA_AREA_FACTORY_H_
