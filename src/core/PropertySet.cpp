/*
 * Implements reference-counted property sets. CPropertySetPtr and CPropertyBlobPtr count
 * references stored inside the objects they point to. CPropertyValue is a tagged union of an
 * integer, a text block, a blob or a nested set. CPropertySet keeps its entries in a vector sorted
 * by name, queues out-of-order puts in m_pending and marks removals in place; Settle folds both in
 * before lookups. Text can be lent from room allocated right after the set. Nested sets are torn
 * down without recursion. Free functions offer handle forms that create a set on demand.
 */
#include "core/PropertySet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "platform/TextConv.h"

namespace PropertySets {

namespace {
// Set on a count that reached zero, so references taken and dropped during
// teardown can never bring it to zero a second time.
constexpr int32_t kDyingCount = static_cast<int32_t>(0xC0000001u);
}  // namespace

// ---- CPropertySetPtr -------------------------------------------------------

CPropertySetPtr::CPropertySetPtr(const CPropertySetPtr &other) noexcept : m_set(other.m_set) {
  // Copying shares the set and only raises its count; nothing is duplicated.
  if (m_set) ++m_set->m_refs;
}

// Takes over a reference the set already counts without incrementing. Create uses it on a freshly
// built set.
CPropertySetPtr CPropertySetPtr::Adopt(CPropertySet *set) noexcept {
  CPropertySetPtr p;
  p.m_set = set;
  return p;
}

CPropertySetPtr::~CPropertySetPtr() { reset(); }

// Self-assignment works because the incoming reference is taken before the old one is dropped.
CPropertySetPtr &CPropertySetPtr::operator=(const CPropertySetPtr &other) noexcept {
  // Take the new reference before dropping the old one: self-assignment is safe.
  CPropertySet *incoming = other.m_set;
  if (incoming) ++incoming->m_refs;
  CPropertySet *old = m_set;
  m_set = incoming;
  if (old) CPropertySet::Release(old);
  return *this;
}

// other is cleared before the old set is released, so teardown started by that release never sees
// two handles to the same set here.
CPropertySetPtr &CPropertySetPtr::operator=(CPropertySetPtr &&other) noexcept {
  if (this != &other) {
    CPropertySet *old = m_set;
    m_set = other.m_set;
    other.m_set = nullptr;
    if (old) CPropertySet::Release(old);
  }
  return *this;
}

// m_set is cleared before Release, so any code run during teardown finds this handle already
// empty.
void CPropertySetPtr::reset() noexcept {
  CPropertySet *old = m_set;
  m_set = nullptr;
  if (old) CPropertySet::Release(old);
}

// Drops one reference. When a set dies, its nested sets are released through
// an explicit work list instead of recursion, so a deep chain cannot exhaust
// the stack.
void CPropertySet::Release(CPropertySet *set) noexcept {
  // For example, a count of 2 drops to 1 and returns. Only the last reference goes on to tear the
  // set down.
  if (--set->m_refs != 0) return;
  set->m_refs = kDyingCount;
  std::vector<CPropertySet *> dying;
  dying.push_back(set);
  // Takes the pointer out of a nested value without touching the count, then drops the count here.
  // A child whose count reaches zero is queued rather than destroyed inside this call.
  auto detach = [&dying](CPropertyValue &value) noexcept {
    if (value.m_type != PS_TYPE_SET) return;
    CPropertySet *c = value.m_set.release();
    if (c && --c->m_refs == 0) {
      c->m_refs = kDyingCount;
      try {
        dying.push_back(c);
      } catch (...) {
        // No memory for the work list: fall back to the recursive path.
        c->m_refs = 1;
        CPropertySetPtr::Adopt(c);
      }
    }
  };
  while (!dying.empty()) {
    CPropertySet *s = dying.back();
    dying.pop_back();
    // Both settled entries and pending puts hold references, so both must be scanned before the
    // set is freed.
    for (Entry &entry : s->m_entries.m_items) detach(entry.second);
    for (PendingPut &put : s->m_pending) detach(put.entry.second);
    Destroy(s);
  }
}

// ---- CPropertyBlob ---------------------------------------------------------

CPropertyBlobPtr CPropertyBlobPtr::Copy(const void *bytes, uint32_t size) {
  // A null source makes an empty blob even when size is non-zero.
  if (!bytes) size = 0;
  // One allocation holds the blob object and its bytes; the destructor below frees it with the
  // matching operator delete.
  void *raw = ::operator new(sizeof(CPropertyBlob) + size);
  CPropertyBlobPtr p;
  p.m_blob = new (raw) CPropertyBlob(size);
  if (size) std::memcpy(const_cast<uint8_t *>(p.m_blob->Data()), bytes, size);
  return p;
}

CPropertyBlobPtr::CPropertyBlobPtr(const CPropertyBlobPtr &other) noexcept : m_blob(other.m_blob) {
  if (m_blob) ++m_blob->m_refs;
}

CPropertyBlobPtr::~CPropertyBlobPtr() {
  // Same last-reference rule as Release, without a work list, since a blob holds no nested values.
  if (m_blob && --m_blob->m_refs == 0) {
    m_blob->m_refs = kDyingCount;
    m_blob->~CPropertyBlob();
    ::operator delete(m_blob);
  }
}

// ---- CPropertyValue --------------------------------------------------------

namespace {

// A text block: its length, then the units and a NUL.
struct TextHeader {
  size_t length;
};

template <class Unit>
Unit *TextUnits(void *block) noexcept {
  return reinterpret_cast<Unit *>(static_cast<TextHeader *>(block) + 1);
}

template <class Unit>
void *NewText(const Unit *units, size_t length) {
  // Text stops at the first NUL: "ab\0c" with length 4 is stored as "ab". Text that ends up empty
  // is stored as a null block.
  for (size_t i = 0; i < length; ++i)
    if (units[i] == 0) {
      length = i;
      break;
    }
  if (length == 0) return nullptr;
  // Rejects lengths whose header plus units plus NUL would overflow size_t.
  if (length > (SIZE_MAX - sizeof(TextHeader)) / sizeof(Unit) - 1)
    throw std::length_error("text too long");
  void *block = ::operator new(sizeof(TextHeader) + (length + 1) * sizeof(Unit));
  static_cast<TextHeader *>(block)->length = length;
  Unit *dst = TextUnits<Unit>(block);
  std::memcpy(dst, units, length * sizeof(Unit));
  dst[length] = 0;
  return block;
}

template <class Unit>
void *CopyText(const void *block) {
  if (!block) return nullptr;
  const size_t length = static_cast<const TextHeader *>(block)->length;
  void *copy = ::operator new(sizeof(TextHeader) + (length + 1) * sizeof(Unit));
  // Header, units and NUL are copied in one memcpy. The copy is always a fresh heap block,
  // whatever storage the source used.
  std::memcpy(copy, block, sizeof(TextHeader) + (length + 1) * sizeof(Unit));
  return copy;
}

template <class Unit>
std::basic_string_view<Unit> TextView(void *block) noexcept {
  // Null blocks map to a real empty array, so data() on the view is always a NUL-terminated string
  // that callers such as GetString and Accept can hand out.
  static const Unit kEmpty[1] = {0};
  if (!block) return std::basic_string_view<Unit>(kEmpty, 0);
  return std::basic_string_view<Unit>(TextUnits<Unit>(block),
                                      static_cast<TextHeader *>(block)->length);
}

bool IsWide(PS_TYPE t) noexcept { return t == PS_TYPE_WSTRING || t == PS_TYPE_WSTRING_PRESERVE; }

}  // namespace

CPropertyValue::CPropertyValue(const CPropertyValue &other) : m_integer(0) { CopyFrom(other); }

CPropertyValue::CPropertyValue(CPropertyValue &&other) noexcept : m_integer(0) { MoveFrom(other); }

CPropertyValue &CPropertyValue::operator=(const CPropertyValue &other) {
  if (this != &other) {
    CPropertyValue copy(other);  // may throw; this stays as it was
    Destroy();
    MoveFrom(copy);
  }
  return *this;
}

CPropertyValue &CPropertyValue::operator=(CPropertyValue &&other) noexcept {
  if (this != &other) {
    Destroy();
    MoveFrom(other);
  }
  return *this;
}

CPropertyValue::~CPropertyValue() { Destroy(); }

void CPropertyValue::Destroy() noexcept {
  switch (m_type) {
    case PS_TYPE_SET:
      m_set.~CPropertySetPtr();
      break;
    case PS_TYPE_BINARY:
      m_blob.~CPropertyBlobPtr();
      break;
    case PS_TYPE_STRING:
    case PS_TYPE_WSTRING:
    case PS_TYPE_WSTRING_PRESERVE:
      // Lent text lives in the set's own trailing room and is freed with the set block, so the
      // value must not delete it.
      if (!m_lent) ::operator delete(m_text);
      break;
    default:
      break;
  }
  m_type = PS_TYPE_NONE;
  m_lent = false;
  m_integer = 0;
}

// Expects this to be empty (type none).
void CPropertyValue::CopyFrom(const CPropertyValue &other) {
  switch (other.m_type) {
    case PS_TYPE_SET:
      // The union member is not alive while the type is none, so it is built in place with
      // placement new.
      new (&m_set) CPropertySetPtr(other.m_set);
      break;
    case PS_TYPE_BINARY:
      new (&m_blob) CPropertyBlobPtr(other.m_blob);
      break;
    case PS_TYPE_STRING:
      m_text = CopyText<char>(other.m_text);
      break;
    case PS_TYPE_WSTRING:
    case PS_TYPE_WSTRING_PRESERVE:
      m_text = CopyText<char16_t>(other.m_text);
      break;
    default:
      m_integer = other.m_integer;
      break;
  }
  m_type = other.m_type;
}

// Expects this to be empty; leaves other empty.
void CPropertyValue::MoveFrom(CPropertyValue &other) noexcept {
  switch (other.m_type) {
    case PS_TYPE_SET:
      new (&m_set) CPropertySetPtr(std::move(other.m_set));
      // Union members need their lifetimes ended by hand; the moved-from handle is null, so this
      // releases nothing.
      other.m_set.~CPropertySetPtr();
      break;
    case PS_TYPE_BINARY:
      new (&m_blob) CPropertyBlobPtr(std::move(other.m_blob));
      other.m_blob.~CPropertyBlobPtr();
      break;
    case PS_TYPE_STRING:
    case PS_TYPE_WSTRING:
    case PS_TYPE_WSTRING_PRESERVE:
      m_text = other.m_text;
      break;
    default:
      m_integer = other.m_integer;
      break;
  }
  m_type = other.m_type;
  m_lent = other.m_lent;  // moves stay inside one set
  other.m_type = PS_TYPE_NONE;
  other.m_lent = false;
  other.m_integer = 0;
}

CPropertyValue CPropertyValue::UInt32(uint32_t v) {
  CPropertyValue r;
  r.m_type = PS_TYPE_UINT32;
  r.m_integer = v;
  return r;
}

CPropertyValue CPropertyValue::Int32(int32_t v) {
  CPropertyValue r;
  r.m_type = PS_TYPE_INT32;
  // Stored zero-extended: -1 becomes 0xFFFFFFFF. Integer masks to 32 bits, and GetInt32 casts it
  // back to -1.
  r.m_integer = uint64_t{static_cast<uint32_t>(v)};
  return r;
}

CPropertyValue CPropertyValue::UInt64(uint64_t v) {
  CPropertyValue r;
  r.m_type = PS_TYPE_UINT64;
  r.m_integer = v;
  return r;
}

CPropertyValue CPropertyValue::String(const char *text) {
  return String(text ? std::string_view(text) : std::string_view());
}

CPropertyValue CPropertyValue::String(std::string_view text) {
  CPropertyValue r;
  r.m_text = NewText(text.data(), text.size());
  r.m_type = PS_TYPE_STRING;
  return r;
}

CPropertyValue CPropertyValue::WString(const char16_t *text, bool preserve) {
  return WString(text ? std::u16string_view(text) : std::u16string_view(), preserve);
}

CPropertyValue CPropertyValue::WString(std::u16string_view text, bool preserve) {
  CPropertyValue r;
  r.m_text = NewText(text.data(), text.size());
  r.m_type = preserve ? PS_TYPE_WSTRING_PRESERVE : PS_TYPE_WSTRING;
  return r;
}

CPropertyValue CPropertyValue::WString(std::u16string &&text, bool preserve) {
  return WString(std::u16string_view(text), preserve);
}

CPropertyValue CPropertyValue::Binary(const void *bytes, uint32_t size) {
  CPropertyValue r;
  new (&r.m_blob) CPropertyBlobPtr(CPropertyBlobPtr::Copy(bytes, size));
  r.m_type = PS_TYPE_BINARY;
  return r;
}

CPropertyValue CPropertyValue::Set(const CPropertySetPtr &child) {
  CPropertyValue r;
  new (&r.m_set) CPropertySetPtr(child);
  r.m_type = PS_TYPE_SET;
  return r;
}

uint64_t CPropertyValue::Integer() const noexcept {
  switch (m_type) {
    case PS_TYPE_UINT32:
    case PS_TYPE_INT32:
      // Only the low 32 bits are meaningful for the 32-bit types, whatever else m_integer holds.
      return m_integer & 0xFFFFFFFFu;
    case PS_TYPE_UINT64:
      return m_integer;
    default:
      return 0;
  }
}

std::string_view CPropertyValue::Narrow() const noexcept {
  // A value of another type reads as empty text rather than reinterpreting the union.
  return TextView<char>(m_type == PS_TYPE_STRING ? m_text : nullptr);
}

std::u16string_view CPropertyValue::Wide() const noexcept {
  return TextView<char16_t>(IsWide(m_type) ? m_text : nullptr);
}

const CPropertySetPtr &CPropertyValue::NestedSet() const noexcept {
  static const CPropertySetPtr kEmpty;
  return m_type == PS_TYPE_SET ? m_set : kEmpty;
}

const CPropertyBlobPtr &CPropertyValue::Blob() const noexcept {
  static const CPropertyBlobPtr kEmpty;
  return m_type == PS_TYPE_BINARY ? m_blob : kEmpty;
}

// ---- CPropertySet ----------------------------------------------------------

namespace {

// Below this size an out-of-order put is inserted in place at once.
constexpr size_t kInPlaceInsertLimit = 64;

// Byte-wise "a < b" for the short names sets hold, without a library call.
inline bool ShortNameLess(std::string_view a, std::string_view b) noexcept {
  // Compares bytes as unsigned, matching std::string ordering, which Insert and Settle use. The
  // two orderings must agree, or the sorted vector would break. When one name is a prefix of the
  // other, the shorter sorts first: "ab" < "abc".
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

struct NameLess {
  // A heterogeneous comparator, so lower_bound and upper_bound can search by string_view without
  // building a std::string.
  bool operator()(const CPropertySet::Entry &e, std::string_view name) const noexcept {
    return e.first < name;
  }
  bool operator()(std::string_view name, const CPropertySet::Entry &e) const noexcept {
    return name < e.first;
  }
};

}  // namespace

CPropertySet::Entries::const_iterator CPropertySet::Entries::lower_bound(
    std::string_view name) const noexcept {
  return std::lower_bound(m_items.begin(), m_items.end(), name, NameLess());
}

CPropertySet::Entries::const_iterator CPropertySet::Entries::upper_bound(
    std::string_view name) const noexcept {
  return std::upper_bound(m_items.begin(), m_items.end(), name, NameLess());
}

size_t CPropertySet::Entries::count(std::string_view name) const noexcept {
  // Counts every entry in the name's run, including removal marks still present.
  return static_cast<size_t>(upper_bound(name) - lower_bound(name));
}

CPropertySetPtr CPropertySet::Create(size_t expectedEntries) { return Create(expectedEntries, 0); }

// textRoom bytes follow the set in the same block. The static_assert keeps the first TextHeader
// placed there aligned.
CPropertySetPtr CPropertySet::Create(size_t expectedEntries, size_t textRoom) {
  static_assert(sizeof(CPropertySet) % alignof(TextHeader) == 0, "text room follows the set");
  void *block = ::operator new(sizeof(CPropertySet) + textRoom);
  CPropertySet *set = new (block) CPropertySet();
  CPropertySetPtr handle = CPropertySetPtr::Adopt(set);
  if (textRoom) {
    set->m_room = static_cast<char *>(block) + sizeof(CPropertySet);
    set->m_roomEnd = set->m_room + textRoom;
  }
  if (expectedEntries) set->m_entries.m_items.reserve(expectedEntries);
  return handle;
}

void CPropertySet::Destroy(CPropertySet *set) noexcept {
  // Pairs with Create: the destructor runs, then the whole block, including any text room, is
  // freed at once.
  set->~CPropertySet();
  ::operator delete(set);
}

size_t CPropertySet::LocalTextRoom(size_t units) noexcept {
  // With an 8-byte size_t, 5 units need 8 + 6×2 = 20 bytes, rounded up to 24 so the next header
  // stays aligned.
  const size_t bytes = sizeof(TextHeader) + (units + 1) * sizeof(char16_t);
  return (bytes + alignof(TextHeader) - 1) / alignof(TextHeader) * alignof(TextHeader);
}

void CPropertySet::PutLocalWString(const char *name, std::u16string_view text) {
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string_view::npos) text = text.substr(0, nul);
  const size_t room = LocalTextRoom(text.size());
  // Empty text and text that does not fit in the remaining room take the ordinary path, which owns
  // its heap block.
  if (text.empty() || static_cast<size_t>(m_roomEnd - m_room) < room) {
    Put(name, CPropertyValue::WString(text, false), false);
    return;
  }
  static_cast<TextHeader *>(static_cast<void *>(m_room))->length = text.size();
  char16_t *units = TextUnits<char16_t>(m_room);
  std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
  units[text.size()] = 0;
  CPropertyValue value;
  value.m_text = m_room;
  // The value points into the set's room, and Destroy will not free it. m_room only moves forward,
  // so room used by a replaced value is not reused.
  value.m_lent = true;
  value.m_type = PS_TYPE_WSTRING;
  m_room += room;
  Put(name, std::move(value), false);
}

void CPropertySet::Put(const char *name, const CPropertyValue &value, bool allowDuplicate) {
  Put(name, CPropertyValue(value), allowDuplicate);
}

void CPropertySet::Put(const char *name, CPropertyValue &&value, bool allowDuplicate) {
  // A null name is stored as the empty name.
  if (!name) name = "";
  const std::string_view key(name);
  std::vector<Entry> &items = m_entries.m_items;
  if (m_pending.empty()) {
    // Entries mostly arrive in name order (a parsed document, a sorted
    // copy): they are appended.
    if (items.empty() || ShortNameLess(items.back().first, key)) {
      items.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                         std::forward_as_tuple(std::move(value)));
      return;
    }
    // Small sets, and puts that repeat the last name, go straight to Insert, which keeps the
    // vector sorted by shifting later entries.
    if (items.size() < kInPlaceInsertLimit || std::string_view(items.back().first) == key) {
      Insert(key, std::move(value), allowDuplicate);
      return;
    }
    // In a large set, a replacing put for a name with exactly one live entry overwrites that entry
    // without shifting anything.
    if (!allowDuplicate) {
      // Replacing the one entry of a name needs no move.
      auto it = FindLive(key);
      if (it != items.end()) {
        auto next = std::next(it);
        while (next != items.end() && next->first == key && next->second.m_type == kRemoved) ++next;
        if (next == items.end() || next->first != key) {
          it->second = std::move(value);
          return;
        }
      }
    }
  }
  // Once anything is pending, every later put is queued too, which keeps puts in the order they
  // were made for Settle.
  m_pending.push_back(PendingPut{Entry(std::string(key), std::move(value)), allowDuplicate});
}

// Put into the sorted entries, with nothing pending.
void CPropertySet::Insert(std::string_view name, CPropertyValue &&value, bool allowDuplicate) {
  std::vector<Entry> &items = m_entries.m_items;
  const size_t first = static_cast<size_t>(
      std::lower_bound(items.begin(), items.end(), name, NameLess()) - items.begin());
  size_t end = first;
  size_t live = 0;
  size_t firstLive = 0;
  for (; end < items.size() && items[end].first == name; ++end) {
    if (items[end].second.m_type == kRemoved) continue;
    if (live++ == 0) firstLive = end;
  }
  // When two or more live entries share the name, the first is marked removed and the new value is
  // appended after the run. This is the same result Settle gives a replacing put.
  if (!allowDuplicate && live > 0) {
    if (live == 1) {
      // A single entry changes in place: where remove-then-insert puts it.
      items[firstLive].second = std::move(value);
      return;
    }
    MarkRemoved(items[firstLive].second);
  }
  items.emplace(items.begin() + static_cast<std::ptrdiff_t>(end), std::piecewise_construct,
                std::forward_as_tuple(name), std::forward_as_tuple(std::move(value)));
}

std::vector<CPropertySet::Entry>::iterator CPropertySet::FindLive(std::string_view name) const {
  std::vector<Entry> &items = m_entries.m_items;
  auto it = std::lower_bound(items.begin(), items.end(), name, NameLess());
  for (; it != items.end() && it->first == name; ++it)
    if (it->second.m_type != kRemoved) return it;
  return items.end();
}

void CPropertySet::MarkRemoved(CPropertyValue &value) const noexcept {
  value.Destroy();
  value.m_type = kRemoved;
  // m_removed counts marks not yet erased; Count subtracts it, and Remove uses it to decide when
  // to settle.
  ++m_removed;
}

// Drops removed entries and merges the pending puts, applying each in the
// order it was made: a replacing put removes the first entry of its name, and
// every put goes after the entries of its name.
void CPropertySet::Settle() const {
  std::vector<Entry> &items = m_entries.m_items;
  auto removed = [](const Entry &e) { return e.second.m_type == kRemoved; };
  if (m_pending.empty()) {
    items.erase(std::remove_if(items.begin(), items.end(), removed), items.end());
    m_removed = 0;
    return;
  }
  // A stable sort keeps puts of one name in the order they were made, which the merge below relies
  // on.
  std::stable_sort(
      m_pending.begin(), m_pending.end(),
      [](const PendingPut &a, const PendingPut &b) { return a.entry.first < b.entry.first; });
  std::vector<Entry> merged;
  merged.reserve(items.size() - m_removed + m_pending.size());  // nothing below allocates
  size_t i = 0;
  size_t j = 0;
  auto skipRemoved = [&] {
    while (i < items.size() && removed(items[i])) ++i;
  };
  skipRemoved();
  while (i < items.size() || j < m_pending.size()) {
    const size_t group = merged.size();
    // For equal names, existing entries go before pending ones, so pending puts land after them.
    if (j == m_pending.size() || (i < items.size() && items[i].first <= m_pending[j].entry.first)) {
      merged.push_back(std::move(items[i++]));
      skipRemoved();
    } else {
      merged.push_back(
          std::move(m_pending[j++].entry));  // nothing of that name yet: a plain insert
    }
    // merged.back() always carries the group's name.
    while (i < items.size() && items[i].first == merged.back().first) {
      merged.push_back(std::move(items[i++]));
      skipRemoved();
    }
    // A replacing put erases the first entry of the group. For example, existing "a"=1, then a
    // replacing "a"=2, then a duplicating "a"=3 gives 2,3; two replacing puts, 2 then 3, give just
    // 3.
    while (j < m_pending.size() && m_pending[j].entry.first == merged.back().first) {
      if (!m_pending[j].allowDuplicate)
        merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(group));
      merged.push_back(std::move(m_pending[j++].entry));
    }
  }
  // The new vector replaces the old one, and the moved-from entries are dropped with it.
  items.swap(merged);
  m_pending.clear();
  m_removed = 0;
}

size_t CPropertySet::Count() const {
  // Without pending puts, the count is the vector size minus marks; otherwise the settled entries
  // are counted.
  return m_pending.empty() ? m_entries.m_items.size() - m_removed : GetEntries().size();
}

void CPropertySet::SetPropertySet(const char *name, const CPropertySetPtr &child,
                                  bool allowDuplicate) {
  Put(name, CPropertyValue::Set(child), allowDuplicate);
}
void CPropertySet::SetUInt32(const char *name, uint32_t value) {
  Put(name, CPropertyValue::UInt32(value), false);
}
void CPropertySet::SetInt32(const char *name, int32_t value) {
  Put(name, CPropertyValue::Int32(value), false);
}
void CPropertySet::SetUInt64(const char *name, uint64_t value) {
  Put(name, CPropertyValue::UInt64(value), false);
}
void CPropertySet::SetString(const char *name, const char *text) {
  Put(name, CPropertyValue::String(text), false);
}
void CPropertySet::SetWString(const char *name, const char16_t *text, bool preserve) {
  Put(name, CPropertyValue::WString(text, preserve), false);
}
void CPropertySet::SetBinary(const char *name, const void *bytes, uint32_t length) {
  Put(name, CPropertyValue::Binary(bytes, length), false);
}

const CPropertyValue *CPropertySet::Find(const char *name) const {
  if (!name) return nullptr;
  // Lookups settle pending puts first so they are visible, which makes Find a mutating call even
  // on a const set.
  if (!m_pending.empty()) Settle();
  auto it = FindLive(name);
  return it == m_entries.m_items.end() ? nullptr : &it->second;
}

PS_TYPE CPropertySet::GetType(const char *name) const {
  const CPropertyValue *v = Find(name);
  return v ? v->Type() : PS_TYPE_NONE;
}

bool CPropertySet::GetPropertySet(const char *name, CPropertySetPtr &out) const {
  const CPropertyValue *v = Find(name);
  if (!v || v->Type() != PS_TYPE_SET) return false;
  // out gains another reference to the same nested set, not a copy.
  out = v->NestedSet();
  return true;
}

bool CPropertySet::GetUInt32(const char *name, uint32_t &out) const {
  const CPropertyValue *v = Find(name);
  if (!v) return false;
  if (v->Type() == PS_TYPE_UINT32) {
    out = static_cast<uint32_t>(v->Integer());
    return true;
  }
  return v->Type() == PS_TYPE_INT32;
}

bool CPropertySet::GetInt32(const char *name, int32_t &out) const {
  const CPropertyValue *v = Find(name);
  if (!v || v->Type() != PS_TYPE_INT32) return false;
  // Reverses Int32's zero-extension, so negative values come back intact.
  out = static_cast<int32_t>(static_cast<uint32_t>(v->Integer()));
  return true;
}

bool CPropertySet::GetUInt64(const char *name, uint64_t &out) const {
  const CPropertyValue *v = Find(name);
  if (!v || v->Type() != PS_TYPE_UINT64) return false;
  out = v->Integer();
  return true;
}

bool CPropertySet::GetString(const char *name, const char *&out) const {
  const CPropertyValue *v = Find(name);
  if (!v || v->Type() != PS_TYPE_STRING) return false;
  // Points into the value's storage and stays valid only while the entry lives; empty text gives
  // "".
  out = v->Narrow().data();
  return true;
}

bool CPropertySet::GetWString(const char *name, const char16_t *&out) const {
  const CPropertyValue *v = Find(name);
  if (!v || (v->Type() != PS_TYPE_WSTRING && v->Type() != PS_TYPE_WSTRING_PRESERVE)) return false;
  out = v->Wide().data();
  return true;
}

bool CPropertySet::GetBinary(const char *name, const uint8_t *&bytes, uint32_t &length) const {
  const CPropertyValue *v = Find(name);
  if (!v || v->Type() != PS_TYPE_BINARY) return false;
  const CPropertyBlobPtr &blob = v->Blob();
  // A null blob handle is reported as nullptr and length 0, still with true.
  if (blob) {
    bytes = blob->Data();
    length = blob->Size();
  } else {
    bytes = nullptr;
    length = 0;
  }
  return true;
}

bool CPropertySet::Remove(const char *name) {
  if (!name) return false;
  if (!m_pending.empty()) Settle();
  const std::string_view key(name);
  std::vector<Entry> &items = m_entries.m_items;
  bool any = false;
  // Every live entry of the name is marked; true when at least one was.
  for (auto it = FindLive(key); it != items.end() && it->first == key; ++it) {
    if (it->second.m_type == kRemoved) continue;
    MarkRemoved(it->second);
    any = true;
  }
  // Marks are cleared once they make up half of a large set.
  if (m_removed > kInPlaceInsertLimit && m_removed * 2 > items.size()) Settle();
  return any;
}

bool CPropertySet::TakePropertySet(const char *name, CPropertySetPtr &out) {
  if (!name) return false;
  if (!m_pending.empty()) Settle();
  const std::string_view key(name);
  std::vector<Entry> &items = m_entries.m_items;
  auto it = FindLive(key);
  if (it == items.end() || it->second.m_type != PS_TYPE_SET) return false;
  // Ownership moves to out, so the nested set's count is unchanged. The emptied value is then
  // marked like the rest of the name's entries.
  out = std::move(it->second.m_set);
  for (; it != items.end() && it->first == key; ++it)
    if (it->second.m_type != kRemoved) MarkRemoved(it->second);
  if (m_removed > kInPlaceInsertLimit && m_removed * 2 > items.size()) Settle();
  return true;
}

void CPropertySet::RemoveAll() {
  // Nested sets go first, through the non-recursive teardown.
  auto detach = [](CPropertyValue &value) noexcept {
    if (value.m_type == PS_TYPE_SET) {
      // Each nested set goes through Release, so deep chains are torn down by its work list.
      if (CPropertySet *c = value.m_set.release()) Release(c);
    }
  };
  for (Entry &entry : m_entries.m_items) detach(entry.second);
  for (PendingPut &put : m_pending) detach(put.entry.second);
  m_entries.m_items.clear();
  m_pending.clear();
  m_removed = 0;
}

// ---- handle forms ----------------------------------------------------------

void EnsureSet(CPropertySetPtr &handle) {
  // A null handle gets a new empty set; an existing one is kept.
  if (!handle) handle = CPropertySet::Create();
}

// A null handle counts as empty.
bool IsEmpty(const CPropertySetPtr &handle) { return !handle || handle->Empty(); }

void Clear(CPropertySetPtr &handle) {
  EnsureSet(handle);
  handle->RemoveAll();
}

void SetUInt32(CPropertySetPtr &handle, const char *name, uint32_t value) {
  EnsureSet(handle);
  handle->SetUInt32(name, value);
}

void SetWString(CPropertySetPtr &handle, const char *name, const char16_t *text) {
  EnsureSet(handle);
  handle->SetWString(name, text, false);
}

void SetWString(CPropertySetPtr &handle, const char *name, const std::u16string &text) {
  SetWString(handle, name, text.c_str());
}

// Even on a null handle this leaves an empty set behind, though nothing can be removed.
bool Remove(CPropertySetPtr &handle, const char *name) {
  EnsureSet(handle);
  return handle->Remove(name);
}

bool GetText(const CPropertySetPtr &handle, const char *name, std::u16string &out) {
  if (!handle) return false;
  const CPropertyValue *v = handle->Find(name);
  if (!v) return false;
  switch (v->Type()) {
    case PS_TYPE_STRING:
      // Narrow text is treated as UTF-8 and converted. On false, out is untouched.
      out = qz::Utf8ToUtf16(v->Narrow());
      return true;
    case PS_TYPE_WSTRING:
    case PS_TYPE_WSTRING_PRESERVE:
      out = v->Wide();
      return true;
    default:
      return false;
  }
}

void Accept(const CPropertySetPtr &handle, IPropertyVisitor &visitor) {
  if (!handle) return;
  // Entries are visited in name order. Values of a type not listed below produce no visit.
  for (const auto &[name, value] : handle->GetEntries()) {
    const char *n = name.c_str();
    switch (value.Type()) {
      case PS_TYPE_SET:
        visitor.VisitPropertySet(n, value.NestedSet());
        break;
      case PS_TYPE_UINT32:
        visitor.VisitUInt32(n, static_cast<uint32_t>(value.Integer()));
        break;
      case PS_TYPE_INT32:
        visitor.VisitInt32(n, static_cast<int32_t>(static_cast<uint32_t>(value.Integer())));
        break;
      case PS_TYPE_UINT64:
        visitor.VisitUInt64(n, value.Integer());
        break;
      case PS_TYPE_STRING:
        visitor.VisitString(n, value.Narrow().data());
        break;
      case PS_TYPE_WSTRING:
        visitor.VisitWString(n, value.Wide().data(), false);
        break;
      case PS_TYPE_WSTRING_PRESERVE:
        visitor.VisitWString(n, value.Wide().data(), true);
        break;
      case PS_TYPE_BINARY: {
        const CPropertyBlobPtr &blob = value.Blob();
        visitor.VisitBinary(n, blob ? blob->Data() : nullptr, blob ? blob->Size() : 0);
        break;
      }
      default:
        break;
    }
  }
}

// ---- CPropertySetEnum ------------------------------------------------------

bool CPropertySetEnum::Next() {
  if (m_finished || !m_set) {
    m_finished = true;
    return false;
  }
  const auto &entries = m_set->GetEntries();
  // Resumes by name, using upper_bound past the current name. All entries sharing a name are
  // therefore one step, and changes to the set between calls cannot leave a stale iterator.
  auto it = m_started ? entries.upper_bound(std::string_view(m_current)) : entries.begin();
  m_started = true;
  if (it == entries.end()) {
    m_finished = true;
    return false;
  }
  m_current = it->first;
  return true;
}

bool CPropertySetEnum::GetPropertySet(CPropertySetPtr &out) const {
  if (!m_set || !m_started || m_finished) return false;
  // Returns the first live entry of the current name, and only when it is a set.
  return m_set->GetPropertySet(m_current.c_str(), out);
}

}  // namespace PropertySets
