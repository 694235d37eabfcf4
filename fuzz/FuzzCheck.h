// Checks shared by the fuzz targets. A failed check aborts, so libFuzzer
// stops and saves the input as a reproducer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/PropertySet.h"

namespace qzfuzz {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;
using PropertySets::CPropertyValue;

// Prints a set entry by entry, without the XML writer (which may be what is
// at fault).
inline void DescribeSet(std::string &out, const CPropertySetPtr &set, int indent) {
  for (const auto &[name, value] : set->GetEntries()) {
    out.append(size_t(indent) * 2, ' ');
    out += name;
    char head[32];
    std::snprintf(head, sizeof head, " (%u)", unsigned(value.Type()));
    out += head;
    switch (value.Type()) {
      case PropertySets::PS_TYPE_SET:
        out += " {\n";
        if (value.NestedSet()) DescribeSet(out, value.NestedSet(), indent + 1);
        out.append(size_t(indent) * 2, ' ');
        out += "}";
        break;
      case PropertySets::PS_TYPE_INT32:
        out += " " + std::to_string(int32_t(uint32_t(value.Integer())));
        break;
      case PropertySets::PS_TYPE_UINT32:
      case PropertySets::PS_TYPE_UINT64:
        out += " " + std::to_string(value.Integer());
        break;
      case PropertySets::PS_TYPE_STRING:
        out += " \"" + std::string(value.Narrow()) + "\"";
        break;
      case PropertySets::PS_TYPE_WSTRING:
      case PropertySets::PS_TYPE_WSTRING_PRESERVE:
        for (char16_t c : value.Wide()) {
          char unit[8];
          std::snprintf(unit, sizeof unit, " %04X", unsigned(c));
          out += unit;
        }
        break;
      case PropertySets::PS_TYPE_BINARY:
        out += " " + std::to_string(value.Blob() ? value.Blob()->Size() : 0) + " bytes";
        break;
      default:
        break;
    }
    out += "\n";
  }
}

inline void DumpSet(const char *label, const CPropertySetPtr &set) {
  std::string text;
  if (set) DescribeSet(text, set, 1);
  std::fprintf(stderr, "%s:%s\n%s", label, set ? "" : " (empty handle)", text.c_str());
}

[[noreturn]] inline void Fail(const char *what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

[[noreturn]] inline void Fail(const char *what, const CPropertySetPtr &a,
                              const CPropertySetPtr &b) {
  DumpSet("first", a);
  DumpSet("second", b);
  Fail(what);
}

inline bool SameSet(const CPropertySetPtr &a, const CPropertySetPtr &b);

inline bool SameValue(const CPropertyValue &a, const CPropertyValue &b) {
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case PropertySets::PS_TYPE_SET:
      return SameSet(a.NestedSet(), b.NestedSet());
    case PropertySets::PS_TYPE_UINT32:
    case PropertySets::PS_TYPE_INT32:
    case PropertySets::PS_TYPE_UINT64:
      return a.Integer() == b.Integer();
    case PropertySets::PS_TYPE_STRING:
      return a.Narrow() == b.Narrow();
    case PropertySets::PS_TYPE_WSTRING:
    case PropertySets::PS_TYPE_WSTRING_PRESERVE:
      return a.Wide() == b.Wide();
    case PropertySets::PS_TYPE_BINARY: {
      const auto &x = a.Blob();
      const auto &y = b.Blob();
      const uint32_t xs = x ? x->Size() : 0;
      const uint32_t ys = y ? y->Size() : 0;
      return xs == ys && (xs == 0 || std::memcmp(x->Data(), y->Data(), xs) == 0);
    }
    default:
      return true;
  }
}

// Same names in the same order with the same types and values, all the way
// down. Two empty handles are the same; an empty handle and an empty set are not.
inline bool SameSet(const CPropertySetPtr &a, const CPropertySetPtr &b) {
  if (!a || !b) return !a && !b;
  if (a.get() == b.get()) return true;
  const auto &x = a->GetEntries();
  const auto &y = b->GetEntries();
  if (x.size() != y.size()) return false;
  for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
    if (i->first != j->first || !SameValue(i->second, j->second)) return false;
  return true;
}

inline bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Why written XML is not XML 1.0 as far as its characters go (raw, or as
// character references), or null. A strict peer refuses the whole document
// for one such character. The grammar of names is not checked.
inline const char *XmlCharProblem(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return "the writer produced invalid UTF-8";
    uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) return "the writer produced invalid UTF-8";
      c = c << 6 | (cont & 0x3F);
    }
    if (!IsXmlChar(c)) return "the writer produced a character that XML 1.0 does not allow";
    if (c == '&' && i + 2 < text.size() && text[i + 1] == '#') {
      const bool hex = text[i + 2] == 'x';
      uint64_t value = 0;
      size_t k = i + (hex ? 3 : 2);
      for (; k < text.size() && text[k] != ';' && value <= 0x10FFFF; ++k) {
        const char d = text[k];
        const int digit = d >= '0' && d <= '9'          ? d - '0'
                          : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                          : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                        : -1;
        if (digit < 0) return "the writer produced a malformed character reference";
        value = value * (hex ? 16 : 10) + uint64_t(digit);
      }
      if (value > 0x10FFFF || !IsXmlChar(uint32_t(value)))
        return "the writer produced a character reference that XML 1.0 does not allow";
    }
    i += n;
  }
  return nullptr;
}

// Reading with duplicates allowed keeps nested sets of one name side by side
// while a scalar replaces the first entry of its name, so a set where a
// scalar shares its name cannot read back as itself. True when no set in the
// tree has such a name.
inline bool ScalarNamesUnique(const CPropertySetPtr &set) {
  if (!set) return true;
  const auto &entries = set->GetEntries();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->second.Type() == PropertySets::PS_TYPE_SET) {
      if (!ScalarNamesUnique(it->second.NestedSet())) return false;
    } else if (entries.count(it->first) > 1) {
      return false;
    }
  }
  return true;
}

}  // namespace qzfuzz
