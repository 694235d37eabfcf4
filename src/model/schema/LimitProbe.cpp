#include "LimitProbe.h"

#include <algorithm>

#include "platform/TextConv.h"

namespace qz::schema {
namespace {

using PropertySets::CPropertySet;

// The set that holds the last name of path, or empty.
CPropertySetPtr Parent(const CPropertySetPtr &root, const std::vector<std::string> &path) {
  CPropertySetPtr set = root;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    CPropertySetPtr next;
    if (!set || !set->GetPropertySet(path[i].c_str(), next)) return CPropertySetPtr();
    set = next;
  }
  return set;
}

// What the model writes back for the key when it was stored as value; empty
// when the key does not come back as an unsigned number.
std::optional<uint32_t> Rewritten(const ObjectModel &model, const std::vector<std::string> &path,
                                  uint32_t value) {
  const CPropertySetPtr in = model.build();
  const CPropertySetPtr parent = Parent(in, path);
  if (!parent) return std::nullopt;
  parent->SetUInt32(path.back().c_str(), value);
  CPropertySetPtr out;
  if (!model.rewrite(in, out)) return std::nullopt;
  const CPropertySetPtr written = Parent(out, path);
  const PropertySets::CPropertyValue *found =
      written ? written->Find(path.back().c_str()) : nullptr;
  if (!found || found->Type() != PropertySets::PS_TYPE_UINT32) return std::nullopt;
  return static_cast<uint32_t>(found->Integer());
}

// Numbers around the limits the classes use (pixel sizes, percentages,
// 16-bit values) and the ends of the range.
const uint32_t kCandidates[] = {
    0,    1,    2,    3,     5,     10,      100,        101,         1000,        1024,       2048,
    2049, 4096, 4097, 65535, 65536, 1000000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};

// Adds one to every unsigned number of the tree.
void BumpNumbers(const CPropertySetPtr &set) {
  if (!set) return;
  std::vector<std::pair<std::string, uint32_t>> numbers;
  for (const auto &[name, value] : set->GetEntries()) {
    if (value.Type() == PropertySets::PS_TYPE_UINT32)
      numbers.emplace_back(name, static_cast<uint32_t>(value.Integer()) + 1);
    else if (value.Type() == PropertySets::PS_TYPE_SET)
      BumpNumbers(value.NestedSet());
  }
  for (const auto &[name, number] : numbers) set->SetUInt32(name.c_str(), number);
}

// The unsigned numbers of a tree by path.
void CollectNumbers(const CPropertySetPtr &set, const std::string &prefix,
                    std::vector<std::pair<std::string, uint32_t>> &out) {
  if (!set) return;
  for (const auto &[name, value] : set->GetEntries()) {
    if (value.Type() == PropertySets::PS_TYPE_UINT32)
      out.emplace_back(prefix + name, static_cast<uint32_t>(value.Integer()));
    else if (value.Type() == PropertySets::PS_TYPE_SET)
      CollectNumbers(value.NestedSet(), prefix + name + "/", out);
  }
}

}  // namespace

bool ReadsDefaultForm(const ObjectModel &model) {
  if (!model.rewrite) return false;
  CPropertySetPtr plain, bumped;
  if (!model.rewrite(model.build(), plain)) return false;
  const CPropertySetPtr changed = model.build();
  BumpNumbers(changed);
  if (!model.rewrite(changed, bumped)) return false;
  std::vector<std::pair<std::string, uint32_t>> before, after;
  CollectNumbers(plain, "", before);
  CollectNumbers(bumped, "", after);
  return before != after;
}

NumberLimits ProbeNumber(const ObjectModel &model, const std::vector<std::string> &path) {
  NumberLimits limits;
  if (!model.rewrite || path.empty()) return limits;
  const auto keeps = [&](uint32_t value) { return Rewritten(model, path, value) == value; };

  std::vector<bool> kept;
  std::vector<uint32_t> outputs;
  for (uint32_t candidate : kCandidates) {
    const std::optional<uint32_t> out = Rewritten(model, path, candidate);
    if (!out) return limits;  // the key does not come back: nothing to learn
    outputs.push_back(*out);
    kept.push_back(*out == candidate);
  }
  if (std::all_of(kept.begin(), kept.end(), [](bool k) { return k; })) return limits;
  if (std::all_of(outputs.begin(), outputs.end(), [&](uint32_t o) { return o == outputs[0]; })) {
    limits.computed = true;
    return limits;
  }
  // Only a range is described: the kept candidates must be one run.
  const auto first = std::find(kept.begin(), kept.end(), true);
  if (first == kept.end()) return limits;
  const auto afterRun = std::find(first, kept.end(), false);
  if (std::find(afterRun, kept.end(), true) != kept.end()) return limits;

  const size_t lowIndex = static_cast<size_t>(first - kept.begin());
  const size_t highIndex = static_cast<size_t>(afterRun - kept.begin()) - 1;
  uint32_t low = kCandidates[lowIndex];
  uint32_t high = kCandidates[highIndex];
  if (lowIndex > 0) {
    // The smallest kept value in (refused, kept]: binary search.
    uint32_t refused = kCandidates[lowIndex - 1];
    while (low - refused > 1) {
      const uint32_t middle = refused + (low - refused) / 2;
      (keeps(middle) ? low : refused) = middle;
    }
  }
  if (highIndex + 1 < std::size(kCandidates)) {
    uint32_t refused = kCandidates[highIndex + 1];
    while (refused - high > 1) {
      const uint32_t middle = high + (refused - high) / 2;
      (keeps(middle) ? high : refused) = middle;
    }
  }
  limits.min = low;
  limits.max = high;
  return limits;
}

std::string ProbeSeparator(const ObjectModel &model, const std::vector<std::string> &path) {
  if (!model.rewrite || path.empty()) return {};
  const CPropertySetPtr in = model.build();
  const CPropertySetPtr parent = Parent(in, path);
  if (!parent) return {};
  // Tokens around every separator the lists use: the list's own separator
  // is the one it ends the written text with.
  parent->SetWString(path.back().c_str(), std::u16string(u"a;b,c*d"));
  CPropertySetPtr out;
  if (!model.rewrite(in, out)) return {};
  std::u16string text;
  const CPropertySetPtr written = Parent(out, path);
  if (!written || !PropertySets::GetText(written, path.back().c_str(), text) || text.empty())
    return {};
  const char16_t last = text.back();
  if (last == u'a' || last == u'b' || last == u'c' || last == u'd') return {};
  return Utf16ToUtf8(std::u16string(1, last));
}

}  // namespace qz::schema
