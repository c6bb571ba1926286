// Molvex: netmail tracker and router for FidoNet-technology networks.
// Control information as Squish keeps it: kludge lines each introduced by
// ^A and not ended by CR. Reading one fixes up the header's addresses from
// the INTL, FMPT and TOPT lines, as message-base kits always have.
#ifndef MOLVEX_BASES_AREA_CONTROL_INFO_H_
#define MOLVEX_BASES_AREA_CONTROL_INFO_H_

#include <string>

#include "bases/area/area_header.h"

/// Takes the points from FMPT and TOPT and removes those lines; takes the
/// zones from INTL, and removes it, only when its net/node pairs match
/// those of both addresses (an INTL that disagrees is left alone, since
/// the header is the better witness).
void ConvertControlInfo(std::string* ctrl, AreaAddress* orig, AreaAddress* dest);

#endif  // MOLVEX_BASES_AREA_CONTROL_INFO_H_
