// Molvex: netmail tracker and router for FidoNet-technology networks.
// The statement parser: one statement per line, read with one token of
// look-ahead, each handed to its handler. The first error of any kind ends
// the read.
#ifndef MOLVEX_CONFIG_PARSER_H_
#define MOLVEX_CONFIG_PARSER_H_

class Lexer;

/// The lexer returned TOK_FATAL: the read ends without an error report.
constexpr int kConfigFatal = 3;

/// Reads every statement of the lexer's text. 0 when all were accepted; 1
/// after the first error was reported through ConfigError (a syntax error
/// with the caret after the offending token, or a handler's message);
/// kConfigFatal after a fatal lexer error. State that spans statements (the
/// current block) carries over from one call to the next, so an included
/// file continues the including one.
int ParseConfig(Lexer* lexer);

#endif  // MOLVEX_CONFIG_PARSER_H_
