// Base64 text (standard alphabet, "=" padding) broken into lines, the form in
// which VDI clients receive embedded XML documents.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz::model {

// Lines of lineLength characters separated by CR LF; no line break after the
// last line. Empty input gives empty text. lineLength 0 means one line.
std::string EncodeBase64Lines(std::string_view bytes, size_t lineLength = 76);

}  // namespace qz::model
