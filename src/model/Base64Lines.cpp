#include "model/Base64Lines.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace qz::model {

std::string EncodeBase64Lines(std::string_view bytes, size_t lineLength) {
  std::string encoded;
  // EVP_EncodeBlock takes an int length; encode in chunks that keep whole
  // 3-byte groups so the pieces join into one continuous text.
  constexpr size_t kChunk = (INT_MAX / 4 / 3) * 3;
  for (size_t done = 0; done < bytes.size();) {
    const size_t n = std::min(kChunk, bytes.size() - done);
    std::string piece(4 * ((n + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(
        reinterpret_cast<unsigned char *>(&piece[0]),
        reinterpret_cast<const unsigned char *>(bytes.data() + done), static_cast<int>(n));
    encoded.append(piece.data(), static_cast<size_t>(written));
    done += n;
  }
  if (lineLength == 0 || encoded.size() <= lineLength) return encoded;
  std::string lines;
  lines.reserve(encoded.size() + 2 * (encoded.size() / lineLength));
  for (size_t at = 0; at < encoded.size(); at += lineLength) {
    if (at) lines += "\r\n";
    lines.append(encoded, at, lineLength);
  }
  return lines;
}

}  // namespace qz::model
