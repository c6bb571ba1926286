// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helper: Debian's jamnntpd (unpacked under build/peers, see
// support/peers.h) serving a JAM area as one newsgroup, asked over NNTP by
// a small bash client; every wait is bounded and the server stops by
// itself.
#ifndef MOLVEX_TESTS_SUPPORT_JAMNNTPD_H_
#define MOLVEX_TESTS_SUPPORT_JAMNNTPD_H_

#include <string>

#include "support/temp_dir.h"

/// Serves the area at `area` (a path without extension) as the group
/// TEST.AREA from the scratch directory, sends the NNTP commands (each
/// ended by CRLF, QUIT last) and answers what came back; the RunResult of
/// the client tells why when nothing did. Every configuration file is
/// named on jamnntpd's command line: the unpacked copy has none of its own.
std::string AskJamnntpd(const TempDir& d, const std::string& area, const std::string& commands,
                        RunResult* client);

/// The article of an NNTP transcript with the number after "220 "; empty
/// when there is none.
std::string NntpArticle(const std::string& transcript, int number);

/// jamnntpd's article k of an area holding n index records is record
/// 2(k-1): the JAM library inside it steps through the index by the
/// in-memory size of its record, 16 bytes on 64-bit hosts, so it sees
/// only every second record. The index record of its article k.
inline int JamnntpdRecordOf(int article) { return 2 * (article - 1); }

#endif  // MOLVEX_TESTS_SUPPORT_JAMNNTPD_H_
