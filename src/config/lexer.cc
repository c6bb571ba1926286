// Molvex: netmail tracker and router for FidoNet-technology networks.
// The state machine reads one character at a time; keywords are tried only
// where a new token starts, so they never match inside numbers, strings or
// comments.
#include "config/lexer.h"

#include <strings.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/oem.h"

namespace {

// Used by IsDigit callers in Lex to start a number and to keep collecting its digits; a byte above
// 127 arrives as 128-255 and is never a digit.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Gives 0-15 for a hexadecimal digit of either case and -1 for anything else, so Expand can tell a
// %NAME% made only of hex digits from an unknown name.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// A keyword matches only as a whole word ending at a blank or the line's end, compared without
// regard to case; the colon is part of the word, so `Mask :` with a space or `Route,` with a comma
// does not match.
const Keyword kKeywords[] = {
    {"Action:", TOK_ACTION},
    {"Mask:", TOK_MASK},
    {"*Mask:", TOK_STAR_MASK},
    {"+Mask:", TOK_PLUS_MASK},
    {"BodyMask:", TOK_BODYMASK},
    {"*BodyMask:", TOK_STAR_BODYMASK},
    {"+BodyMask:", TOK_PLUS_BODYMASK},
    {"KludgeMask:", TOK_KLUDGEMASK},
    {"*KludgeMask:", TOK_STAR_KLUDGEMASK},
    {"+KludgeMask:", TOK_PLUS_KLUDGEMASK},
    {"ScriptMask:", TOK_SCRIPTMASK},
    {"*ScriptMask:", TOK_STAR_SCRIPTMASK},
    {"+ScriptMask:", TOK_PLUS_SCRIPTMASK},
    {"Route", TOK_ROUTE},
    {"Hold", TOK_HOLD},
    {"Direct", TOK_DIRECT},
    {"Crash", TOK_CRASH},
    {"Normal", TOK_NORMAL},
    {"AddNote", TOK_ADDNOTE},
    {"Copy", TOK_COPY},
    {"Rewrite", TOK_REWRITE},
    {"Ignore", TOK_IGNORE},
    {"Display", TOK_DISPLAY},
    {"DelFile", TOK_DELFILE},
    {"NewMsg", TOK_NEWMSG},
    {"WriteFile", TOK_WRITEFILE},
    {"AppendToFile", TOK_APPENDTOFILE},
    {"Call", TOK_CALL},
    {"Poll", TOK_POLL},
    {"Script", TOK_SCRIPT},
    {"DeleteAttach", TOK_DELETEATTACH},
    {"ChangePath", TOK_CHANGEPATH},
    {"MoveAttach", TOK_MOVEATTACH},
    {"CopyAttach", TOK_COPYATTACH},
    {"Split", TOK_SPLIT},
    {"Recode", TOK_RECODE},
    {"Delete", TOK_DELETE},
    {"Move", TOK_MOVE},
    {"Skip", TOK_SKIP},
    {"Exit", TOK_EXIT},
    {"Flag", TOK_FLAG},
    {"LogFile:", TOK_LOGFILE},
    {"TimeStampFile:", TOK_TIMESTAMPFILE},
    {"LogLevel:", TOK_LOGLEVEL},
    {"Nodelist:", TOK_NODELIST},
    {"IndexFile:", TOK_INDEXFILE},
    {"NodelistPath:", TOK_NODELISTPATH},
    {"Address:", TOK_ADDRESS},
    {"SysopName:", TOK_SYSOPNAME},
    {"UseOwnZone", TOK_USEOWNZONE},
    {"ForceINTL", TOK_FORCEINTL},
    {"LoopStr:", TOK_LOOPSTR},
    {"ScanDir:", TOK_SCANDIR},
    {"MaxAge:", TOK_MAXAGE},
    {"BadMessages:", TOK_BADMESSAGES},
    {"BadPackets:", TOK_BADPACKETS},
    {"NoLogIgnore", TOK_NOLOGIGNORE},
    {"Aka:", TOK_AKA},
    {"SkipHiddenFiles", TOK_SKIPHIDDENFILES},
    {"FileInbound:", TOK_FILEINBOUND},
    {"Outbound:", TOK_OUTBOUND},
    {"FileBoxDir:", TOK_FILEBOXDIR},
    {"FileBoxType:", TOK_FILEBOXTYPE},
    {"Long", TOK_LONG},
    {"Tmlong", TOK_TMLONG},
    {"Tmshort", TOK_TMSHORT},
    {"AddToNullPkt", TOK_ADDTONULLPKT},
    {"TempMail:", TOK_TEMPMAIL},
    {"TrafficLog:", TOK_TRAFFICLOG},
    {"TrafficLogTemplate:", TOK_TRAFFICLOGTEMPLATE},
    {"Password:", TOK_PASSWORD},
    {"UseFileBoxes", TOK_USEFILEBOXES},
    {"UTC:", TOK_UTC},
    {"Origin:", TOK_ORIGIN},
    {"Tearline:", TOK_TEARLINE},
    {"Include:", TOK_INCLUDE},
    {"APktDir:", TOK_APKTDIR},
    {"CreateMissingBase", TOK_CREATEMISSINGBASE},
    {"MaxAttachSize:", TOK_MAXATTACHSIZE},
    {"KillRoutedMessage:", TOK_KILLROUTEDMESSAGE},
    {"Always", TOK_ALWAYS},
    {"Never", TOK_NEVER},
    {"MaxNodelistAge:", TOK_MAXNODELISTAGE},
    {"UseNewVia", TOK_USENEWVIA},
    {"SetViaAlways", TOK_SETVIAALWAYS},
    {"SoftCheckInNodelists", TOK_SOFTCHECKINNODELISTS},
    {"CheckPoints:", TOK_CHECKPOINTS},
    {"Hard", TOK_HARD},
    {"Soft", TOK_SOFT},
    {"@BeforeRoute", TOK_BEFOREROUTE},
    {"@AfterRoute", TOK_AFTERROUTE},
    {"Renumber", TOK_RENUMBER},
    {"Unpack", TOK_UNPACK},
    {"Fresh", TOK_FRESH},
    {"ScriptBefore", TOK_SCRIPTBEFORE},
    {"ScriptAfter", TOK_SCRIPTAFTER},
    {"Daily", TOK_DAILY},
    {"Weekly", TOK_WEEKLY},
    {"Semaphore:", TOK_SEMAPHORE},
    {"UseASO", TOK_USEASO},
    {"ScriptFile:", TOK_SCRIPTFILE},
    {"IgnoreBSY", TOK_IGNOREBSY},
    {"AgeFromVia", TOK_AGEFROMVIA},
};
const int kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];
// Breaks the build when an entry is added or dropped without this count being changed too.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 103);

// Names the special tokens first, then a keyword by its spelling, then a plain character: ';'
// gives "';'". TOK_END is 0 and has its own case, so the range test starting at 1 never sees it.
std::string TokenName(int token) {
  switch (token) {
    case TOK_END: return "end of file";
    case TOK_EOL: return "end of line";
    case TOK_STRING: return "string";
    case TOK_NUMBER: return "number";
    case TOK_BAD: return "unterminated string";
    case TOK_FATAL: return "fatal error";
    default: break;
  }
  for (const Keyword& k : kKeywords)
    if (k.token == token) return k.text;
  if (token > 0 && token < 256) return std::string("'") + static_cast<char>(token) + "'";
  return "token " + std::to_string(token);
}

Lexer::Lexer(std::string fileName, std::string text)
    : file_name_(std::move(fileName)), text_(std::move(text)) {}

// Answers false only once nothing of the text is left: an empty text has no lines, and a last line
// without a line feed is still returned. The cut at the last carriage return drops everything
// after it: "ab\rcd" becomes "ab".
bool Lexer::ReadLine() {
  if (next_ >= text_.size()) return false;
  // Whole lines: a tail cut off a long line and read as a statement of its
  // own could run a rule that was commented out. The file's size limit
  // bounds them.
  size_t lf = text_.find('\n', next_);
  size_t end = lf == std::string::npos ? text_.size() : lf;
  line_.assign(text_, next_, end - next_);
  next_ = lf == std::string::npos ? text_.size() : lf + 1;
  size_t nul = line_.find('\0');
  if (nul != std::string::npos) line_.resize(nul);
  size_t cr = line_.rfind('\r');
  if (cr != std::string::npos) line_.resize(cr);
  return true;
}

// Only the columns are kept; ShownLine masks them only while the lexer is still on this line.
void Lexer::HideLastString() {
  hidden_line_ = line_no_;
  hidden_start_ = string_start_;
  hidden_end_ = string_end_;
}

namespace {

constexpr std::string_view kPasswordKeyword = "Password:";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A word such as 2:5020/100, 2:5020/*.* or 2:5020/100@fidonet: what the
// address of a statement looks like, and a password hardly does.
bool LooksLikeAddress(std::string_view word) {
  // The domain after '@' is dropped before the test: "2:5020/100@fidonet" passes as "2:5020/100",
  // while "secret" fails because it has neither ':' nor '/'.
  const std::string_view address = word.substr(0, word.find('@'));
  if (address.find_first_of(":/") == std::string_view::npos) return false;
  return address.find_first_not_of("0123456789:/.*?") == std::string_view::npos;
}

// Hides the words of a `Password:` line after its keyword, but for an
// address at its end.
void HidePasswordWords(std::string* line) {
  // Leading blanks are skipped and the keyword is compared without regard to case. Blanks are
  // kept, so the number and length of the hidden words stay visible: "Password: abc 2:5020/1"
  // becomes "Password: *** 2:5020/1".
  size_t from = 0;
  while (from < line->size() && IsBlank((*line)[from])) ++from;
  if (line->size() - from < kPasswordKeyword.size() ||
      strncasecmp(line->c_str() + from, kPasswordKeyword.data(), kPasswordKeyword.size()) != 0)
    return;
  from += kPasswordKeyword.size();
  size_t end = line->size();
  while (end > from && IsBlank((*line)[end - 1])) --end;
  // Walks back from the end to the blank before the last word. When that word reads as an address,
  // masking stops before it.
  size_t last = end;
  while (last > from && !IsBlank((*line)[last - 1])) --last;
  if (last > from && LooksLikeAddress(std::string_view(*line).substr(last, end - last)))
    end = last;
  for (size_t i = from; i < end; ++i)
    if (!IsBlank((*line)[i])) (*line)[i] = '*';
}

}  // namespace

// A line with a hidden string masks only that string's columns and skips the password-word rule.
// The loop stops at the line's length, so columns past the end are ignored.
std::string Lexer::ShownLine() const {
  std::string shown = line_;
  if (hidden_line_ != line_no_) {
    HidePasswordWords(&shown);
    return shown;
  }
  for (int i = hidden_start_; i < hidden_end_ && static_cast<size_t>(i) < shown.size(); ++i)
    shown[static_cast<size_t>(i)] = '*';
  return shown;
}

// Lines are loaded lazily: at a line's end TOK_EOL is returned and the next call reads the next
// line, so every line that was read ends with TOK_EOL before kEof. pos_ and str_used_ restart with
// each line, so the string buffer budget is per line.
int Lexer::GetChar() {
  if (need_line_) {
    if (!ReadLine()) return kEof;
    ++line_no_;
    need_line_ = false;
    pos_ = 0;
    str_used_ = 0;
  }
  if (static_cast<size_t>(pos_) >= line_.size()) {
    need_line_ = true;
    return TOK_EOL;
  }
  // Keywords are tried only in state 0, the start of a token, and not while SetKeywordsOff is in
  // force.
  if (state_ == 0 && !keywords_off_) {
    if (int token = MatchKeyword()) return token;
  }
  // The byte is widened through unsigned char, so a byte above 127 comes out as 128-255 and can
  // never be taken for kEof (-1).
  return static_cast<unsigned char>(line_[pos_++]);
}

int Lexer::MatchKeyword() {
  // Keyword lengths, computed once; most words are ruled out by length.
  static const auto kLengths = [] {
    std::array<size_t, sizeof kKeywords / sizeof kKeywords[0]> n{};
    for (size_t i = 0; i < n.size(); ++i) n[i] = strlen(kKeywords[i].text);
    return n;
  }();
  static const size_t kLongest = [] {
    size_t m = 0;
    for (size_t n : kLengths) m = n > m ? n : m;
    return m;
  }();
  // A word is measured only as far as a keyword could reach, so a long
  // run of characters costs no more than a short one at each token start.
  const char* word = line_.c_str() + pos_;
  size_t n = 0;
  while (n <= kLongest && word[n] && word[n] != ' ' && word[n] != '\t') ++n;
  if (n == 0 || n > kLongest) return 0;
  for (size_t i = 0; i < kLengths.size(); ++i) {
    // Only entries of exactly the word's length are compared. On a match the whole word is
    // consumed and its token returned instead of its first character.
    if (kLengths[i] == n && EqualsNoCaseAscii(std::string_view(word, n), std::string_view(kKeywords[i].text, n))) {
      pos_ += static_cast<int>(n);
      return kKeywords[i].token;
    }
  }
  return 0;
}

// With no strings read yet on the line, room is 4096 - 0 - 1 = 4095. The size is checked before
// each step and once more at the end.
bool Lexer::Expand(const std::string& raw, std::string* out) const {
  // The expanded text must fit the line's string buffer beside the strings
  // already read and its own terminator.
  const size_t room = static_cast<size_t>(kBufferSize - str_used_ - 1);
  out->clear();
  size_t i = 0;
  const size_t n = raw.size();
  while (i < n) {
    if (out->size() > room) return false;
    char c = raw[i];
    if (c != '%') {
      *out += c;
      ++i;
      continue;
    }
    // "%%" gives one '%'. "%NAME%" gives the variable's value when it is set. Otherwise a name
    // made only of hex digits gives one byte, and any other name gives nothing. The variable
    // lookup comes first, so a variable whose name is hex digits wins.
    size_t close = raw.find('%', i + 1);
    if (close == std::string::npos) {
      // A lone percent sign keeps the character after it.
      *out += '%';
      // A '%' with no closing '%' stays as written: "50%" ends the loop with its '%', and "a%b"
      // becomes "a%b".
      if (i + 1 >= n) break;
      *out += raw[i + 1];
      i += 2;
      continue;
    }
    if (close == i + 1) {
      *out += '%';
      i = close + 1;
      continue;
    }
    std::string name = raw.substr(i + 1, close - i - 1);
    i = close + 1;
    if (const char* value = getenv(name.c_str())) {
      size_t len = 0;
      while (value[len] && len <= room) ++len;
      out->append(value, len);
      continue;
    }
    int code = 0;
    bool hex = true;
    for (char h : name) {
      int v = HexValue(h);
      if (v < 0) {
        hex = false;
        break;
      }
      // The code wraps at 256 as it goes: "%1FF%" gives 1, then 1*16+15 = 31, then (31*16+15) %
      // 256 = 511 % 256 = 255.
      code = (code * 16 + v) % 256;
    }
    if (hex) *out += static_cast<char>(code);
  }
  if (out->size() > room) return false;
  // The text is a C string: an inserted NUL (%00%) ends it.
  size_t nul = out->find('\0');
  if (nul != std::string::npos) out->resize(nul);
  return true;
}

const char Lexer::kStringTooLong[] =
    "String too long: the strings of one line hold at most 4095 characters.";

// The lexer moves to state 6 and keeps fatal_, so every later Lex call answers TOK_FATAL at once.
int Lexer::Fail(const char* text) {
  fatal_ = text;
  state_ = 6;
  return TOK_FATAL;
}

// cur_ is carried between calls. After a number, cur_ already holds the character that follows it,
// and state 1 classifies it on the next call without reading again. After an unclosed string, cur_
// holds the line end, which becomes the TOK_EOL that follows TOK_BAD.
int Lexer::Lex() {
  if (fatal_) return TOK_FATAL;
  // State 8 discards characters up to the line end. If cur_ already holds the line end, nothing is
  // discarded, and the TOK_EOL that follows clears skip_line_. It also turns keyword recognition
  // back on.
  if (skip_line_) state_ = 8;
  for (;;) {
    switch (state_) {
      case 0:
        cur_ = GetChar();
        state_ = 1;
        break;
      case 1:
        if (cur_ == kEof) {
          state_ = 6;
        } else if (cur_ == TOK_EOL) {
          state_ = 5;
        } else if (IsKeywordToken(cur_)) {
          state_ = 0;
          return cur_;
        } else if (cur_ == ' ' || cur_ == '\t') {
          state_ = 0;
        } else if (IsDigit(cur_)) {
          number_value_ = 0;
          state_ = 2;
        } else if (cur_ == '(') {
          comment_line_no_ = line_no_;
          comment_line_ = line_;
          comment_pos_ = pos_ - 1;
          state_ = 3;
        } else if (cur_ == '\\') {
          // A backslash discards the rest of its line, but the line end is still returned as
          // TOK_EOL through state 1.
          state_ = 9;
        } else if (cur_ == '"') {
          raw_.clear();
          // The column just after the opening quote; string_end_ later marks the closing quote,
          // and HideLastString masks the span between them.
          string_start_ = pos_;
          state_ = 4;
        } else {
          state_ = 0;
          return cur_;
        }
        break;
      case 2:
        while (IsDigit(cur_)) {
          int d = cur_ - '0';
          // The value saturates instead of overflowing. With 214748364 and digit 8, (2147483647 -
          // 8) / 10 = 214748363 is smaller, so the value sticks at 2147483647. With digit 7 the
          // bound is 214748364, so it becomes exactly 2147483647.
          if (number_value_ > (kNumberLimit - d) / 10)
            number_value_ = kNumberLimit;
          else
            number_value_ = number_value_ * 10 + d;
          cur_ = GetChar();
        }
        state_ = 1;
        return TOK_NUMBER;
      case 3:
        do {
          cur_ = GetChar();
        } while (cur_ != ')' && cur_ != kEof);
        if (cur_ == kEof) {
          // The rest of the file would silently be a comment: every rule
          // after the "(" lost. Point at the opening instead.
          line_no_ = comment_line_no_;
          line_.swap(comment_line_);
          pos_ = comment_pos_;
          return Fail("Comment is not closed: no ')' before the end of the file.");
        }
        state_ = 0;
        break;
      case 4: {
        // Checked before each raw character, so a string too long for the buffer is a fatal error
        // rather than being cut short.
        if (str_used_ + static_cast<int>(raw_.size()) + 3 > kBufferSize)
          return Fail(kStringTooLong);
        cur_ = GetChar();
        // An unclosed string returns TOK_BAD, with its hidden span reaching to the line's end.
        if (cur_ == TOK_EOL || cur_ == kEof) {
          string_end_ = static_cast<int>(line_.size());
          state_ = 1;
          return TOK_BAD;
        }
        if (cur_ != '"') {
          raw_ += static_cast<char>(cur_);
          break;
        }
        // Expansion happens only once the closing quote is seen. The expanded text and its
        // terminator then take up line buffer space, which leaves less room for later strings on
        // the same line.
        if (!Expand(raw_, &string_value_))
          return Fail(kStringTooLong);
        str_used_ += static_cast<int>(string_value_.size()) + 1;
        string_end_ = pos_ - 1;
        state_ = 0;
        return TOK_STRING;
      }
      case 5:
        skip_line_ = false;
        state_ = 0;
        return TOK_EOL;
      case 6:
        return TOK_END;
      case 8:
        while (cur_ != TOK_EOL && cur_ != kEof) cur_ = GetChar();
        keywords_off_ = false;
        state_ = 1;
        break;
      case 9:
        while (cur_ != TOK_EOL && cur_ != kEof) cur_ = GetChar();
        state_ = 1;
        break;
      default:
        return Fail("Wrong state of LexStateMachine!");
    }
  }
}
