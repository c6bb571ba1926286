// Molvex: netmail tracker and router for FidoNet-technology networks.
// The file is taken in pieces of at most 511 bytes, each counting as one
// line, as a reader with a 512-byte line buffer sees it. Words end at
// blanks, tabs, line ends and "#"; a word that is not a number in full
// counts as 0, and a pair with a 0 in it changes nothing, so comment lines
// work as long as their words are not numbers.
#include "config/recode_table.h"

#include <cstdint>

#include "platform/file_ops.h"

namespace {

constexpr size_t kPieceSize = 511;
constexpr int kMaxPairs = 256;

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#';
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// A word read as an unsigned number in C notation (an optional sign, then
// decimal, 0x hexadecimal or leading-zero octal). Too large a value stays
// at the maximum; a minus sign wraps it as unsigned arithmetic does, so
// "-1" is far above 255. Not a number in full: 0.
uint64_t WordValue(std::string_view w) {
  size_t i = 0;
  bool negative = false;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) {
    negative = w[i] == '-';
    ++i;
  }
  int base = 10;
  if (w.size() - i > 2 && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X') &&
      DigitValue(w[i + 2]) < 16) {
    base = 16;
    i += 2;
  } else if (w.size() - i > 1 && w[i] == '0') {
    base = 8;
  }
  if (i >= w.size()) return 0;
  uint64_t v = 0;
  for (; i < w.size(); ++i) {
    int d = DigitValue(w[i]);
    if (d >= base) return 0;
    v = v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)
            ? UINT64_MAX
            : v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  return negative ? 0 - v : v;
}

// The first two words of a piece; false when it has fewer.
bool FirstTwoWords(std::string_view piece, std::string_view* a,
                   std::string_view* b) {
  std::string_view* out[2] = {a, b};
  size_t i = 0;
  for (int n = 0; n < 2; ++n) {
    while (i < piece.size() && IsSeparator(piece[i])) ++i;
    if (i >= piece.size()) return false;
    size_t start = i;
    while (i < piece.size() && !IsSeparator(piece[i])) ++i;
    *out[n] = piece.substr(start, i - start);
  }
  return true;
}

}  // namespace

std::string ParseRecodeTable(const char* fileName, std::string_view text,
                             RecodeTable* table) {
  for (int i = 0; i < 256; ++i) (*table)[i] = static_cast<unsigned char>(i);
  int lineNo = 0;
  int pairs = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // One read: up to and including a line feed, at most kPieceSize bytes.
    size_t end = pos;
    while (end < text.size() && end - pos < kPieceSize) {
      if (text[end++] == '\n') break;
    }
    std::string_view piece = text.substr(pos, end - pos);
    pos = end;
    ++lineNo;
    // The line is a C string to the reader: a NUL ends it.
    piece = piece.substr(0, piece.find('\0'));
    std::string_view first, second;
    if (!FirstTwoWords(piece, &first, &second)) continue;
    uint64_t from = WordValue(first);
    uint64_t to = WordValue(second);
    // A target whose byte is 0 would cut every recoded text at that
    // character: refused like a source that is not a byte.
    if (from > 255 || (from != 0 && to != 0 && (to & 0xFF) == 0))
      return std::string(fileName) + ": Error in line " +
             std::to_string(lineNo) + ".";
    if (from == 0 || to == 0) continue;
    if (++pairs > kMaxPairs)
      return std::string("Char map table \"") + fileName + "\" is big";
    (*table)[from] = static_cast<unsigned char>(to & 0xFF);
  }
  return std::string();
}

std::string ReadRecodeTable(platform::FileSystem& fs, const char* fileName,
                            RecodeTable* table) {
  std::string text;
  if (platform::ReadWholeFile(fs, fileName, &text) != 0) return "Unable to open file";
  return ParseRecodeTable(fileName, text, table);
}
