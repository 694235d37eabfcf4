// Base64 of binary values (OpenSSL's codec), with the strictness the XML
// form needs around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace PropertySets {
namespace base64 {

constexpr size_t EncodedSize(size_t bytes) noexcept { return (bytes + 2) / 3 * 4; }

// Writes EncodedSize(size) characters (no line breaks) to out, then a NUL:
// out must hold EncodedSize(size) + 1 characters.
void Encode(const uint8_t *bytes, size_t size, char *out);

// XML white space anywhere is ignored. Fails (out unspecified) unless the rest
// is whole groups of four alphabet characters, where "=" may only pad the end
// of the last group. Empty text decodes to no bytes.
bool Decode(std::string_view text, std::vector<uint8_t> &out);

}  // namespace base64
}  // namespace PropertySets
