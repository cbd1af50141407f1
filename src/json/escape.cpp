#include "json/escape.h"

#include <cstdint>

namespace json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool IsPlainAscii(uint8_t c) {
  return c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

// Length of the well-formed UTF-8 sequence at text[i] (which is >= 0x80), or
// 0 when it is not one: overlong forms, surrogates and values above U+10FFFF
// are rejected, so each of their bytes is replaced on its own.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  uint8_t lead = static_cast<uint8_t>(text[i]);
  std::size_t length = 0;
  uint8_t second_low = 0x80;
  uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  uint8_t second = static_cast<uint8_t>(text[i + 1]);
  if (second < second_low || second > second_high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    uint8_t next = static_cast<uint8_t>(text[i + k]);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

void AppendAsciiEscape(std::string& out, uint8_t c) {
  switch (c) {
    case '"':
    case '\\':
      out += '\\';
      out += static_cast<char>(c);
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
  }
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t pending = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < text.size()) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      if (IsPlainAscii(c)) {
        ++i;
        continue;
      }
      out.append(text, pending, i - pending);
      AppendAsciiEscape(out, c);
      pending = ++i;
      continue;
    }
    std::size_t length = SequenceLength(text, i);
    if (length == 0) {
      out.append(text, pending, i - pending);
      out += "\\ufffd";
      pending = ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in JavaScript source.
    if (length == 3 && c == 0xE2 && static_cast<uint8_t>(text[i + 1]) == 0x80 &&
        (static_cast<uint8_t>(text[i + 2]) & 0xFE) == 0xA8) {
      out.append(text, pending, i - pending);
      out += static_cast<uint8_t>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      pending = i += 3;
      continue;
    }
    i += length;
  }
  out.append(text, pending, i - pending);
  out += '"';
}

}  // namespace json
