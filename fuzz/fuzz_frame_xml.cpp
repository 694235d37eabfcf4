// Valid frames built around fuzzed XML text: the harness fits the text
// length and compresses the text itself, so every input reaches the
// decompressor and the XML reader through the receive path.
// Oracles: a well-built frame always parses; the compressed frame reads as
// the text's own UTF-8, the uncompressed one as its bytes widened to UTF-16
// units; and the parsed set sent again (compressed) comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "XmlMutator.h"
#include "core/RootXml.h"
#include "core/PropertySetXml.h"
#include "platform/TextConv.h"
#include "net/Compression.h"
#include "net/Frame.h"
#include "net/PropertySetPayload.h"

namespace {

using PropertySets::CPropertySetPtr;

// The parser only compares the command with the one it expects.
constexpr uint16_t kReplyCommand = 10;
constexpr uint32_t kRequestId = 7;

// A whole frame as it arrives on the socket: header, L, data.
std::vector<uint8_t> BuildFrame(const std::vector<uint8_t> &payload, uint16_t flags) {
  qz::FrameHeader header;
  if (!qz::BuildFrameHeader(qz::kMsgTypeRemoteSettings, kReplyCommand, flags | qz::FRAME_REPLY,
                            payload.size(), kRequestId, header))
    qzfuzz::Fail("no header for a frame within the size limit");
  std::vector<uint8_t> frame(qz::kFrameHeaderSize);
  qz::EncodeFrameHeader(header, frame.data());
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// What the receiving side does with a frame: header, length check, payload.
CPropertySetPtr Receive(const std::vector<uint8_t> &frame) {
  const qz::FrameHeader header = qz::DecodeFrameHeader(frame.data());
  if (!qz::IsValidFrameLength(header.length) || header.length != frame.size())
    qzfuzz::Fail("a frame built to size has a length the reader refuses");
  CPropertySetPtr out;
  if (!qz::ParseFramePayload(header, frame.data() + qz::kFrameHeaderSize,
                             frame.size() - qz::kFrameHeaderSize, qz::kMsgTypeRemoteSettings,
                             kReplyCommand, out))
    qzfuzz::Fail("a well-built frame was refused");
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::u16string wide(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) wide[i] = char16_t(uint8_t(bytes[i]));
  return qz::Utf16ToUtf8(wide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size + 1 > qz::kFrameMaxLength / 2) return 0;
  // The text and its NUL; the reader stops at the first NUL in either case.
  std::vector<uint8_t> text(data, data + size);
  text.push_back(0);
  const std::string_view upToNul(reinterpret_cast<const char *>(data),
                                 strnlen(reinterpret_cast<const char *>(data), size));

  std::vector<uint8_t> payload(4);
  qz::WriteLE32(payload.data(), uint32_t(text.size()));
  const size_t lengthOnly = payload.size();

  // Compressed: the text is UTF-8.
  if (!qz::CompressPayload(text.data(), text.size(), payload)) qzfuzz::Fail("compression failed");
  CPropertySetPtr compressed = Receive(BuildFrame(payload, qz::FRAME_COMPRESSED));
  CPropertySetPtr expected = PropertySets::XmlToPropertySetUtf8(upToNul, PropertySets::kRootXml);
  if (!qzfuzz::SameSet(compressed, expected))
    qzfuzz::Fail("a compressed frame reads other than its text", compressed, expected);

  // Uncompressed: each byte is one UTF-16 unit.
  payload.resize(lengthOnly);
  payload.insert(payload.end(), text.begin(), text.end());
  CPropertySetPtr plain = Receive(BuildFrame(payload, 0));
  CPropertySetPtr widened =
      PropertySets::XmlToPropertySetUtf8(Latin1ToUtf8(upToNul), PropertySets::kRootXml);
  if (!qzfuzz::SameSet(plain, widened))
    qzfuzz::Fail("an uncompressed frame reads other than its bytes widened", plain, widened);

  // Sent back as a request would be.
  if (compressed) {
    std::vector<uint8_t> again;
    if (!qz::BuildPropertySetPayload(compressed, qz::FRAME_COMPRESSED | qz::FRAME_CHANNEL, again))
      qzfuzz::Fail("a received set cannot be sent");
    CPropertySetPtr echoed = Receive(BuildFrame(again, qz::FRAME_COMPRESSED));
    if (!qzfuzz::SameSet(compressed, echoed))
      qzfuzz::Fail("a set sent and received again is not the same", compressed, echoed);
  }
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned seed) {
  return qzfuzz::MutateXmlUtf8(data, size, maxSize, seed);
}
