// The public property set: a value over the library's own set.
#include <utility>

#include "core/PropertySetXml.h"
#include "cppapi/Internal.h"

namespace qzsett {

using PropertySets::CPropertySet;
using PropertySets::CPropertyValue;

namespace detail {

CPropertySetPtr CloneSet(const CPropertySetPtr &set) {
  if (!set) return {};
  CPropertySetPtr copy = CPropertySet::Create();
  for (const auto &[name, value] : set->GetEntries()) {
    switch (value.Type()) {
      case PropertySets::PS_TYPE_SET:
        copy->Put(name.c_str(), CPropertyValue::Set(CloneSet(value.NestedSet())), true);
        break;
      case PropertySets::PS_TYPE_BINARY: {
        // Binary values share their bytes when copied; a copy must not.
        const auto &blob = value.Blob();
        copy->Put(name.c_str(),
                  CPropertyValue::Binary(blob ? blob->Data() : nullptr, blob ? blob->Size() : 0),
                  true);
        break;
      }
      default:
        copy->Put(name.c_str(), value, true);
    }
  }
  return copy;
}

// A moved-from PropertySet has no Impl; it acts as an empty set.
CPropertySetPtr &PropertySetAccess::Handle(PropertySet &p) {
  if (!p.m_impl) p.m_impl = std::make_unique<PropertySet::Impl>();
  return p.m_impl->set;
}
const CPropertySetPtr &PropertySetAccess::Handle(const PropertySet &p) {
  static const CPropertySetPtr kNone;
  return p.m_impl ? p.m_impl->set : kNone;
}

PropertySet PropertySetAccess::Copy(const CPropertySetPtr &set) {
  PropertySet p;
  Handle(p) = CloneSet(set);
  return p;
}

}  // namespace detail

namespace {

CPropertySet &Ensure(CPropertySetPtr &set) {
  PropertySets::EnsureSet(set);
  return *set;
}

}  // namespace

using detail::PropertySetAccess;

PropertySet::PropertySet() : m_impl(std::make_unique<Impl>()) {}
PropertySet::~PropertySet() = default;
PropertySet::PropertySet(const PropertySet &other) : m_impl(std::make_unique<Impl>()) {
  m_impl->set = detail::CloneSet(PropertySetAccess::Handle(other));
}
PropertySet &PropertySet::operator=(const PropertySet &other) {
  if (this != &other)
    PropertySetAccess::Handle(*this) = detail::CloneSet(PropertySetAccess::Handle(other));
  return *this;
}
PropertySet::PropertySet(PropertySet &&other) noexcept = default;
PropertySet &PropertySet::operator=(PropertySet &&other) noexcept = default;

bool PropertySet::Empty() const { return PropertySets::IsEmpty(PropertySetAccess::Handle(*this)); }
size_t PropertySet::Count() const {
  return PropertySetAccess::Handle(*this) ? PropertySetAccess::Handle(*this)->Count() : 0;
}

std::vector<std::string> PropertySet::Names() const {
  std::vector<std::string> names;
  if (!PropertySetAccess::Handle(*this)) return names;
  for (const auto &entry : PropertySetAccess::Handle(*this)->GetEntries())
    if (names.empty() || names.back() != entry.first) names.push_back(entry.first);
  return names;
}

PropertySet::Type PropertySet::TypeOf(const std::string &name) const {
  return PropertySetAccess::Handle(*this)
             ? static_cast<Type>(PropertySetAccess::Handle(*this)->GetType(name.c_str()))
             : Type::None;
}

void PropertySet::Clear() { PropertySetAccess::Handle(*this).reset(); }
bool PropertySet::Remove(const std::string &name) {
  return PropertySets::Remove(PropertySetAccess::Handle(*this), name.c_str());
}

void PropertySet::SetUInt32(const std::string &name, uint32_t value) {
  Ensure(PropertySetAccess::Handle(*this)).SetUInt32(name.c_str(), value);
}
void PropertySet::SetInt32(const std::string &name, int32_t value) {
  Ensure(PropertySetAccess::Handle(*this)).SetInt32(name.c_str(), value);
}
void PropertySet::SetUInt64(const std::string &name, uint64_t value) {
  Ensure(PropertySetAccess::Handle(*this)).SetUInt64(name.c_str(), value);
}
void PropertySet::SetText(const std::string &name, const std::string &utf8) {
  Ensure(PropertySetAccess::Handle(*this)).SetWString(name.c_str(), detail::Wide(utf8));
}
void PropertySet::SetNarrowText(const std::string &name, const std::string &text) {
  Ensure(PropertySetAccess::Handle(*this)).SetString(name.c_str(), text);
}
void PropertySet::SetBinary(const std::string &name, const std::vector<uint8_t> &bytes) {
  Ensure(PropertySetAccess::Handle(*this))
      .SetBinary(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
}
void PropertySet::SetSet(const std::string &name, const PropertySet &child) {
  CPropertySetPtr copy = detail::CloneSet(PropertySetAccess::Handle(child));
  if (!copy) copy = CPropertySet::Create();
  Ensure(PropertySetAccess::Handle(*this)).SetPropertySet(name.c_str(), copy);
}

bool PropertySet::GetUInt32(const std::string &name, uint32_t &out) const {
  const CPropertySetPtr &s = PropertySetAccess::Handle(*this);
  return s && s->GetType(name.c_str()) == PropertySets::PS_TYPE_UINT32 &&
         s->GetUInt32(name.c_str(), out);
}
bool PropertySet::GetInt32(const std::string &name, int32_t &out) const {
  return PropertySetAccess::Handle(*this) &&
         PropertySetAccess::Handle(*this)->GetInt32(name.c_str(), out);
}
bool PropertySet::GetUInt64(const std::string &name, uint64_t &out) const {
  return PropertySetAccess::Handle(*this) &&
         PropertySetAccess::Handle(*this)->GetUInt64(name.c_str(), out);
}
bool PropertySet::GetText(const std::string &name, std::string &utf8) const {
  std::u16string wide;
  if (!PropertySets::GetText(PropertySetAccess::Handle(*this), name.c_str(), wide)) return false;
  utf8 = detail::Utf8(wide);
  return true;
}
bool PropertySet::GetBinary(const std::string &name, std::vector<uint8_t> &out) const {
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  if (!PropertySetAccess::Handle(*this) ||
      !PropertySetAccess::Handle(*this)->GetBinary(name.c_str(), bytes, length))
    return false;
  out.assign(bytes, bytes + length);
  return true;
}
bool PropertySet::GetSet(const std::string &name, PropertySet &out) const {
  CPropertySetPtr child;
  if (!PropertySetAccess::Handle(*this) ||
      !PropertySetAccess::Handle(*this)->GetPropertySet(name.c_str(), child))
    return false;
  out = detail::PropertySetAccess::Copy(child);
  return true;
}

std::string PropertySet::ToXml() const {
  if (PropertySets::IsEmpty(PropertySetAccess::Handle(*this))) return std::string();
  try {
    return PropertySets::PropertySetToXmlUtf8(PropertySetAccess::Handle(*this), kRootXml);
  } catch (const CSException &) {
    return std::string();  // a value the XML form cannot carry (an empty binary)
  }
}

bool PropertySet::FromXml(const std::string &xml, PropertySet &out) {
  CPropertySetPtr set = PropertySets::XmlToPropertySetUtf8(xml, kRootXml);
  if (!set) return false;
  PropertySetAccess::Handle(out) = std::move(set);
  return true;
}

}  // namespace qzsett
