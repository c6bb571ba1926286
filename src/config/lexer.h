// Molvex: netmail tracker and router for FidoNet-technology networks.
// The configuration lexer: cuts a configuration text into keywords, numbers,
// strings (with %NAME% expansion), line ends and single characters, and
// keeps the position that error reports point at.
#ifndef MOLVEX_CONFIG_LEXER_H_
#define MOLVEX_CONFIG_LEXER_H_

#include <cstdint>
#include <string>

/// Token codes. A character token is its code (1-255), the end of the input
/// is 0. The keyword codes are internal; keywords are compared without
/// regard to case and only as whole words.
enum Token : int {
  TOK_END = 0,
  TOK_ACTION = 257,
  TOK_MASK = 258,
  TOK_STAR_MASK = 259,
  TOK_PLUS_MASK = 260,
  TOK_BODYMASK = 261,
  TOK_STAR_BODYMASK = 262,
  TOK_PLUS_BODYMASK = 263,
  TOK_KLUDGEMASK = 264,
  TOK_STAR_KLUDGEMASK = 265,
  TOK_PLUS_KLUDGEMASK = 266,
  TOK_SCRIPTMASK = 267,
  TOK_STAR_SCRIPTMASK = 268,
  TOK_PLUS_SCRIPTMASK = 269,
  TOK_ROUTE = 270,
  TOK_HOLD = 271,
  TOK_DIRECT = 272,
  TOK_CRASH = 273,
  TOK_NORMAL = 274,
  TOK_ADDNOTE = 275,
  TOK_COPY = 276,
  TOK_REWRITE = 277,
  TOK_IGNORE = 278,
  TOK_DISPLAY = 279,
  TOK_DELFILE = 280,
  TOK_NEWMSG = 281,
  TOK_WRITEFILE = 282,
  TOK_APPENDTOFILE = 283,
  TOK_CALL = 284,
  TOK_POLL = 285,
  TOK_SCRIPT = 286,
  TOK_DELETEATTACH = 287,
  TOK_CHANGEPATH = 288,
  TOK_MOVEATTACH = 289,
  TOK_COPYATTACH = 290,
  TOK_SPLIT = 291,
  TOK_RECODE = 292,
  TOK_DELETE = 293,
  TOK_MOVE = 294,
  TOK_SKIP = 295,
  TOK_EXIT = 296,
  TOK_FLAG = 297,
  TOK_LOGFILE = 298,
  TOK_TIMESTAMPFILE = 299,
  TOK_LOGLEVEL = 300,
  TOK_NODELIST = 301,
  TOK_INDEXFILE = 302,
  TOK_NODELISTPATH = 303,
  TOK_ADDRESS = 304,
  TOK_SYSOPNAME = 305,
  TOK_USEOWNZONE = 306,
  TOK_FORCEINTL = 307,
  TOK_LOOPSTR = 308,
  TOK_SCANDIR = 309,
  TOK_MAXAGE = 310,
  TOK_BADMESSAGES = 311,
  TOK_BADPACKETS = 312,
  TOK_NOLOGIGNORE = 313,
  TOK_AKA = 314,
  TOK_SKIPHIDDENFILES = 315,
  TOK_FILEINBOUND = 316,
  TOK_OUTBOUND = 317,
  TOK_FILEBOXDIR = 318,
  TOK_FILEBOXTYPE = 319,
  TOK_LONG = 320,
  TOK_TMLONG = 321,
  TOK_TMSHORT = 322,
  TOK_EOL = 323,
  TOK_ADDTONULLPKT = 324,
  TOK_TEMPMAIL = 325,
  TOK_TRAFFICLOG = 326,
  TOK_TRAFFICLOGTEMPLATE = 327,
  TOK_PASSWORD = 328,
  TOK_STRING = 329,
  TOK_USEFILEBOXES = 330,
  TOK_UTC = 331,
  TOK_NUMBER = 332,
  TOK_ORIGIN = 333,
  TOK_TEARLINE = 334,
  TOK_INCLUDE = 335,
  TOK_APKTDIR = 336,
  TOK_CREATEMISSINGBASE = 337,
  TOK_MAXATTACHSIZE = 338,
  TOK_KILLROUTEDMESSAGE = 339,
  TOK_ALWAYS = 340,
  TOK_NEVER = 341,
  TOK_MAXNODELISTAGE = 342,
  TOK_USENEWVIA = 343,
  TOK_SETVIAALWAYS = 344,
  TOK_SOFTCHECKINNODELISTS = 345,
  TOK_CHECKPOINTS = 346,
  TOK_HARD = 347,
  TOK_SOFT = 348,
  TOK_BEFOREROUTE = 349,
  TOK_AFTERROUTE = 350,
  TOK_RENUMBER = 351,
  TOK_UNPACK = 352,
  TOK_FRESH = 353,
  TOK_SCRIPTBEFORE = 354,
  TOK_SCRIPTAFTER = 355,
  TOK_DAILY = 356,
  TOK_WEEKLY = 357,
  TOK_SEMAPHORE = 358,
  TOK_USEASO = 359,
  TOK_SCRIPTFILE = 360,
  TOK_IGNOREBSY = 361,
  TOK_AGEFROMVIA = 362,
  /// A string not closed on its line; no rule accepts it.
  TOK_BAD = 365,
  /// The lexer hit a fatal error (see Lexer::FatalText); no rule accepts it.
  TOK_FATAL = 366,
};

struct Keyword {
  const char* text;  // as the documentation spells it
  int token;
};
/// Every keyword of the configuration language.
extern const Keyword kKeywords[];
extern const int kKeywordCount;

inline bool IsKeywordToken(int token) {
  return token >= TOK_ACTION && token <= TOK_AGEFROMVIA && token != TOK_EOL &&
         token != TOK_STRING && token != TOK_NUMBER;
}
/// The keyword as spelled, "string", "number", "end of line", "end of file",
/// "unterminated string", or the character in single quotes.
std::string TokenName(int token);

/// One configuration text being cut into tokens, line by line: a line ends
/// at a line feed and is cut at its first NUL and its last carriage return.
class Lexer {
 public:
  /// The strings of one line hold this many bytes, terminators included.
  static constexpr int kBufferSize = 4096;
  static const char kStringTooLong[];
  /// Numbers stop growing here instead of wrapping around.
  static constexpr int32_t kNumberLimit = 2147483647;

  Lexer(std::string fileName, std::string text);

  /// The next token. After TOK_STRING, StringValue() is the expanded text;
  /// after TOK_NUMBER, NumberValue() the value.
  int Lex();
  const std::string& StringValue() const { return string_value_; }
  int32_t NumberValue() const { return number_value_; }

  /// While set, no keyword is recognised (mask attribute flags).
  void SetKeywordsOff(bool off) { keywords_off_ = off; }
  /// The next Lex() skips the rest of the current line first.
  void SkipLine() { skip_line_ = true; }

  /// For error reports: the file, the current line (without its end), its
  /// number counted from 1, and the column after the last character read.
  const std::string& FileName() const { return file_name_; }
  int LineNo() const { return line_no_; }
  const std::string& Line() const { return line_; }
  int Pos() const { return pos_; }
  /// Error reports of the current line show the text of the string read
  /// last (up to the line's end when it was never closed) as asterisks:
  /// for a secret such as a packet password.
  void HideLastString();
  /// The current line as error reports show it. A `Password:` line whose
  /// password was not read as a string (written without quotes, or the
  /// keyword not taken for one) shows every word after the keyword as
  /// asterisks, but for a last word that reads as an FTN address.
  std::string ShownLine() const;

  /// Set once Lex() returned TOK_FATAL: the message to report before the
  /// program ends. The line, its number and the column are where it
  /// happened (for a comment never closed, where it opened).
  const char* FatalText() const { return fatal_; }

 private:
  static constexpr int kEof = -1;

  bool ReadLine();
  int GetChar();
  /// The keyword starting at pos_ (then skipped), else 0.
  int MatchKeyword();
  /// Expands %NAME% references of the raw string; false when the result
  /// does not fit the string buffer.
  bool Expand(const std::string& raw, std::string* out) const;
  int Fail(const char* text);

  std::string file_name_;
  std::string text_;
  size_t next_ = 0;  // where the next line starts in text_

  int line_no_ = 0;
  std::string line_;
  int pos_ = 0;
  bool need_line_ = true;
  int str_used_ = 0;  // bytes of the line's string buffer in use
  std::string raw_;   // the string being read
  int state_ = 0;
  int cur_ = 0;
  bool keywords_off_ = false;
  bool skip_line_ = false;
  // The columns of the last string's text, and the hidden ones of the line
  // numbered hidden_line_.
  int string_start_ = 0;
  int string_end_ = 0;
  int hidden_line_ = 0;
  int hidden_start_ = 0;
  int hidden_end_ = 0;
  std::string string_value_;
  int32_t number_value_ = 0;
  const char* fatal_ = nullptr;
  // Where the comment being read opened.
  int comment_line_no_ = 0;
  std::string comment_line_;
  int comment_pos_ = 0;
};

#endif  // MOLVEX_CONFIG_LEXER_H_
