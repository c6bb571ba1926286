// Molvex: netmail tracker and router for FidoNet-technology networks.
// The statement parser: one statement per line, read with one token of
// look-ahead, each handed to its handler. The first error of any kind ends
// the read.
#ifndef MOLVEX_CONFIG_PARSER_H_
#define MOLVEX_CONFIG_PARSER_H_

class ConfigReader;
class Lexer;

/// Reads every statement of the lexer's text into the reader's run
/// configuration. 0 when all were accepted; 1 after the first error was
/// reported through the reader (a syntax error with the caret after the
/// offending token, or a handler's message); kConfigFatal after a fatal
/// lexer error. State that spans statements (the current block) lives in
/// the reader, so an included file continues the including one.
int ParseConfig(Lexer* lexer, ConfigReader* reader);

#endif  // MOLVEX_CONFIG_PARSER_H_
