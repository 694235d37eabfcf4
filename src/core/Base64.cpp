/*
 * Wraps OpenSSL's EVP block codec for binary values. Encode feeds the codec in int-sized slices.
 * Decode first removes XML white space and checks the length and "=" placement itself, then
 * decodes in slices and trims the pad bytes.
 */
#include "core/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace PropertySets {
namespace base64 {

namespace {

// OpenSSL takes int lengths: large inputs go in slices of whole groups.
constexpr size_t kEncodeSlice = size_t{3} << 24;
// Both slice sizes are whole groups (3 bytes to 4 characters), so only the last slice can need
// padding. The sizes are 50331648 and 67108864, both within int.
constexpr size_t kDecodeSlice = size_t{4} << 24;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void Encode(const uint8_t *bytes, size_t size, char *out) {
  while (size > 0) {
    const size_t n = std::min(size, kEncodeSlice);
    EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out), bytes, static_cast<int>(n));
    bytes += n;
    size -= n;
    // Each slice writes its own NUL, and the next slice's first character overwrites it, so only
    // the last NUL remains.
    out += EncodedSize(n);
  }
}

bool Decode(std::string_view text, std::vector<uint8_t> &out) {
  std::string packed;
  if (std::any_of(text.begin(), text.end(), IsXmlSpace)) {
    packed.reserve(text.size());
    for (char c : text)
      if (!IsXmlSpace(c)) packed.push_back(c);
    // text now views packed, which must outlive every use of text below.
    text = packed;
  }
  out.clear();
  if (text.empty()) return true;
  if (text.size() % 4 != 0) return false;
  // "=" pads only the end: at most two, and nothing after them.
  const size_t firstPad = text.find('=');
  size_t pad = 0;
  if (firstPad != std::string_view::npos) {
    pad = text.size() - firstPad;
    if (pad > 2 || text.find_first_not_of('=', firstPad) != std::string_view::npos) return false;
  }
  out.resize(text.size() / 4 * 3);
  size_t written = 0;
  for (size_t at = 0; at < text.size(); at += kDecodeSlice) {
    const size_t n = std::min(text.size() - at, kDecodeSlice);
    const int got = EVP_DecodeBlock(out.data() + written,
                                    reinterpret_cast<const unsigned char *>(text.data() + at),
                                    static_cast<int>(n));
    // For a valid slice the codec returns three bytes per group, counting pad positions, so any
    // other count means a rejected character.
    if (got < 0 || static_cast<size_t>(got) != n / 4 * 3)
      return false;  // a character outside the alphabet
    written += static_cast<size_t>(got);
  }
  // The codec counts pad positions as bytes. For example, "QUI=" gives got 3 and pad 1, so out
  // ends with 2 bytes.
  out.resize(written - pad);
  return true;
}

}  // namespace base64
}  // namespace PropertySets
