// Molvex: netmail tracker and router for FidoNet-technology networks.
// Wildcard comparison of file names, nodelist names and the text fields of
// masks: "*", "?", "#" (digit), "$" (printable non-blank 7-bit), bracketed
// classes with "!" and ranges, "\" escape.
#ifndef MOLVEX_CORE_WILD_MATCH_H_
#define MOLVEX_CORE_WILD_MATCH_H_

/// Case matters. A pattern of exactly "*" matches every text.
bool WildMatch(const char* text, const char* pattern);
/// The text upper-cased (OemUpperChar) as it is compared with a pattern that
/// the caller has upper-cased already; allocates nothing.
bool WildMatchUpperText(const char* text, const char* upperPattern);
/// Both sides upper-cased (ASCII and the national letters of the OEM code
/// page) before comparing; no length limit.
bool WildMatchNoCase(const char* text, const char* pattern);

#endif  // MOLVEX_CORE_WILD_MATCH_H_
