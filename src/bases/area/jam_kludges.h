// Molvex: netmail tracker and router for FidoNet-technology networks.
// Between a message's classic control lines and text and what a JAM area
// keeps: kludges go into subfields of their own kind, the text keeps only
// the body, and reading puts the classic form back together.
#ifndef MOLVEX_BASES_AREA_JAM_KLUDGES_H_
#define MOLVEX_BASES_AREA_JAM_KLUDGES_H_

#include <string>
#include <string_view>
#include <vector>

#include "bases/area/area_header.h"
#include "bases/area/jam_format.h"

/// Moves the control lines (^A-separated) and every ^A or SEEN-BY line of
/// the text into subfields, appended to *subfields in the order met:
/// MSGID, REPLY, PID, FLAGS, TZUTC, Via (as TRACE), PATH and SEEN-BY get
/// their own kinds without their keyword, INTL/FMPT/TOPT are dropped (the
/// addresses carry them), any other line is kept whole as FTSKLUDGE. The
/// rest of the text goes to *body, its last line ended with CR.
void SplitForJam(std::string_view ctrl, std::string_view text,
                 std::vector<JamSubfield>* subfields, std::string* body);

/// The classic form of a stored message: *ctrl gets INTL, FMPT and TOPT
/// made from the addresses when `netmail`, then MSGID, REPLY, PID, FLAGS,
/// TZUTC and the other kludges, each after ^A; *text gets the body, then
/// the SEEN-BY, PATH and Via lines, each ended with CR. Via, TZUTC and
/// FLAGS are understood in both forms writers use (own kind, or a
/// FTSKLUDGE line with the keyword).
void JoinFromJam(const std::vector<JamSubfield>& subfields, bool netmail,
                 const AreaAddress& orig, const AreaAddress& dest,
                 std::string_view body, std::string* ctrl, std::string* text);

/// "zone:net/node", with ".point" when not 0.
std::string FormatJamAddress(const AreaAddress& a);
/// Reads "zone:net/node[.point][@domain]" (a missing zone reads as 0);
/// false unless net and node are there and every part fits 16 bits.
bool ParseJamAddress(std::string_view s, AreaAddress* a);

#endif  // MOLVEX_BASES_AREA_JAM_KLUDGES_H_
