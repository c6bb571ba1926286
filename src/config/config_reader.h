// Molvex: netmail tracker and router for FidoNet-technology networks.
// Reading the configuration file: loading it (and the files it includes),
// running the parser over it, and the one error report through which every
// configuration error is printed.
#ifndef MOLVEX_CONFIG_CONFIG_READER_H_
#define MOLVEX_CONFIG_CONFIG_READER_H_

#include <string>

/// The file being read (shown in error reports); set by `-c`, else
/// "molvex.cfg"; an `Include:` names its file while that file is read.
extern std::string ConfigFileName;

/// 0 when the whole file was accepted; nonzero after the reason was logged.
/// A fatal lexer error (strings of one line too long) is logged and ends
/// the program with status -1.
int ReadConfig(const char* name);

/// Prints the error report for the statement being read, at log level 100:
/// an empty line, "Error in 'FILE' Line: N", the line, a caret after the
/// last character read, and the message ("parse error" becomes the syntax
/// error text). Returns -1, so handlers can `return ConfigError(...)`.
int ConfigError(const std::string& message);

/// The `Include:` statement's handler, run once its line was read: the
/// file is read in place, with the parser's state carried across. 0, -1
/// after the error was reported, or kConfigFatal.
int IncludeFile(const char* name);

/// Reads `text` as the configuration file `name`, without ending the
/// program on a fatal lexer error: 0 accepted, 1 after an error report,
/// kConfigFatal after a fatal lexer error (logged). Tests and fuzzing.
int ParseConfigText(const char* name, const std::string& text);

/// How the reader gets a file: 0 with its text and an identity (two names
/// of the same file give the same identity), kConfigNotReadable, or
/// kConfigOpenFailed.
using ConfigLoader = int (*)(const char* name, std::string* text,
                             std::string* identity);
constexpr int kConfigNotReadable = 1;
constexpr int kConfigOpenFailed = 2;
/// Replaces the disk as the source of files (null restores it). Tests and
/// fuzzing.
void SetConfigLoaderForTesting(ConfigLoader loader);

/// Forgets everything a configuration read stores: settings, own
/// addresses, blocks, the parser's state. Tests and fuzzing.
void ResetConfigForTesting();

#endif  // MOLVEX_CONFIG_CONFIG_READER_H_
