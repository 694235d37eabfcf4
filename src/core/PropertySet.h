// Property sets: ordered trees of named, typed values. Everything the system
// sends, receives or stores travels as one of these.
//
// Reference counts are plain integers: a set and everything reachable from it
// belong to one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace PropertySets {

// The numbers are fixed: other code and stored data test them directly.
enum PS_TYPE : uint32_t {
  PS_TYPE_NONE = 0,
  PS_TYPE_SET = 1,
  PS_TYPE_UINT32 = 2,
  PS_TYPE_INT32 = 3,
  PS_TYPE_UINT64 = 4,
  PS_TYPE_STRING = 5,
  PS_TYPE_WSTRING = 6,
  PS_TYPE_BINARY = 7,
  PS_TYPE_WSTRING_PRESERVE = 8,
};

class CPropertySet;
class CPropertyBlob;

// Intrusive reference-counting handle. Empty means "no set".
class CPropertySetPtr {
 public:
  CPropertySetPtr() noexcept = default;
  CPropertySetPtr(const CPropertySetPtr &other) noexcept;
  CPropertySetPtr(CPropertySetPtr &&other) noexcept : m_set(other.m_set) { other.m_set = nullptr; }
  // Takes over one reference that the caller already owns.
  static CPropertySetPtr Adopt(CPropertySet *set) noexcept;
  ~CPropertySetPtr();

  CPropertySetPtr &operator=(const CPropertySetPtr &other) noexcept;
  CPropertySetPtr &operator=(CPropertySetPtr &&other) noexcept;

  CPropertySet *get() const noexcept { return m_set; }
  CPropertySet *operator->() const noexcept { return m_set; }
  CPropertySet &operator*() const noexcept { return *m_set; }
  explicit operator bool() const noexcept { return m_set != nullptr; }
  void reset() noexcept;
  // Hands the reference back without releasing it (used by non-recursive teardown).
  CPropertySet *release() noexcept {
    CPropertySet *s = m_set;
    m_set = nullptr;
    return s;
  }

 private:
  CPropertySet *m_set = nullptr;
};

// The bytes behind a binary value; shared, never copied, by values that copy it.
class CPropertyBlob {
 public:
  CPropertyBlob(const CPropertyBlob &) = delete;
  CPropertyBlob &operator=(const CPropertyBlob &) = delete;

  const uint8_t *Data() const noexcept { return m_data; }
  uint32_t Size() const noexcept { return m_size; }

 private:
  friend class CPropertyBlobPtr;
  CPropertyBlob(const void *bytes, uint32_t size);
  ~CPropertyBlob();
  int32_t m_refs = 1;
  uint8_t *m_data = nullptr;
  uint32_t m_size = 0;
};

class CPropertyBlobPtr {
 public:
  CPropertyBlobPtr() noexcept = default;
  static CPropertyBlobPtr Copy(const void *bytes, uint32_t size);
  CPropertyBlobPtr(const CPropertyBlobPtr &other) noexcept;
  CPropertyBlobPtr(CPropertyBlobPtr &&other) noexcept : m_blob(other.m_blob) { other.m_blob = nullptr; }
  ~CPropertyBlobPtr();
  CPropertyBlobPtr &operator=(CPropertyBlobPtr other) noexcept {
    std::swap(m_blob, other.m_blob);
    return *this;
  }
  const CPropertyBlob *get() const noexcept { return m_blob; }
  const CPropertyBlob *operator->() const noexcept { return m_blob; }
  explicit operator bool() const noexcept { return m_blob != nullptr; }

 private:
  CPropertyBlob *m_blob = nullptr;
};

// One typed value. Only the member that belongs to the type carries meaning.
class CPropertyValue {
 public:
  CPropertyValue() = default;
  static CPropertyValue UInt32(uint32_t v);
  static CPropertyValue Int32(int32_t v);
  static CPropertyValue UInt64(uint64_t v);
  static CPropertyValue String(const char *text);
  static CPropertyValue WString(const char16_t *text, bool preserve);
  // Takes the text up to its first NUL.
  static CPropertyValue WString(std::u16string &&text, bool preserve);
  static CPropertyValue Binary(const void *bytes, uint32_t size);
  static CPropertyValue Set(const CPropertySetPtr &child);

  PS_TYPE Type() const noexcept { return m_type; }
  // Integer of types 2, 3 (low 32 bits) and 4; 0 for other types.
  uint64_t Integer() const noexcept;
  // Texts are empty for other types.
  const std::string &Narrow() const noexcept;
  const std::u16string &Wide() const noexcept;
  // Empty handles for other types.
  const CPropertySetPtr &NestedSet() const noexcept;
  const CPropertyBlobPtr &Blob() const noexcept;

 private:
  friend class CPropertySet;
  PS_TYPE m_type = PS_TYPE_NONE;
  std::variant<uint64_t, std::string, std::u16string, CPropertySetPtr, CPropertyBlobPtr> m_data;
};

// Receives each entry of a set in entry order (see Accept).
class IPropertyVisitor {
 public:
  virtual void VisitBinary(const char *name, const uint8_t *bytes, uint32_t length) = 0;
  virtual void VisitWString(const char *name, const char16_t *text, bool preserve) = 0;
  virtual void VisitString(const char *name, const char *text) = 0;
  virtual void VisitUInt64(const char *name, uint64_t value) = 0;
  virtual void VisitInt32(const char *name, int32_t value) = 0;
  virtual void VisitUInt32(const char *name, uint32_t value) = 0;
  virtual void VisitPropertySet(const char *name, const CPropertySetPtr &child) = 0;

 protected:
  ~IPropertyVisitor() = default;
};

class CPropertySet {
 public:
  // Names compare as unsigned bytes, shorter prefix first: exactly std::string's order.
  using Entries = std::multimap<std::string, CPropertyValue, std::less<>>;

  static CPropertySetPtr Create();

  CPropertySet(const CPropertySet &) = delete;
  CPropertySet &operator=(const CPropertySet &) = delete;

  // Without allowDuplicate, the first entry of that name is replaced; the new
  // entry always goes after the remaining entries of the same name.
  void Put(const char *name, const CPropertyValue &value, bool allowDuplicate);
  void Put(const char *name, CPropertyValue &&value, bool allowDuplicate);

  void SetPropertySet(const char *name, const CPropertySetPtr &child, bool allowDuplicate = false);
  void SetUInt32(const char *name, uint32_t value);
  void SetInt32(const char *name, int32_t value);
  void SetUInt64(const char *name, uint64_t value);
  void SetString(const char *name, const char *text);
  void SetString(const char *name, const std::string &text) { SetString(name, text.c_str()); }
  void SetWString(const char *name, const char16_t *text, bool preserve = false);
  void SetWString(const char *name, const std::u16string &text, bool preserve = false) {
    SetWString(name, text.c_str(), preserve);
  }
  void SetBinary(const char *name, const void *bytes, uint32_t length);

  // Reads: an absent name, or a first entry of another type, gives false and
  // leaves the output untouched.
  const CPropertyValue *Find(const char *name) const;
  PS_TYPE GetType(const char *name) const;
  bool GetPropertySet(const char *name, CPropertySetPtr &out) const;
  // Type 2 writes the value; type 3 answers true but writes nothing (callers
  // rely on this to keep their default).
  bool GetUInt32(const char *name, uint32_t &out) const;
  bool GetString(const char *name, const char *&out) const;
  bool GetWString(const char *name, const char16_t *&out) const;  // types 6 and 8
  // A type-7 value without a blob gives a null pointer and length 0.
  bool GetBinary(const char *name, const uint8_t *&bytes, uint32_t &length) const;

  // Removes every entry of this name; true when there was one.
  bool Remove(const char *name);

  size_t Count() const noexcept { return m_entries.size(); }
  bool Empty() const noexcept { return m_entries.empty(); }
  const Entries &GetEntries() const noexcept { return m_entries; }
  void RemoveAll();

 private:
  friend class CPropertySetPtr;
  CPropertySet() = default;
  ~CPropertySet() = default;
  static void Release(CPropertySet *set) noexcept;

  int32_t m_refs = 1;
  Entries m_entries;
};

// Handle forms used by the settings classes.
void EnsureSet(CPropertySetPtr &handle);
bool IsEmpty(const CPropertySetPtr &handle);
void Clear(CPropertySetPtr &handle);
void SetUInt32(CPropertySetPtr &handle, const char *name, uint32_t value);
void SetWString(CPropertySetPtr &handle, const char *name, const char16_t *text);
void SetWString(CPropertySetPtr &handle, const char *name, const std::u16string &text);
bool Remove(CPropertySetPtr &handle, const char *name);
// Type 5 converted from UTF-8, types 6 and 8 copied; false otherwise.
bool GetText(const CPropertySetPtr &handle, const char *name, std::u16string &out);
// Presents every entry (duplicates included) in entry order; types 0 and
// unknown codes are skipped. An empty handle does nothing.
void Accept(const CPropertySetPtr &handle, IPropertyVisitor &visitor);

// Walks the distinct names of a set in order.
class CPropertySetEnum {
 public:
  explicit CPropertySetEnum(const CPropertySetPtr &set) : m_set(set) {}
  bool Next();
  // The name the enumerator stands on; empty before the first Next.
  const char *CurrentName() const noexcept { return m_current.c_str(); }
  bool GetPropertySet(CPropertySetPtr &out) const;

 private:
  CPropertySetPtr m_set;
  std::string m_current;
  bool m_started = false;
  bool m_finished = false;
};

}  // namespace PropertySets
