/*
 * Tests the property-set payload of a frame: a little-endian four-byte text length, then the set's
 * XML text with its NUL, compressed when FRAME_COMPRESSED is set. Building serializes a set into
 * this form. ParseFramePayload reads the length from the payload itself, while
 * ParsePropertySetPayload and DecodePropertySetPayload take it separately, and the latter returns
 * a PayloadStatus that tells the faults apart. Each parse first checks the header against the
 * expected type, version and reply command. A replaced nothrow array new records the largest
 * allocation, so one test can bound what the decoder reserves.
 */
#include "net/PropertySetPayload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "common/LogCapture.h"
#include "core/PropertySetXml.h"
#include "net/Compression.h"

// The largest nothrow array request while armed: what the decoder reserves
// for a text.
static size_t g_largestRequest = 0;
// Set only around the one call being measured, so allocations made by gtest and by the test's own
// setup are not counted.
static bool g_recording = false;

// Forwards to the ordinary array new, so delete[] stays its match.
void *operator new[](size_t n, const std::nothrow_t &) noexcept {
  if (g_recording && n > g_largestRequest) g_largestRequest = n;
  // The nothrow form must not throw, so a failure of the throwing form is turned into a null
  // result.
  try {
    return ::operator new[](n);
  } catch (...) {
    return nullptr;
  }
}

namespace qz {
namespace {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

// Builds a reply header for the remote-settings type: version 1, command 38, channel and reply
// flags always set. Its length covers the header, the four-byte text length and dataSize bytes of
// text.
FrameHeader Header(size_t dataSize, uint16_t flags, uint16_t command = 38, uint32_t version = 1) {
  FrameHeader h;
  h.type = kMsgTypeRemoteSettings;
  h.version = version;
  h.command = command;
  h.flags = uint16_t(flags | FRAME_CHANNEL | FRAME_REPLY);
  h.length = uint32_t(kFrameMinTextFrame + dataSize);
  h.requestId = 1;
  return h;
}

// A set whose XML text is exactly n bytes (padding a string value).
CPropertySetPtr SetWithTextSize(size_t n) {
  CPropertySetPtr set = CPropertySet::Create();
  size_t pad = 1;
  // Each pass moves the pad by the remaining difference, on the basis that one more pad byte adds
  // one byte of XML. If a single x gives s bytes, the next try uses 1 + n - s bytes of padding.
  for (;;) {
    set->SetString("Pad", std::string(pad, 'x'));
    const size_t size = PropertySets::PropertySetToXmlUtf8(set, "RootXML").size();
    if (size == n) return set;
    pad = pad + n - size;
  }
}

TEST(PropertySetPayload, EmptySetTravelsWithoutTextEvenWhenCompressed) {
  // A null handle and a set with no entries both become a bare zero text length. No compressed
  // stream is emitted, even though FRAME_COMPRESSED is set.
  for (const CPropertySetPtr &set : {CPropertySetPtr(), CPropertySet::Create()}) {
    std::vector<uint8_t> payload;
    ASSERT_TRUE(BuildPropertySetPayload(set, FRAME_COMPRESSED | FRAME_CHANNEL, payload));
    EXPECT_EQ(payload, (std::vector<uint8_t>{0, 0, 0, 0}));
  }
}

TEST(PropertySetPayload, SetTheXmlLayerRefusesFailsTheSend) {
  qztest::LogCapture log;
  CPropertySetPtr set = CPropertySet::Create();
  // BEL cannot appear in XML 1.0, so serialization fails, the build returns false and the failure
  // is logged exactly once.
  set->SetWString("Bell", u"\a");  // XML 1.0 cannot carry it
  std::vector<uint8_t> payload;
  EXPECT_FALSE(BuildPropertySetPayload(set, FRAME_COMPRESSED, payload));
  EXPECT_EQ(log.Count("Failed to serialize PropertySet to string"), 1) << log.Text();
}

TEST(PropertySetPayload, TextLengthCountsTheNulAndCompressedDataInflatesToIt) {
  const CPropertySetPtr set = SetWithTextSize(1000);
  for (bool compressed : {false, true}) {
    std::vector<uint8_t> payload;
    ASSERT_TRUE(BuildPropertySetPayload(set, compressed ? FRAME_COMPRESSED : 0, payload));
    // The declared length is the 1000 text bytes plus the terminating NUL. In the compressed case
    // it is the inflated size, not the size of the stream that follows.
    ASSERT_EQ(ReadLE32(payload.data()), 1001u);
    std::vector<uint8_t> text(payload.begin() + 4, payload.end());
    if (compressed) {
      std::vector<uint8_t> inflated;
      ASSERT_TRUE(DecompressPayload(text.data(), text.size(), inflated));
      text = inflated;
    }
    ASSERT_EQ(text.size(), 1001u);
    EXPECT_EQ(text.back(), 0);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char *>(text.data())), 1000u);

    CPropertySetPtr back;
    // The header's length must count only the data after the four length bytes, so it is built
    // from payload.size() - 4.
    ASSERT_TRUE(ParseFramePayload(Header(payload.size() - 4, compressed ? FRAME_COMPRESSED : 0),
                                  payload.data(), payload.size(), kMsgTypeRemoteSettings, 38,
                                  back));
    ASSERT_TRUE(back);
    const char16_t *pad = nullptr;
    ASSERT_TRUE(back->GetWString("Pad", pad));
    // The padding is ASCII, so its UTF-16 length and its narrow length match when the round trip
    // kept every byte.
    EXPECT_EQ(std::u16string(pad).size(), set->Find("Pad")->Narrow().size());
  }
}

TEST(PropertySetPayload, HeaderMustMatchTheExpectedReply) {
  qztest::LogCapture log;
  const uint8_t text[] = "<RootXML/>";
  struct Case {
    const char *fault;
    FrameHeader header;
    uint16_t expected;
  } cases[] = {
      {"version 2", Header(sizeof text, 0, 38, 2), 38},
      {"other reply command", Header(sizeof text, 0, 40), 38},
      {"other type",
       [] {
         auto h = Header(sizeof text, 0);
         h.type = 0x517A0012;
         return h;
       }(),
       38},
      {"length below 24",
       [] {
         auto h = Header(0, 0);
         h.length = 23;
         return h;
       }(),
       38},
  };
  // Each mismatch makes the parse fail and log once, and the caller's handle still points at the
  // same set. The count of four below checks the logging.
  for (const Case &c : cases) {
    CPropertySetPtr out = CPropertySet::Create();
    CPropertySetPtr before = out;
    EXPECT_FALSE(ParsePropertySetPayload(c.header, sizeof text, text, sizeof text,
                                         kMsgTypeRemoteSettings, c.expected, out))
        << c.fault;
    EXPECT_EQ(out.get(), before.get()) << c.fault;
  }
  EXPECT_EQ(log.Count("Failed to read Remote Settings Protocol XML packet."), 4) << log.Text();
  CPropertySetPtr any;
  // An expected command of 0 turns off the command check, so reply 40 is accepted.
  EXPECT_TRUE(ParsePropertySetPayload(Header(sizeof text, 0, 40), sizeof text, text, sizeof text,
                                      kMsgTypeRemoteSettings, 0, any))
      << "expected command 0 accepts any";
}

TEST(PropertySetPayload, ReplyWithoutTextLeavesOutputUntouched) {
  CPropertySetPtr out = CPropertySet::Create();
  out->SetUInt32("Keep", 5);
  CPropertySetPtr before = out;
  const uint8_t payload[4] = {0, 0, 0, 0};
  // A zero text length succeeds without touching the output, even with FRAME_COMPRESSED, so the
  // caller's set keeps its Keep value.
  EXPECT_TRUE(
      ParseFramePayload(Header(0, FRAME_COMPRESSED), payload, 4, kMsgTypeRemoteSettings, 38, out));
  EXPECT_EQ(out.get(), before.get());
}

TEST(PropertySetPayload, UncompressedBytesWidenButCompressedTextIsUtf8) {
  const std::string latin1 =
      "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><N "
      "dt:dt=\"string\">\xE9</N></RootXML>";
  CPropertySetPtr out;
  // Uncompressed text is widened byte by byte, so the single byte 0xE9 becomes U+00E9 instead of
  // being rejected as invalid UTF-8.
  ASSERT_TRUE(ParsePropertySetPayload(Header(latin1.size() + 1, 0), uint32_t(latin1.size() + 1),
                                      reinterpret_cast<const uint8_t *>(latin1.c_str()),
                                      latin1.size() + 1, kMsgTypeRemoteSettings, 38, out));
  ASSERT_TRUE(out);
  const char16_t *value = nullptr;
  ASSERT_TRUE(out->GetWString("N", value));
  EXPECT_EQ(std::u16string(value), u"\u00e9") << "byte 0xE9 is U+00E9";

  const std::string utf8 =
      "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><N "
      "dt:dt=\"string\">\xC3\xA9</N></RootXML>";
  std::vector<uint8_t> packed;
  ASSERT_TRUE(
      CompressPayload(reinterpret_cast<const uint8_t *>(utf8.c_str()), utf8.size() + 1, packed));
  out.reset();
  // Compressed text is decoded as UTF-8, so the two bytes C3 A9 give the same U+00E9.
  ASSERT_TRUE(ParsePropertySetPayload(Header(packed.size(), FRAME_COMPRESSED),
                                      uint32_t(utf8.size() + 1), packed.data(), packed.size(),
                                      kMsgTypeRemoteSettings, 38, out));
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->GetWString("N", value));
  EXPECT_EQ(std::u16string(value), u"\u00e9");
}

TEST(PropertySetPayload, MalformedTextGivesEmptyHandleButSucceeds) {
  const char text[] = "<RootXML><unclosed></RootXML>";
  CPropertySetPtr out = CPropertySet::Create();
  // Malformed XML is not a protocol error here: the call succeeds but replaces the output with an
  // empty handle.
  EXPECT_TRUE(ParsePropertySetPayload(Header(sizeof text, 0), sizeof text,
                                      reinterpret_cast<const uint8_t *>(text), sizeof text,
                                      kMsgTypeRemoteSettings, 38, out));
  EXPECT_FALSE(out);
}

TEST(PropertySetPayload, TextLengthThatDisagreesWithTheDataFails) {
  const std::string xml =
      "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><A dt:dt=\"ui4\">1</A></RootXML>";
  const uint32_t L = uint32_t(xml.size() + 1);
  std::vector<uint8_t> packed;
  ASSERT_TRUE(CompressPayload(reinterpret_cast<const uint8_t *>(xml.c_str()), L, packed));
  const auto *plain = reinterpret_cast<const uint8_t *>(xml.c_str());
  const uint8_t notZlib[] = {1, 2, 3, 4, 5};
  struct Case {
    const char *fault;
    uint16_t flags;
    uint32_t declared;
    const uint8_t *data;
    size_t size;
  } cases[] = {
      {"compressed text longer than declared", FRAME_COMPRESSED, L - 1, packed.data(),
       packed.size()},
      {"compressed text shorter than declared", FRAME_COMPRESSED, L + 1, packed.data(),
       packed.size()},
      {"declared length 0 with data", FRAME_COMPRESSED, 0, packed.data(), packed.size()},
      {"declared length beyond any frame", FRAME_COMPRESSED, 0xFFFFFFFF, packed.data(),
       packed.size()},
      {"plain data shorter than declared", 0, L, plain, L - 1},
      {"plain data longer than declared", 0, L - 1, plain, L},
      {"text declared, no data", 0, L, plain, 0},
      {"not a zlib stream", FRAME_COMPRESSED, 100, notZlib, sizeof notZlib},
  };
  // The declared length must equal the inflated or plain size exactly. Any disagreement fails and
  // leaves the output null, as do an empty body and data that does not inflate.
  for (const Case &c : cases) {
    CPropertySetPtr out;
    EXPECT_FALSE(ParsePropertySetPayload(Header(c.size, c.flags), c.declared, c.data, c.size,
                                         kMsgTypeRemoteSettings, 38, out))
        << c.fault;
    EXPECT_FALSE(out) << c.fault;
  }
  CPropertySetPtr out;
  // The same stream with the matching length L succeeds, so each failure above comes only from the
  // field that case changed.
  EXPECT_TRUE(ParsePropertySetPayload(Header(packed.size(), FRAME_COMPRESSED), L, packed.data(),
                                      packed.size(), kMsgTypeRemoteSettings, 38, out));
  EXPECT_TRUE(out);
}

TEST(PropertySetPayload, PayloadTooShortForItsTextLengthFails) {
  const uint8_t payload[3] = {0, 0, 0};
  // Zero or three payload bytes cannot hold the four-byte text length, whatever the header's
  // length says.
  for (size_t size : {size_t(0), size_t(3)}) {
    FrameHeader h = Header(0, 0);
    h.length = uint32_t(kFrameHeaderSize + size);
    CPropertySetPtr out;
    EXPECT_FALSE(ParseFramePayload(h, payload, size, kMsgTypeRemoteSettings, 38, out)) << size;
  }
  FrameHeader h = Header(10, 0);  // header says 10 data bytes, payload holds none
  CPropertySetPtr out;
  const uint8_t four[4] = {0, 0, 0, 0};
  // The payload holds only a zero text length while the header claims ten data bytes after it. The
  // parse fails on that disagreement instead of treating the frame as an empty reply.
  EXPECT_FALSE(ParseFramePayload(h, four, 4, kMsgTypeRemoteSettings, 38, out));
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Compresses the text together with its NUL, as the builder does, so the matching declared length
// is text.size() + 1.
std::vector<uint8_t> Packed(const std::string &text) {
  std::vector<uint8_t> packed;
  EXPECT_TRUE(
      CompressPayload(reinterpret_cast<const uint8_t *>(text.c_str()), text.size() + 1, packed));
  return packed;
}

// Wraps pad as the string value Pad inside a typed root document, in the same form the earlier
// tests parse.
std::string Document(const std::string &pad) {
  return "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><Pad dt:dt=\"string\">" + pad +
         "</Pad></RootXML>";
}

// Each problem has its own status. A header mismatch gives kBadPacket. Data that fails to inflate,
// or inflates to another length, gives kCorrupt. A declared length over kMaxPayloadTextLength
// gives kTooLarge.
TEST(PropertySetPayload, EachFaultHasItsOwnOutcome) {
  qztest::LogCapture log;
  const std::string xml = Document("x");
  const auto packed = Packed(xml);
  const uint32_t L = uint32_t(xml.size() + 1);
  const uint8_t notZlib[] = {1, 2, 3, 4, 5};
  struct Case {
    const char *fault;
    FrameHeader header;
    uint32_t declared;
    const uint8_t *data;
    size_t size;
    PayloadStatus expected;
  } cases[] = {
      {"fine", Header(packed.size(), FRAME_COMPRESSED), L, packed.data(), packed.size(),
       PayloadStatus::kOk},
      {"version 2", Header(packed.size(), FRAME_COMPRESSED, 38, 2), L, packed.data(), packed.size(),
       PayloadStatus::kBadPacket},
      {"not zlib", Header(sizeof notZlib, FRAME_COMPRESSED), L, notZlib, sizeof notZlib,
       PayloadStatus::kCorrupt},
      {"shorter than declared", Header(packed.size(), FRAME_COMPRESSED), L + 1, packed.data(),
       packed.size(), PayloadStatus::kCorrupt},
      {"over the limit", Header(packed.size(), FRAME_COMPRESSED), kMaxPayloadTextLength + 1,
       packed.data(), packed.size(), PayloadStatus::kTooLarge},
      {"largest length", Header(packed.size(), FRAME_COMPRESSED), 0xFFFFFFFF, packed.data(),
       packed.size(), PayloadStatus::kTooLarge},
  };
  for (const Case &c : cases) {
    CPropertySetPtr out = CPropertySet::Create();
    const CPropertySetPtr before = out;
    EXPECT_EQ(c.expected, DecodePropertySetPayload(c.header, c.declared, c.data, c.size,
                                                   kMsgTypeRemoteSettings, 38, out))
        << c.fault;
    // Only success may replace the output; every failure keeps the caller's set.
    if (c.expected != PayloadStatus::kOk) {
      EXPECT_EQ(before.get(), out.get()) << c.fault << ": output untouched";
    }
    // Every status, kOk included, has a non-empty description for the log.
    EXPECT_STRNE("", PayloadStatusText(c.expected));
  }
  // The log says which limit a reply broke.
  EXPECT_EQ(log.Count("exceeds the limit of " + std::to_string(kMaxPayloadTextLength) + " bytes"),
            2)
      << log.Text();
}

// The limit is compared against 300 MiB, not derived from it, so lowering kMaxPayloadTextLength
// below that fails here.
TEST(PropertySetPayload, LimitLeavesRoomForAHundredThousandObjectEnumeration) {
  // About 2 KB of text per object, 300 MiB in all.
  EXPECT_GE(kMaxPayloadTextLength, 300u * 1024 * 1024);
}

TEST(PropertySetPayload, DeclaredLengthIsNotReservedBeforeTheDataHoldsIt) {
  // A small stream that claims a text near the limit.
  const std::string xml = Document(std::string(60000, 'q'));
  const auto packed = Packed(xml);
  ASSERT_LT(packed.size(), 1000u);
  // Recording starts only after the stream is built, so the largest nothrow array request seen is
  // the decoder's own reservation.
  g_largestRequest = 0;
  g_recording = true;
  CPropertySetPtr out;
  const PayloadStatus status =
      DecodePropertySetPayload(Header(packed.size(), FRAME_COMPRESSED), kMaxPayloadTextLength,
                               packed.data(), packed.size(), kMsgTypeRemoteSettings, 38, out);
  g_recording = false;
  // The stream inflates to only about 60 KB, far short of the declared length, so the result is
  // kCorrupt.
  EXPECT_EQ(PayloadStatus::kCorrupt, status);
  // The reservation must stay within the compressed size times kReserveRatio plus 1 MiB, not
  // follow the declared length. This keeps a small stream from making the decoder allocate
  // hundreds of megabytes up front.
  EXPECT_LE(g_largestRequest, packed.size() * kReserveRatio + 1024 * 1024);
  EXPECT_GT(g_largestRequest, 0u);
}

TEST(PropertySetPayload, TextThatCompressesFarBeyondTheFirstReservationStillDecodes) {
  // Compresses about 1000 to 1: the buffer has to grow several times.
  const std::string pad(6 * 1024 * 1024, 'a');
  const std::string xml = Document(pad);
  const auto packed = Packed(xml);
  // Guards the test's premise: the whole text is more than twice the first reservation, so the
  // decoder has to grow its buffer to finish.
  ASSERT_LT(packed.size() * kReserveRatio + 1024 * 1024, xml.size() / 2);
  CPropertySetPtr out;
  ASSERT_EQ(
      PayloadStatus::kOk,
      DecodePropertySetPayload(Header(packed.size(), FRAME_COMPRESSED), uint32_t(xml.size() + 1),
                               packed.data(), packed.size(), kMsgTypeRemoteSettings, 38, out));
  ASSERT_TRUE(out);
  EXPECT_EQ(pad.size(), out->Find("Pad")->Wide().size());
}

TEST(PropertySetPayload, TextEndsAtItsFirstNul) {
  std::string text = Document("kept") + std::string(1, '\0') + "<garbage";
  std::vector<uint8_t> packed;
  ASSERT_TRUE(CompressPayload(reinterpret_cast<const uint8_t *>(text.data()), text.size(), packed));
  CPropertySetPtr out;
  // The declared length counts the whole buffer, garbage included, and matches the inflated size.
  // Parsing then stops at the first NUL, so only the document before it is read.
  ASSERT_EQ(PayloadStatus::kOk, DecodePropertySetPayload(
                                    Header(packed.size(), FRAME_COMPRESSED), uint32_t(text.size()),
                                    packed.data(), packed.size(), kMsgTypeRemoteSettings, 38, out));
  ASSERT_TRUE(out);
  EXPECT_EQ(u"kept", out->Find("Pad")->Wide());
}

}  // namespace
}  // namespace qz
