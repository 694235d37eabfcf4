#include "core/XmlWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Base64.h"
#include "core/CSException.h"
#include "core/PropertySetXml.h"
#include "core/XmlText.h"
#include "platform/TextConv.h"

namespace PropertySets {

namespace {

[[noreturn]] void Refuse() { throw CSWin32Exception(E_INVALIDARG); }

// What an ASCII character becomes in element text.
enum : uint8_t { kCopy, kEscape, kRefuse };

struct AsciiTable {
  uint8_t action[128];
  const char *entity[128];
  constexpr AsciiTable() : action(), entity() {
    for (int c = 0; c < 0x20; ++c) action[c] = kRefuse;
    action['\t'] = action['\n'] = kCopy;
    // A carriage return would be folded into a line feed by any conforming
    // parser; as a reference it survives.
    action['\r'] = kEscape, entity['\r'] = "&#13;";
    action['&'] = kEscape, entity['&'] = "&amp;";
    action['<'] = kEscape, entity['<'] = "&lt;";
    action['>'] = kEscape, entity['>'] = "&gt;";
  }
};
constexpr AsciiTable kAscii;
constexpr size_t kMaxEntity = 5;

// Text is processed in slices so that the room reserved for the worst case
// stays small whatever the length of a value.
constexpr size_t kSlice = 4096;

// Writing is a walk over entries with an explicit stack of open sets, so a
// deep tree costs heap, not call stack.
template <class Unit>
class CWinXmlWriter {
 public:
  using Text = std::basic_string<Unit>;

  Text Write(const CPropertySetPtr &set, const char *rootName, uint32_t maxDepth) {
    const std::string_view root = rootName ? rootName : "";
    CheckName(root);
    Literal("<");
    Name(root);
    Literal(" xmlns:dt=\"");
    Ascii(kDataTypesNamespace, std::strlen(kDataTypesNamespace));
    Literal("\"");
    if (!set || set->Empty()) {
      Literal("/>");
      return Finish();
    }
    Literal(">");
    std::vector<Frame> open;
    open.push_back(Frame{set->GetEntries().begin(), set->GetEntries().end(), root, maxDepth});
    while (!open.empty()) {
      Frame &top = open.back();
      if (top.next == top.end) {
        Literal("</");
        Name(top.name);
        Literal(">");
        open.pop_back();
        continue;
      }
      const auto &[key, value] = *top.next++;
      if (value.Type() == PS_TYPE_SET) {
        if (top.depth == 0) continue;
        CheckName(key);
        Literal("<");
        Name(key);
        const CPropertySetPtr &child = value.NestedSet();
        if (!child || child->Empty()) {
          Literal("/>");
        } else {
          Literal(">");
          const uint32_t depth = top.depth - 1;  // top dies with the push below
          open.push_back(Frame{child->GetEntries().begin(), child->GetEntries().end(), key, depth});
        }
      } else {
        Scalar(key, value);
      }
    }
    return Finish();
  }

 private:
  struct Frame {
    CPropertySet::Entries::const_iterator next, end;
    std::string_view name;
    uint32_t depth;
  };

  void Scalar(std::string_view name, const CPropertyValue &value) {
    switch (value.Type()) {
      case PS_TYPE_UINT32:
        Number(name, "ui4", static_cast<uint32_t>(value.Integer()));
        break;
      case PS_TYPE_INT32:
        Number(name, "i4", static_cast<int32_t>(static_cast<uint32_t>(value.Integer())));
        break;
      case PS_TYPE_UINT64:
        Number(name, "ui8", value.Integer());
        break;
      case PS_TYPE_STRING: {
        const std::string_view text = value.Narrow();
        Open(name, "string", false, text.empty());
        if (!text.empty()) {
          NarrowText(text);
          Close(name);
        }
        break;
      }
      case PS_TYPE_WSTRING:
      case PS_TYPE_WSTRING_PRESERVE: {
        const std::u16string_view text = value.Wide();
        Open(name, "string", value.Type() == PS_TYPE_WSTRING_PRESERVE, text.empty());
        if (!text.empty()) {
          WideText(text);
          Close(name);
        }
        break;
      }
      case PS_TYPE_BINARY: {
        const CPropertyBlobPtr &blob = value.Blob();
        const uint32_t size = blob ? blob->Size() : 0;
        Open(name, "bin.base64", false, size == 0);
        if (size) {
          Base64(blob->Data(), size);
          Close(name);
        }
        break;
      }
      default:
        break;  // no element for type 0 or unknown codes
    }
  }

  void Open(std::string_view name, const char *type, bool preserve, bool empty) {
    CheckName(name);
    Literal("<");
    Name(name);
    Literal(" dt:dt=\"");
    Ascii(type, std::strlen(type));
    if (preserve) {
      Literal("\" xml:space=\"preserve");
    }
    if (empty) {
      Literal("\"/>");
    } else {
      Literal("\">");
    }
  }

  void Close(std::string_view name) {
    Literal("</");
    Name(name);
    Literal(">");
  }

  template <class T>
  void Number(std::string_view name, const char *type, T value) {
    Open(name, type, false, false);
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, value);
    Ascii(digits, static_cast<size_t>(res.ptr - digits));
    Close(name);
  }

  void Base64(const uint8_t *bytes, uint32_t size) {
    constexpr size_t kGroups = kSlice;  // 3 bytes in, 4 characters out each
    for (size_t at = 0; at < size; at += 3 * kGroups) {
      const size_t n = std::min<size_t>(size - at, 3 * kGroups);
      const size_t chars = base64::EncodedSize(n);
      if constexpr (sizeof(Unit) == 1) {
        base64::Encode(bytes + at, n,
                       reinterpret_cast<char *>(Room(chars + 1)));  // + the codec's NUL
        m_used += chars;
      } else {
        char encoded[4 * kGroups + 1];
        base64::Encode(bytes + at, n, encoded);
        Ascii(encoded, chars);
      }
    }
  }

  static void CheckName(std::string_view name) {
    if (!xmltext::IsElementName(name)) Refuse();
  }

  // A name that passed CheckName.
  void Name(std::string_view name) {
    if constexpr (sizeof(Unit) == 1) {
      Ascii(name.data(), name.size());  // valid UTF-8 that needs no escape
    } else {
      NarrowText(name);
    }
  }

  void WideText(std::u16string_view text) {
    const char16_t *p = text.data();
    const char16_t *const end = p + text.size();
    while (p < end) {
      const char16_t *const stop = p + std::min<size_t>(static_cast<size_t>(end - p), kSlice);
      // Per unit at most an entity, or four bytes for a pair that may run one
      // unit past the slice.
      Unit *o = Room((stop - p) * kMaxEntity + 4);
      while (p < stop) {
        const char16_t c = *p++;
        if (c < 0x80) {
          o = PutAscii(o, c);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
          if (c > 0xDBFF || p == end || *p < 0xDC00 || *p > 0xDFFF) Refuse();  // unpaired surrogate
          const char16_t low = *p++;
          if constexpr (sizeof(Unit) == 1) {
            o = PutUtf8(o, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (low - 0xDC00));
          } else {
            *o++ = c;
            *o++ = low;
          }
        } else {
          if (c >= 0xFFFE) Refuse();
          if constexpr (sizeof(Unit) == 1) {
            o = PutUtf8(o, c);
          } else {
            *o++ = c;
          }
        }
      }
      m_used = static_cast<size_t>(o - m_buffer.get());
    }
  }

  // Narrow text is in the code page (UTF-8): broken sequences become U+FFFD.
  void NarrowText(std::string_view text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = p + text.size();
    while (p < end) {
      const unsigned char *const stop = p + std::min<size_t>(static_cast<size_t>(end - p), kSlice);
      // A sequence may run three bytes past the slice; each byte gives at
      // most an entity or a UTF-16 unit, each sequence at most four bytes.
      Unit *o = Room((stop - p + 3) * kMaxEntity);
      while (p < stop) {
        const unsigned char c = *p;
        if (c < 0x80) {
          o = PutAscii(o, c);
          ++p;
          continue;
        }
        const unsigned char *const at = p;
        const char32_t cp = qz::DecodeUtf8(p, end);
        if (!xmltext::IsXmlChar(cp)) Refuse();  // U+FFFE, U+FFFF, an encoded surrogate
        if constexpr (sizeof(Unit) == 1) {
          if (cp == xmltext::kReplacement) {
            o = PutUtf8(o, cp);
          } else {
            for (const unsigned char *q = at; q < p; ++q) *o++ = static_cast<Unit>(*q);
          }
        } else if (cp < 0x10000) {
          *o++ = static_cast<Unit>(cp);
        } else {
          *o++ = static_cast<Unit>(0xD800 + ((cp - 0x10000) >> 10));
          *o++ = static_cast<Unit>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
      }
      m_used = static_cast<size_t>(o - m_buffer.get());
    }
  }

  // One character below 0x80: as it is, as an entity, or refused.
  static Unit *PutAscii(Unit *o, unsigned c) {
    switch (kAscii.action[c]) {
      case kCopy:
        *o++ = static_cast<Unit>(c);
        return o;
      case kEscape:
        return Entity(o, kAscii.entity[c]);
      default:
        Refuse();
    }
  }

  static Unit *Entity(Unit *o, const char *entity) {
    while (*entity) *o++ = static_cast<Unit>(*entity++);
    return o;
  }

  static Unit *PutUtf8(Unit *o, char32_t c) {
    if (c < 0x800) {
      *o++ = static_cast<Unit>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *o++ = static_cast<Unit>(0xE0 | (c >> 12));
      *o++ = static_cast<Unit>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *o++ = static_cast<Unit>(0xF0 | (c >> 18));
      *o++ = static_cast<Unit>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<Unit>(0x80 | ((c >> 6) & 0x3F));
    }
    *o++ = static_cast<Unit>(0x80 | (c & 0x3F));
    return o;
  }

  template <size_t N>
  void Literal(const char (&text)[N]) {
    Ascii(text, N - 1);
  }

  // Text that needs no escape: names, literals, numbers, base64.
  void Ascii(const char *text, size_t n) {
    while (n > 0) {
      const size_t piece = std::min(n, kSlice);
      Unit *o = Room(piece);
      if constexpr (sizeof(Unit) == 1) {
        std::memcpy(o, text, piece);
      } else {
        for (size_t i = 0; i < piece; ++i)
          o[i] = static_cast<Unit>(static_cast<unsigned char>(text[i]));
      }
      m_used += piece;
      text += piece;
      n -= piece;
    }
  }

  // Room for n (at most kBuffer) more units. Units go through a small buffer
  // into the text, so the text grows by appending (no filling, no per-unit
  // capacity checks).
  Unit *Room(size_t n) {
    if (!m_buffer) m_buffer.reset(new Unit[kBuffer]);
    if (kBuffer - m_used < n) Flush();
    return m_buffer.get() + m_used;
  }

  void Flush() {
    m_out.append(m_buffer.get(), m_used);
    m_used = 0;
  }

  Text Finish() {
    if (m_buffer) Flush();
    return std::move(m_out);
  }

  static constexpr size_t kBuffer = 32768;
  static_assert(kBuffer >= (kSlice + 3) * kMaxEntity, "a slice must fit the buffer");

  Text m_out;
  std::unique_ptr<Unit[]> m_buffer;
  size_t m_used = 0;  // units in the buffer
};

}  // namespace

std::string WriteXmlUtf8(const CPropertySetPtr &set, const char *rootName, uint32_t maxDepth) {
  return CWinXmlWriter<char>().Write(set, rootName, maxDepth);
}

std::u16string WriteXmlUtf16(const CPropertySetPtr &set, const char *rootName, uint32_t maxDepth) {
  return CWinXmlWriter<char16_t>().Write(set, rootName, maxDepth);
}

}  // namespace PropertySets
