// Molvex: netmail tracker and router for FidoNet-technology networks.
// Text is 8-bit in the OEM code page (CP866). Upper-casing covers Latin and
// Cyrillic letters by our own table; it never depends on the host locale.
#ifndef MOLVEX_CORE_OEM_H_
#define MOLVEX_CORE_OEM_H_

/// Upper-cases one CP866 character.
unsigned char OemUpperChar(unsigned char c);
/// Upper-cases a terminated CP866 string in place; null is ignored.
void OemUpper(char* s);

#endif  // MOLVEX_CORE_OEM_H_
