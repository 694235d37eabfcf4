#include "core/PropertySet.h"

#include <cstring>
#include <new>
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
  if (m_set) ++m_set->m_refs;
}

CPropertySetPtr CPropertySetPtr::Adopt(CPropertySet *set) noexcept {
  CPropertySetPtr p;
  p.m_set = set;
  return p;
}

CPropertySetPtr::~CPropertySetPtr() { reset(); }

CPropertySetPtr &CPropertySetPtr::operator=(const CPropertySetPtr &other) noexcept {
  // Take the new reference before dropping the old one: self-assignment is safe.
  CPropertySet *incoming = other.m_set;
  if (incoming) ++incoming->m_refs;
  CPropertySet *old = m_set;
  m_set = incoming;
  if (old) CPropertySet::Release(old);
  return *this;
}

CPropertySetPtr &CPropertySetPtr::operator=(CPropertySetPtr &&other) noexcept {
  if (this != &other) {
    CPropertySet *old = m_set;
    m_set = other.m_set;
    other.m_set = nullptr;
    if (old) CPropertySet::Release(old);
  }
  return *this;
}

void CPropertySetPtr::reset() noexcept {
  CPropertySet *old = m_set;
  m_set = nullptr;
  if (old) CPropertySet::Release(old);
}

// Drops one reference. When a set dies, its nested sets are released through
// an explicit work list instead of recursion, so a deep chain cannot exhaust
// the stack.
void CPropertySet::Release(CPropertySet *set) noexcept {
  if (--set->m_refs != 0) return;
  set->m_refs = kDyingCount;
  std::vector<CPropertySet *> dying;
  dying.push_back(set);
  while (!dying.empty()) {
    CPropertySet *s = dying.back();
    dying.pop_back();
    for (auto &entry : s->m_entries) {
      if (auto *child = std::get_if<CPropertySetPtr>(&entry.second.m_data)) {
        CPropertySet *c = child->release();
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
      }
    }
    delete s;
  }
}

// ---- CPropertyBlob ---------------------------------------------------------

CPropertyBlob::CPropertyBlob(const void *bytes, uint32_t size) : m_size(size) {
  if (size) {
    m_data = new uint8_t[size];
    std::memcpy(m_data, bytes, size);
  }
}

CPropertyBlob::~CPropertyBlob() { delete[] m_data; }

CPropertyBlobPtr CPropertyBlobPtr::Copy(const void *bytes, uint32_t size) {
  CPropertyBlobPtr p;
  p.m_blob = new CPropertyBlob(bytes, bytes ? size : 0);
  return p;
}

CPropertyBlobPtr::CPropertyBlobPtr(const CPropertyBlobPtr &other) noexcept : m_blob(other.m_blob) {
  if (m_blob) ++m_blob->m_refs;
}

CPropertyBlobPtr::~CPropertyBlobPtr() {
  if (m_blob && --m_blob->m_refs == 0) {
    m_blob->m_refs = kDyingCount;
    delete m_blob;
  }
}

// ---- CPropertyValue --------------------------------------------------------

CPropertyValue CPropertyValue::UInt32(uint32_t v) {
  CPropertyValue r;
  r.m_type = PS_TYPE_UINT32;
  r.m_data = uint64_t{v};
  return r;
}

CPropertyValue CPropertyValue::Int32(int32_t v) {
  CPropertyValue r;
  r.m_type = PS_TYPE_INT32;
  r.m_data = uint64_t{static_cast<uint32_t>(v)};
  return r;
}

CPropertyValue CPropertyValue::UInt64(uint64_t v) {
  CPropertyValue r;
  r.m_type = PS_TYPE_UINT64;
  r.m_data = v;
  return r;
}

CPropertyValue CPropertyValue::String(const char *text) {
  CPropertyValue r;
  r.m_type = PS_TYPE_STRING;
  r.m_data = std::string(text ? text : "");
  return r;
}

CPropertyValue CPropertyValue::WString(const char16_t *text, bool preserve) {
  CPropertyValue r;
  r.m_type = preserve ? PS_TYPE_WSTRING_PRESERVE : PS_TYPE_WSTRING;
  r.m_data = text ? std::u16string(text) : std::u16string();
  return r;
}

CPropertyValue CPropertyValue::WString(std::u16string &&text, bool preserve) {
  CPropertyValue r;
  r.m_type = preserve ? PS_TYPE_WSTRING_PRESERVE : PS_TYPE_WSTRING;
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  r.m_data = std::move(text);
  return r;
}

CPropertyValue CPropertyValue::Binary(const void *bytes, uint32_t size) {
  CPropertyValue r;
  r.m_type = PS_TYPE_BINARY;
  r.m_data = CPropertyBlobPtr::Copy(bytes, size);
  return r;
}

CPropertyValue CPropertyValue::Set(const CPropertySetPtr &child) {
  CPropertyValue r;
  r.m_type = PS_TYPE_SET;
  r.m_data = child;
  return r;
}

uint64_t CPropertyValue::Integer() const noexcept {
  switch (m_type) {
    case PS_TYPE_UINT32:
    case PS_TYPE_INT32:
      return std::get<uint64_t>(m_data) & 0xFFFFFFFFu;
    case PS_TYPE_UINT64:
      return std::get<uint64_t>(m_data);
    default:
      return 0;
  }
}

const std::string &CPropertyValue::Narrow() const noexcept {
  static const std::string kEmpty;
  const auto *s = std::get_if<std::string>(&m_data);
  return s ? *s : kEmpty;
}

const std::u16string &CPropertyValue::Wide() const noexcept {
  static const std::u16string kEmpty;
  const auto *s = std::get_if<std::u16string>(&m_data);
  return s ? *s : kEmpty;
}

const CPropertySetPtr &CPropertyValue::NestedSet() const noexcept {
  static const CPropertySetPtr kEmpty;
  const auto *s = std::get_if<CPropertySetPtr>(&m_data);
  return s ? *s : kEmpty;
}

const CPropertyBlobPtr &CPropertyValue::Blob() const noexcept {
  static const CPropertyBlobPtr kEmpty;
  const auto *s = std::get_if<CPropertyBlobPtr>(&m_data);
  return s ? *s : kEmpty;
}

// ---- CPropertySet ----------------------------------------------------------

CPropertySetPtr CPropertySet::Create() { return CPropertySetPtr::Adopt(new CPropertySet()); }

void CPropertySet::Put(const char *name, const CPropertyValue &value, bool allowDuplicate) {
  Put(name, CPropertyValue(value), allowDuplicate);
}

void CPropertySet::Put(const char *name, CPropertyValue &&value, bool allowDuplicate) {
  if (!name) name = "";
  const std::string_view key(name);
  auto it = m_entries.lower_bound(key);
  const bool present = it != m_entries.end() && it->first == key;
  if (!present) {
    m_entries.emplace_hint(it, name, std::move(value));
    return;
  }
  if (!allowDuplicate) {
    auto next = std::next(it);
    if (next == m_entries.end() || next->first != key) {
      // A single entry changes in place: the position a remove-then-insert
      // would give it anyway.
      it->second = std::move(value);
      return;
    }
    m_entries.erase(it);
  }
  m_entries.emplace_hint(m_entries.upper_bound(key), name, std::move(value));
}

void CPropertySet::SetPropertySet(const char *name, const CPropertySetPtr &child, bool allowDuplicate) {
  Put(name, CPropertyValue::Set(child), allowDuplicate);
}
void CPropertySet::SetUInt32(const char *name, uint32_t value) { Put(name, CPropertyValue::UInt32(value), false); }
void CPropertySet::SetInt32(const char *name, int32_t value) { Put(name, CPropertyValue::Int32(value), false); }
void CPropertySet::SetUInt64(const char *name, uint64_t value) { Put(name, CPropertyValue::UInt64(value), false); }
void CPropertySet::SetString(const char *name, const char *text) { Put(name, CPropertyValue::String(text), false); }
void CPropertySet::SetWString(const char *name, const char16_t *text, bool preserve) {
  Put(name, CPropertyValue::WString(text, preserve), false);
}
void CPropertySet::SetBinary(const char *name, const void *bytes, uint32_t length) {
  Put(name, CPropertyValue::Binary(bytes, length), false);
}

const CPropertyValue *CPropertySet::Find(const char *name) const {
  if (!name) return nullptr;
  auto it = m_entries.find(std::string_view(name));
  return it == m_entries.end() ? nullptr : &it->second;
}

PS_TYPE CPropertySet::GetType(const char *name) const {
  const CPropertyValue *v = Find(name);
  return v ? v->Type() : PS_TYPE_NONE;
}

bool CPropertySet::GetPropertySet(const char *name, CPropertySetPtr &out) const {
  const CPropertyValue *v = Find(name);
  if (!v || v->Type() != PS_TYPE_SET) return false;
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

bool CPropertySet::GetString(const char *name, const char *&out) const {
  const CPropertyValue *v = Find(name);
  if (!v || v->Type() != PS_TYPE_STRING) return false;
  out = v->Narrow().c_str();
  return true;
}

bool CPropertySet::GetWString(const char *name, const char16_t *&out) const {
  const CPropertyValue *v = Find(name);
  if (!v || (v->Type() != PS_TYPE_WSTRING && v->Type() != PS_TYPE_WSTRING_PRESERVE)) return false;
  out = v->Wide().c_str();
  return true;
}

bool CPropertySet::GetBinary(const char *name, const uint8_t *&bytes, uint32_t &length) const {
  const CPropertyValue *v = Find(name);
  if (!v || v->Type() != PS_TYPE_BINARY) return false;
  const CPropertyBlobPtr &blob = v->Blob();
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
  auto range = m_entries.equal_range(std::string_view(name));
  if (range.first == range.second) return false;
  m_entries.erase(range.first, range.second);
  return true;
}

void CPropertySet::RemoveAll() {
  // Moved out first so nested teardown runs through the non-recursive path.
  Entries doomed;
  doomed.swap(m_entries);
  for (auto &entry : doomed) {
    if (auto *child = std::get_if<CPropertySetPtr>(&entry.second.m_data)) {
      if (CPropertySet *c = child->release()) Release(c);
    }
  }
}

// ---- handle forms ----------------------------------------------------------

void EnsureSet(CPropertySetPtr &handle) {
  if (!handle) handle = CPropertySet::Create();
}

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
        visitor.VisitString(n, value.Narrow().c_str());
        break;
      case PS_TYPE_WSTRING:
        visitor.VisitWString(n, value.Wide().c_str(), false);
        break;
      case PS_TYPE_WSTRING_PRESERVE:
        visitor.VisitWString(n, value.Wide().c_str(), true);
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
  return m_set->GetPropertySet(m_current.c_str(), out);
}

}  // namespace PropertySets
