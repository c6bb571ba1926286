// Molvex: netmail tracker and router for FidoNet-technology networks.
// The character table file of the `Recode` action: lines of two numbers,
// "from to", in decimal, 0x hexadecimal or leading-zero octal. Bytes that
// no line names keep their value.
#ifndef MOLVEX_CONFIG_RECODE_TABLE_H_
#define MOLVEX_CONFIG_RECODE_TABLE_H_

#include <string>
#include <string_view>

#include "message/message.h"
#include "platform/file_system.h"

/// Builds the table from the file's text; `fileName` only names the file
/// in messages. Empty on success, else the message for the configuration
/// error report ("NAME: Error in line N." for a first number above 255 or
/// a pair whose target byte would be 0,
/// "Char map table \"NAME\" is big" past 256 pairs).
std::string ParseRecodeTable(const char* fileName, std::string_view text,
                             RecodeTable* table);
/// Reads and parses the file; "Unable to open file" when it cannot be read.
std::string ReadRecodeTable(platform::FileSystem& fs, const char* fileName,
                            RecodeTable* table);

#endif  // MOLVEX_CONFIG_RECODE_TABLE_H_
