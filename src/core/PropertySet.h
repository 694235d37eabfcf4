// Property sets: ordered trees of named, typed values. Everything the system
// sends, receives or stores travels as one of these.
//
// Reference counts are plain integers: a set and everything reachable from it
// belong to one thread at a time. (A large set keeps late puts and removals
// aside until its next read, so even reads of a set that was changed count
// as changes.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// Header and bytes live in one allocation.
class CPropertyBlob {
 public:
  CPropertyBlob(const CPropertyBlob &) = delete;
  CPropertyBlob &operator=(const CPropertyBlob &) = delete;

  const uint8_t *Data() const noexcept { return reinterpret_cast<const uint8_t *>(this + 1); }
  uint32_t Size() const noexcept { return m_size; }

 private:
  friend class CPropertyBlobPtr;
  explicit CPropertyBlob(uint32_t size) noexcept : m_size(size) {}
  ~CPropertyBlob() = default;
  int32_t m_refs = 1;
  uint32_t m_size = 0;
};

class CPropertyBlobPtr {
 public:
  CPropertyBlobPtr() noexcept = default;
  static CPropertyBlobPtr Copy(const void *bytes, uint32_t size);
  CPropertyBlobPtr(const CPropertyBlobPtr &other) noexcept;
  CPropertyBlobPtr(CPropertyBlobPtr &&other) noexcept : m_blob(other.m_blob) {
    other.m_blob = nullptr;
  }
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
// Sixteen bytes: the type and one word (an integer, a nested set, a blob, or
// a text block holding the length, the units and a NUL).
class CPropertyValue {
 public:
  CPropertyValue() noexcept : m_integer(0) {}
  CPropertyValue(const CPropertyValue &other);
  CPropertyValue(CPropertyValue &&other) noexcept;
  CPropertyValue &operator=(const CPropertyValue &other);
  CPropertyValue &operator=(CPropertyValue &&other) noexcept;
  ~CPropertyValue();

  static CPropertyValue UInt32(uint32_t v);
  static CPropertyValue Int32(int32_t v);
  static CPropertyValue UInt64(uint64_t v);
  static CPropertyValue String(const char *text);
  // Texts are stored up to their first NUL.
  static CPropertyValue String(std::string_view text);
  static CPropertyValue WString(const char16_t *text, bool preserve);
  static CPropertyValue WString(std::u16string_view text, bool preserve);
  static CPropertyValue WString(std::u16string &&text, bool preserve);
  static CPropertyValue Binary(const void *bytes, uint32_t size);
  static CPropertyValue Set(const CPropertySetPtr &child);

  PS_TYPE Type() const noexcept { return m_type; }
  // Integer of types 2, 3 (low 32 bits) and 4; 0 for other types.
  uint64_t Integer() const noexcept;
  // Texts are empty for other types; data() is always NUL-terminated and
  // stays valid while the value lives unchanged.
  std::string_view Narrow() const noexcept;
  std::u16string_view Wide() const noexcept;
  // Empty handles for other types.
  const CPropertySetPtr &NestedSet() const noexcept;
  const CPropertyBlobPtr &Blob() const noexcept;

 private:
  friend class CPropertySet;
  void Destroy() noexcept;
  void CopyFrom(const CPropertyValue &other);
  void MoveFrom(CPropertyValue &other) noexcept;

  PS_TYPE m_type = PS_TYPE_NONE;
  // The text lives in its set's own block, which frees it. Only values inside
  // that set carry it (they move only within it); copies own their text.
  bool m_lent = false;
  union {
    uint64_t m_integer;
    CPropertySetPtr m_set;
    CPropertyBlobPtr m_blob;
    void *m_text;  // null for an empty text
  };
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
  using Entry = std::pair<std::string, CPropertyValue>;

  // The entries in name order (names compare as unsigned bytes, a prefix
  // first: std::string's order); entries of one name in the order added.
  class Entries {
   public:
    using value_type = Entry;
    using const_iterator = std::vector<Entry>::const_iterator;
    using iterator = const_iterator;

    const_iterator begin() const noexcept { return m_items.begin(); }
    const_iterator end() const noexcept { return m_items.end(); }
    size_t size() const noexcept { return m_items.size(); }
    bool empty() const noexcept { return m_items.empty(); }
    const_iterator lower_bound(std::string_view name) const noexcept;
    const_iterator upper_bound(std::string_view name) const noexcept;
    size_t count(std::string_view name) const noexcept;

   private:
    friend class CPropertySet;
    std::vector<Entry> m_items;
  };

  // expectedEntries reserves room (a reader that knows the count); no limit.
  static CPropertySetPtr Create(size_t expectedEntries = 0);
  // Also keeps textRoom bytes in the set's own block for the texts of
  // PutLocalWString, so a reader needs no heap block per text.
  static CPropertySetPtr Create(size_t expectedEntries, size_t textRoom);
  // Room a text of n UTF-16 units takes there.
  static size_t LocalTextRoom(size_t units) noexcept;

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
  // SetWString (type 6) with the text in the set's own room while it lasts
  // (a replaced text's room is not reused); beyond it, a heap block.
  void PutLocalWString(const char *name, std::u16string_view text);

  // Reads: an absent name, or a first entry of another type, gives false and
  // leaves the output untouched. A value pointer (Find) and the references
  // GetEntries hands out hold until the set is next changed; text and blob
  // pointers (GetString, GetWString, GetBinary) while their entry lives.
  const CPropertyValue *Find(const char *name) const;
  PS_TYPE GetType(const char *name) const;
  bool GetPropertySet(const char *name, CPropertySetPtr &out) const;
  // Type 2 writes the value; type 3 answers true but writes nothing (callers
  // rely on this to keep their default).
  bool GetUInt32(const char *name, uint32_t &out) const;
  bool GetInt32(const char *name, int32_t &out) const;    // type 3 only
  bool GetUInt64(const char *name, uint64_t &out) const;  // type 4 only
  bool GetString(const char *name, const char *&out) const;
  bool GetWString(const char *name, const char16_t *&out) const;  // types 6 and 8
  // A type-7 value without a blob gives a null pointer and length 0.
  bool GetBinary(const char *name, const uint8_t *&bytes, uint32_t &length) const;

  // Removes every entry of this name; true when there was one.
  bool Remove(const char *name);
  // GetPropertySet, then Remove when it found a set, in one lookup.
  bool TakePropertySet(const char *name, CPropertySetPtr &out);

  size_t Count() const;
  bool Empty() const noexcept { return m_entries.m_items.size() == m_removed && m_pending.empty(); }
  const Entries &GetEntries() const {
    if (!m_pending.empty() || m_removed) Settle();
    return m_entries;
  }
  void RemoveAll();

 private:
  friend class CPropertySetPtr;
  // A put that arrived out of name order into a large set. Such puts wait
  // and are merged in one sorted pass before the next read of the entries,
  // so building a large set in any order stays O(n log n).
  struct PendingPut {
    Entry entry;
    bool allowDuplicate;
  };

  CPropertySet() = default;
  ~CPropertySet() = default;
  static void Release(CPropertySet *set) noexcept;
  static void Destroy(CPropertySet *set) noexcept;
  void Insert(std::string_view name, CPropertyValue &&value, bool allowDuplicate);
  void Settle() const;
  std::vector<Entry>::iterator FindLive(std::string_view name) const;
  void MarkRemoved(CPropertyValue &value) const noexcept;

  // Type of an entry that Remove took out (never handed out).
  static constexpr PS_TYPE kRemoved = static_cast<PS_TYPE>(0xFFFFFFFFu);

  int32_t m_refs = 1;
  // Sorted by name. Removal only marks an entry (so taking entries out of a
  // large set one by one stays cheap); pending puts follow in time. Both are
  // settled before the entries are handed out.
  mutable Entries m_entries;
  mutable size_t m_removed = 0;
  mutable std::vector<PendingPut> m_pending;
  // Free text room in the set's own block (Create with textRoom); the
  // entries that point into it never free it.
  char *m_room = nullptr;
  char *m_roomEnd = nullptr;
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
