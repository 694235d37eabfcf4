// A property set: an ordered tree of named, typed values, the form in which
// every request, reply and settings object of the service travels.
//
// This is a value: copying a PropertySet copies the whole tree, and nested
// sets are read and stored as copies, so no two objects ever share a tree.
// That is what lets a set move freely between threads (one thread at a time
// per object, as for any standard container).
//
// Names are short ASCII keys; entries stand in name order (byte order).
// Texts are UTF-8 here and travel as UTF-16; invalid UTF-8 becomes U+FFFD.
// As with the standard containers, running out of memory throws
// std::bad_alloc; nothing else here throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qzsett/Export.h"
#include "qzsett/RootXml.h"

namespace qzsett {

namespace detail {
struct PropertySetAccess;
}

class QZSETT_CPP_API PropertySet {
 public:
  // The type codes of the wire; a name that is absent has Type::None.
  enum class Type : uint32_t {
    None = 0,
    Set = 1,
    UInt32 = 2,
    Int32 = 3,
    UInt64 = 4,
    String = 5,   // 8-bit text
    WString = 6,  // wide text
    Binary = 7,
    WStringPreserve = 8,  // wide text whose white space is kept
  };

  PropertySet();
  ~PropertySet();
  PropertySet(const PropertySet &other);
  PropertySet &operator=(const PropertySet &other);
  PropertySet(PropertySet &&other) noexcept;
  PropertySet &operator=(PropertySet &&other) noexcept;

  bool Empty() const;
  // Number of entries.
  size_t Count() const;
  // The distinct names, in order.
  std::vector<std::string> Names() const;
  Type TypeOf(const std::string &name) const;
  void Clear();
  // True when there was an entry of that name.
  bool Remove(const std::string &name);

  // Setters replace the first entry of the name.
  void SetUInt32(const std::string &name, uint32_t value);
  void SetInt32(const std::string &name, int32_t value);
  void SetUInt64(const std::string &name, uint64_t value);
  void SetText(const std::string &name, const std::string &utf8);        // wide text (type 6)
  void SetNarrowText(const std::string &name, const std::string &text);  // 8-bit text (type 5)
  void SetBinary(const std::string &name, const std::vector<uint8_t> &bytes);
  void SetSet(const std::string &name, const PropertySet &child);  // stores a copy

  // Getters give false, leaving out alone, when the name is absent or its
  // value has another type. GetText takes narrow and wide texts.
  bool GetUInt32(const std::string &name, uint32_t &out) const;
  bool GetInt32(const std::string &name, int32_t &out) const;
  bool GetUInt64(const std::string &name, uint64_t &out) const;
  bool GetText(const std::string &name, std::string &utf8) const;
  bool GetBinary(const std::string &name, std::vector<uint8_t> &out) const;
  bool GetSet(const std::string &name, PropertySet &out) const;  // a copy

  // The XML form with root kRootXml. ToXml gives "" for an empty set and
  // for a set holding a value the XML form cannot carry (an empty binary).
  std::string ToXml() const;
  // False, leaving out alone, for text that is not such a document.
  static bool FromXml(const std::string &xml, PropertySet &out);

 private:
  friend struct detail::PropertySetAccess;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qzsett
