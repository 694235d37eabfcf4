/*
 * Parses .reg text into merged keys in one pass. DecodeText turns bytes into UTF-8 and SplitLines
 * cuts the text into lines. Run checks the header, then sends key lines to KeyLine and value
 * lines, joined across continuations, to ValueLine. Keys go into m_keys with parallel m_removed
 * and m_values vectors, and m_index finds them by an upper-cased id. A deletion marks entries
 * removed and drops them from the index, and TakeKeys keeps the rest. Every error passes through
 * Fail, which empties the keys.
 */
#include "platform/RegFile.h"

#include <map>

#include "platform/TextConv.h"

namespace qz::reg {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// ASCII only: bytes of multibyte UTF-8 sequences are 0x80 or more and pass unchanged, so folding
// never corrupts them.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCopy(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = Upper(c);
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && RegNameEquals(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to 8 hex digits, the whole text.
bool ParseHex32(std::string_view s, uint32_t &out) {
  // At most eight digits, so the shifts never overflow: "ffffffff" gives 0xFFFFFFFF and a ninth
  // digit refuses the text.
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

// Bytes written as "00,1f,..." (possibly empty); spaces around items allowed.
bool ParseHexList(std::string_view s, std::vector<uint8_t> &out) {
  out.clear();
  s = Trim(s);
  if (s.empty()) return true;
  while (true) {
    size_t comma = s.find(',');
    std::string_view item = Trim(s.substr(0, comma));
    uint32_t v;
    // Each item is one or two digits: "1f" gives 0x1F and "100" is refused. An empty item, such as
    // after a trailing comma in "00,", fails ParseHex32.
    if (item.size() > 2 || !ParseHex32(item, v)) return false;
    out.push_back(static_cast<uint8_t>(v));
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

// A quoted text starting at s[pos] == '"'; \\ and \" are the only escapes.
// On success pos is just past the closing quote.
bool ParseQuoted(std::string_view s, size_t &pos, std::string &out) {
  out.clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c == '\\') {
      // A backslash at the end, or before any other character, refuses the text.
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
      c = s[++i];
    }
    out.push_back(c);
  }
  return false;
}

// Carries the inside-quotes state across one piece of a line.
bool QuotedAfter(std::string_view piece, bool quoted) {
  for (size_t i = 0; i < piece.size(); ++i) {
    // Inside quotes a backslash skips the next character, so an escaped quote does not end the
    // text. Outside quotes a backslash is plain, so a continuation backslash leaves the state
    // alone.
    if (quoted && piece[i] == '\\') {
      ++i;
    } else if (piece[i] == '"') {
      quoted = !quoted;
    }
  }
  return quoted;
}

// "ab" becomes 61 00 62 00 00 00: two bytes per unit, low byte first, plus a two-byte NUL.
std::vector<uint8_t> Utf16LeBytesWithNul(std::string_view utf8) {
  std::u16string wide = Utf8ToUtf16(utf8);
  std::vector<uint8_t> bytes;
  bytes.reserve(wide.size() * 2 + 2);
  for (char16_t c : wide) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Turns the file's bytes into UTF-8 text, or explains why it cannot.
bool DecodeText(std::string_view bytes, std::string &text, std::string &error) {
  // FF FE marks UTF-16LE; each unit is assembled from its low byte and then its high byte.
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE) {
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) {
      error = "odd number of bytes in a UTF-16LE file";
      return false;
    }
    std::u16string wide(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
      wide[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    text = Utf16ToUtf8(wide);
  } else if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE &&
             static_cast<uint8_t>(bytes[1]) == 0xFF) {
    error = "UTF-16 big-endian files are not supported";
    return false;
  } else {
    // A UTF-8 mark is dropped; bytes without any mark are taken as UTF-8 as they stand.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    text.assign(bytes);
  }
  // Checked after decoding, so a NUL is refused in either encoding.
  if (text.find('\0') != std::string::npos) {
    error = "NUL character in the text";
    return false;
  }
  return true;
}

class Parser {
 public:
  RegFileContents Run(std::string_view bytes) {
    RegFileContents result;
    // The size is checked before any decoding work is done.
    if (bytes.size() > kMaxRegFileSize) return Fail(result, 0, "file too large");
    std::string text;
    std::string error;
    if (!DecodeText(bytes, text, error)) return Fail(result, 0, error);
    SplitLines(text);

    size_t i = 0;
    while (i < m_lines.size() && Trim(m_lines[i]).empty()) ++i;
    if (i == m_lines.size() || Trim(m_lines[i]) != kHeader) {
      return Fail(result, i + 1, "missing \"Windows Registry Editor Version 5.00\" header");
    }
    for (++i; i < m_lines.size(); ++i) {
      size_t lineNo = i + 1;
      // A copy, because continuation pieces are appended to it.
      std::string line(Trim(m_lines[i]));
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        if (!KeyLine(line, error)) return Fail(result, lineNo, error);
        continue;
      }
      if (line[0] != '"' && line[0] != '@') return Fail(result, lineNo, "unrecognised line");
      // A trailing backslash outside quotes continues the line (long hex
      // lists); each piece is scanned once, so long values stay linear.
      bool quoted = QuotedAfter(line, false);
      while (!quoted && line.back() == '\\') {
        line.pop_back();
        if (++i == m_lines.size()) return Fail(result, lineNo, "continuation at end of file");
        std::string_view piece = Trim(m_lines[i]);
        quoted = QuotedAfter(piece, quoted);
        line += piece;
      }
      if (!ValueLine(line, error)) return Fail(result, lineNo, error);
    }
    result.ok = true;
    result.keys = TakeKeys();
    return result;
  }

 private:
  // Line number 0 marks whole-file errors, which get no "line" prefix.
  static RegFileContents &Fail(RegFileContents &result, size_t lineNo, const std::string &why) {
    result.ok = false;
    result.keys.clear();
    result.error = lineNo ? "line " + std::to_string(lineNo) + ": " + why : why;
    return result;
  }

  // Because start may equal the size, text ending in '\n' yields a final empty line and empty text
  // yields one. A trailing '\r' is cut so CR LF ends lines as LF does.
  void SplitLines(const std::string &text) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      m_lines.emplace_back(line);
      start = end + 1;
    }
  }

  // "[-HKEY_X\Soft\]" becomes remove = true, root "HKEY_X" and path "Soft". A line of just "["
  // fails the bracket check, and "[]" fails the root check.
  bool KeyLine(std::string_view line, std::string &error) {
    if (line.back() != ']') {
      error = "key line without closing bracket";
      return false;
    }
    line = line.substr(1, line.size() - 2);
    bool remove = !line.empty() && line[0] == '-';
    if (remove) line.remove_prefix(1);
    size_t slash = line.find('\\');
    std::string_view root = line.substr(0, slash);
    std::string_view path =
        slash == std::string_view::npos ? std::string_view() : line.substr(slash + 1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    // Any root that starts with HKEY_ and has more after it passes; case is ignored.
    if (!StartsWithNoCase(root, "HKEY_") || root.size() == 5) {
      error = "key outside a known root";
      return false;
    }
    // A doubled or leading backslash would mean an empty component.
    if (path.find("\\\\") != std::string_view::npos || (!path.empty() && path[0] == '\\')) {
      error = "empty key name in path";
      return false;
    }
    // The id is case-folded, so [HKEY_X\A] and [hkey_x\a] merge, and the first spelling seen stays
    // in m_keys.
    std::string id = KeyId(root, path);
    if (remove) {
      RemoveTree(id);
      m_current = kNone;
      // Values that follow are still checked but dropped until the next key line.
      m_skipValues = true;
      return true;
    }
    auto found = m_index.find(id);
    if (found == m_index.end()) {
      // A key listed again after its deletion gets a fresh entry, because its old id left the
      // index; the old entry stays marked removed.
      m_keys.push_back(RegFileKey{std::string(root), std::string(path), {}});
      m_removed.push_back(false);
      m_values.emplace_back();
      found = m_index.emplace(id, m_keys.size() - 1).first;
    }
    m_current = found->second;
    m_skipValues = false;
    return true;
  }

  static std::string KeyId(std::string_view root, std::string_view path) {
    return path.empty() ? UpperCopy(root) : UpperCopy(root) + "\\" + UpperCopy(path);
  }

  // The key and everything below it; the sorted index keeps this cheap even
  // for files full of deletions.
  void RemoveTree(const std::string &id) {
    auto self = m_index.find(id);
    if (self != m_index.end()) {
      m_removed[self->second] = true;
      m_index.erase(self);
    }
    std::string prefix = id + "\\";
    // The trailing backslash keeps "A\BC" out when "A\B" is deleted. Ids sharing the prefix sort
    // together, so the descendants form one run starting at lower_bound.
    for (auto it = m_index.lower_bound(prefix);
         it != m_index.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
      m_removed[it->second] = true;
      it = m_index.erase(it);
    }
  }

  std::vector<RegFileKey> TakeKeys() {
    std::vector<RegFileKey> kept;
    for (size_t k = 0; k < m_keys.size(); ++k) {
      if (m_removed[k]) continue;
      // The map yields values sorted by upper-cased name, not in file order; keys keep the order
      // of their first listing.
      for (auto &entry : m_values[k]) m_keys[k].values.push_back(std::move(entry.second));
      kept.push_back(std::move(m_keys[k]));
    }
    return kept;
  }

  bool ValueLine(std::string_view line, std::string &error) {
    RegFileValue value;
    size_t pos = 0;
    // "@" is the default value, whose name stays empty.
    if (line[0] == '@') {
      pos = 1;
    } else if (!ParseQuoted(line, pos, value.name)) {
      error = "bad value name";
      return false;
    }
    std::string_view rest = Trim(line.substr(pos));
    if (rest.empty() || rest[0] != '=') {
      error = "missing '=' after value name";
      return false;
    }
    rest = Trim(rest.substr(1));
    bool remove = false;
    if (!ValueData(rest, value, remove)) {
      error = "bad data for value \"" + value.name + "\"";
      return false;
    }
    // Data is parsed before this check, so a malformed line inside a deleted key still refuses the
    // file.
    if (m_skipValues) return true;
    if (m_current == kNone) {
      error = "value before any key";
      return false;
    }
    std::string id = UpperCopy(value.name);
    if (remove) {
      // "name"=- deletes a value listed earlier under the current key.
      m_values[m_current].erase(id);
    } else {
      m_values[m_current][id] = std::move(value);  // a later listing wins
    }
    return true;
  }

  static bool ValueData(std::string_view data, RegFileValue &value, bool &remove) {
    if (data == "-") {
      remove = true;
      return true;
    }
    if (!data.empty() && data[0] == '"') {
      size_t pos = 0;
      std::string text;
      // Only spaces may follow the closing quote.
      if (!ParseQuoted(data, pos, text) || !Trim(data.substr(pos)).empty()) return false;
      value.type = REG_SZ;
      value.data = Utf16LeBytesWithNul(text);
      return true;
    }
    if (StartsWithNoCase(data, "dword:")) {
      uint32_t v;
      if (!ParseHex32(Trim(data.substr(6)), v)) return false;
      value.type = REG_DWORD;
      // Little-endian: dword:0000012c becomes 2c 01 00 00.
      value.data = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
      return true;
    }
    if (StartsWithNoCase(data, "hex:")) {
      value.type = REG_BINARY;
      return ParseHexList(data.substr(4), value.data);
    }
    // hex(7):00,00 takes type 7, REG_MULTI_SZ, and keeps the bytes raw; any number of up to eight
    // hex digits becomes the type.
    if (StartsWithNoCase(data, "hex(")) {
      size_t close = data.find("):");
      uint32_t type;
      if (close == std::string_view::npos || !ParseHex32(data.substr(4, close - 4), type))
        return false;
      value.type = static_cast<ValueType>(type);
      return ParseHexList(data.substr(close + 2), value.data);
    }
    return false;
  }

  // m_current holds kNone before the first key line and after a deletion.
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<std::string> m_lines;
  std::vector<RegFileKey> m_keys;
  std::vector<bool> m_removed;  // parallel to m_keys
  std::vector<std::map<std::string, RegFileValue>>
      m_values;                           // parallel to m_keys, by upper-cased name
  std::map<std::string, size_t> m_index;  // upper-cased "ROOT\PATH" -> m_keys, live keys only
  size_t m_current = kNone;
  bool m_skipValues = false;  // inside a deleted key: its values go nowhere
};

}  // namespace

// Lengths must match; the characters are then compared one by one after ASCII folding.
bool RegNameEquals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// A fresh Parser per call, so no state carries over between files.
RegFileContents ParseRegFile(std::string_view bytes) { return Parser().Run(bytes); }

}  // namespace qz::reg
