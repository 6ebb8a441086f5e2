/*
 * Compiles glob text into tokens and matches them against a candidate one code point at a time.
 * compile_glob merges consecutive "*" into one any_run token and consecutive plain bytes into one
 * literal token, and turns each bracket set into code point ranges. matches walks the tokens with
 * a single backtracking point at the latest any_run. Both set members and candidate characters go
 * through next_code_point, so malformed bytes decode the same way on each side.
 */
#include "context/permissions/glob_pattern.h"

#include <string>

namespace kol {

namespace {

// Decodes the code point at `pos` and moves past it. A byte that starts no well-formed UTF-8
// sequence stands for itself, mapped into the surrogate range so that it never equals a real
// character.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  // Sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
  // continuation byte or 0xF8 and above gives 0.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 1) {
    ++pos;
    return lead;
  }
  // A sequence cut off by the end of the text falls through to the single-byte case below.
  if (length != 0 && pos + length <= text.size()) {
    // 0x7F >> length keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    char32_t value = lead & (0x7F >> length);
    bool well_formed = true;
    for (std::size_t i = 1; i < length; ++i) {
      if ((byte(pos + i) & 0xC0) != 0x80) {
        well_formed = false;
        break;
      }
      value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms, values past 0x10FFFF and surrogates are refused; the bytes C0 80 decode to
    // 0, below 0x80, so C0 stands alone as 0xDCC0 and 80 then gives 0xDC80.
    if (well_formed && value >= shortest[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
      pos += length;
      return value;
    }
  }
  ++pos;
  // The lead is at least 0x80 here, so the result lies in 0xDC80..0xDCFF, a range well-formed
  // decoding never returns.
  return 0xDC00 + lead;
}

Error pattern_error(std::size_t position, std::string_view message) {
  return make_error("invalid glob pattern at byte " + std::to_string(position) + ": " + std::string(message));
}

}  // namespace

Result<GlobPattern> compile_glob(std::string_view text) {
  using Token = GlobPattern::Token;
  GlobPattern pattern;
  pattern.text_ = std::string(text);
  auto& tokens = pattern.tokens_;

  std::size_t pos = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '*') {
      // "a**b" compiles to three tokens: literal, any_run, literal.
      if (tokens.empty() || tokens.back().kind != Token::Kind::any_run)
        tokens.push_back({Token::Kind::any_run, {}, {}, false});
      ++pos;
    } else if (c == '?') {
      tokens.push_back({Token::Kind::any_one, {}, {}, false});
      ++pos;
    } else if (c == '[') {
      std::size_t open = pos++;
      Token set{Token::Kind::one_of, {}, {}, false};
      if (pos < text.size() && (text[pos] == '!' || text[pos] == '^')) {
        set.negated = true;
        ++pos;
      }
      bool closed = false;
      bool first = true;
      while (pos < text.size()) {
        // "]" as the first member, even after "!" or "^", belongs to the set: "[]a]" matches "]"
        // or "a".
        if (text[pos] == ']' && !first) {
          closed = true;
          ++pos;
          break;
        }
        first = false;
        std::size_t member_at = pos;
        char32_t low = next_code_point(text, pos);
        char32_t high = low;
        // A "-" before "]" or at the end of the text is a member, not a range: "[a-]" holds "a"
        // and "-".
        if (pos + 1 < text.size() && text[pos] == '-' && text[pos + 1] != ']') {
          ++pos;
          high = next_code_point(text, pos);
          // "[z-a]" fails, reporting the byte of "z".
          if (high < low) return pattern_error(member_at, "character range is out of order");
        }
        set.ranges.push_back({low, high});
      }
      // The error names the position of the opening bracket.
      if (!closed) return pattern_error(open, "unclosed character class");
      tokens.push_back(std::move(set));
    } else {
      if (tokens.empty() || tokens.back().kind != Token::Kind::literal)
        tokens.push_back({Token::Kind::literal, {}, {}, false});
      // Literal bytes are stored raw and later compared byte for byte; no character escapes
      // another.
      tokens.back().literal.push_back(c);
      ++pos;
    }
  }
  return pattern;
}

bool GlobPattern::matches(std::string_view candidate) const {
  // Greedy matching that backtracks only to the most recent "*": enough, since a later "*"
  // can absorb whatever an earlier one would have.
  auto step = [&](const Token& token, std::size_t at, std::size_t& next) {
    switch (token.kind) {
      case Token::Kind::literal:
        // substr stops at the end of the candidate, so a shorter remainder compares unequal.
        if (candidate.substr(at, token.literal.size()) != token.literal) return false;
        next = at + token.literal.size();
        return true;
      case Token::Kind::any_one:
        if (at >= candidate.size()) return false;
        next = at;
        // Consumes one code point, or one byte when that byte is malformed.
        next_code_point(candidate, next);
        return true;
      case Token::Kind::one_of: {
        if (at >= candidate.size()) return false;
        next = at;
        char32_t c = next_code_point(candidate, next);
        bool member = false;
        for (const Range& range : token.ranges)
          if (c >= range.first && c <= range.last) member = true;
        // "[!a]" matches any single code point except "a", but still needs one to be present.
        return member != token.negated;
      }
      case Token::Kind::any_run:
        break;
    }
    return false;
  };

  std::size_t token = 0;
  std::size_t at = 0;
  bool have_star = false;
  std::size_t star_token = 0;
  std::size_t star_at = 0;
  while (true) {
    if (token < tokens_.size()) {
      // Recording the star: matching resumes at the token after it, and star_at is where the star
      // begins absorbing.
      if (tokens_[token].kind == Token::Kind::any_run) {
        have_star = true;
        star_token = ++token;
        star_at = at;
        continue;
      }
      std::size_t next = 0;
      if (step(tokens_[token], at, next)) {
        at = next;
        ++token;
        continue;
      }
    } else if (at == candidate.size()) {
      return true;
    }
    // On a mismatch the star absorbs one more code point and matching restarts after it; "*b"
    // against "ab" fails at 0, retries at 1 and matches. Without a star any mismatch fails.
    if (!have_star || star_at >= candidate.size()) return false;
    next_code_point(candidate, star_at);
    at = star_at;
    token = star_token;
  }
}

}  // namespace kol
