// What a VDI client receives: the desktop size it opens with, "Gen", and the
// printing summary and application settings as base64 XML in CR LF lines.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "common/FlatKeys.h"
#include "model/Base64Lines.h"
#include "model/PubObjects.h"
#include "model/Servers.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;
using testkeys::Sorted;

namespace {

// Flattens a set into sorted lines such as "ID u 3" (path, type letter, value), so a whole tree
// compares as one vector; a null set gives no lines.
std::vector<std::string> Keys(const CPropertySetPtr &set) {
  std::vector<std::string> lines;
  if (set) testkeys::Flatten(set, "", lines);
  return Sorted(lines);
}

// The lines of a base64 text, checking that each is at most 76 characters
// and that only the last may be shorter.
std::string Unwrap(const std::string &text) {
  std::string joined;
  // The position just after the previous CR LF. Example: for 80 characters the text is 76
  // characters, CR LF, then 4, so the joined result has 80 characters.
  size_t at = 0;
  while (true) {
    const size_t end = text.find("\r\n", at);
    const std::string line =
        text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    if (end == std::string::npos) {
      EXPECT_LE(line.size(), 76u);
      EXPECT_FALSE(line.empty());  // no break after the last line
      return joined + line;
    }
    // Every line followed by a break must be exactly 76 characters long; only the last may be
    // shorter.
    EXPECT_EQ(line.size(), 76u);
    joined += line;
    at = end + 2;
  }
}

// The document stored as base64 text under key, parsed under root.
CPropertySetPtr Embedded(const CPropertySetPtr &set, const char *key, const char *root) {
  std::u16string wide;
  if (!PropertySets::GetText(set, key, wide)) {
    ADD_FAILURE() << "no " << key;
    return {};
  }
  const std::string base64 = Unwrap(qz::Utf16ToUtf8(wide));
  // Allows 3 bytes per 4 characters plus one; for example 8 characters give a 7-byte buffer, of
  // which EVP_DecodeBlock fills 6.
  std::string xml(base64.size() / 4 * 3 + 1, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(&xml[0]),
                                reinterpret_cast<const unsigned char *>(base64.data()),
                                static_cast<int>(base64.size()));
  // EVP_DecodeBlock returns -1 on input it cannot decode.
  if (n < 0) {
    ADD_FAILURE() << "bad base64 under " << key;
    return {};
  }
  xml.resize(static_cast<size_t>(n));
  while (!xml.empty() && xml.back() == '\0') xml.pop_back();  // the decoder's padding bytes
  CPropertySetPtr parsed = PropertySets::XmlToPropertySetUtf8(xml, root);
  if (!parsed) ADD_FAILURE() << "unparsable XML under " << key;
  return parsed;
}

// Printing off and a 30-second session timeout are the server settings the RDP summary is expected
// to report.
CTerminalServersInfo PrintingServer() {
  CTerminalServersInfo server;
  server.m_name = u"ts1";
  server.m_rdp.direct = u"ts1";  // same as the name: not written
  server.m_rdp.printingEnabled = 0;
  server.m_rdp.sessionTimeout = 30;
  return server;
}

// The rename patterns given to every WriteVDIClientInfo call. kWia has a non-ASCII letter, so
// UTF-8 must survive the base64 and XML trip, and the empty kTwain must still be written as a key.
const std::u16string kUp = u"%PRINTERNAME% for %USERNAME%";
const std::u16string kWia = u"wia ü";
const std::u16string kTwain = u"";

}  // namespace

TEST(Base64Lines, SeventySixColumnsSeparatedByCrLf) {
  struct Case {
    size_t bytes;
    std::vector<size_t> lineLengths;
  };
  // Base64 of n bytes has 4 characters per started group of 3 bytes. So 57 bytes give 76
  // characters, exactly one line; 58 give 80, split as 76 and 4; 115 give 156, split as 76, 76 and
  // 4; 0 bytes give no line at all.
  const Case cases[] = {
      {0, {}}, {1, {4}}, {57, {76}}, {58, {76, 4}}, {114, {76, 76}}, {115, {76, 76, 4}},
  };
  for (const Case &c : cases) {
    const std::string text = EncodeBase64Lines(std::string(c.bytes, 'x'));
    std::vector<size_t> lengths;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      lengths.push_back(end - at);
      // After the last line, at jumps to the end so the loop stops; otherwise it skips the two
      // break characters.
      at = end == text.size() ? end : end + 2;
    }
    EXPECT_EQ(lengths, c.lineLengths) << c.bytes << " bytes";
    // The text must not end with CR LF; for empty text the whole string is compared.
    EXPECT_NE(text.substr(text.size() >= 2 ? text.size() - 2 : 0), "\r\n");
  }
  EXPECT_EQ(EncodeBase64Lines("foobar"), "Zm9vYmFy");
  EXPECT_EQ(EncodeBase64Lines("\xff\xfe"), "//4=");
}

TEST(PubVdiClientInfo, PrintingSummaryAndPatternsAsBase64Xml) {
  CTerminalServersInfo server = PrintingServer();
  CPubVDI vdi;
  vdi.m_id = 3;
  vdi.m_name = u"Office desktop";
  CPropertySetPtr set;
  // m_id 3 and the name are expected back in "Gen". The RDP value must hold only the changed
  // server keys, recoded, plus the three patterns.
  ASSERT_TRUE(vdi.WriteVDIClientInfo(&server, set, 0, 0, true, kUp, kWia, kTwain));
  std::u16string text;
  ASSERT_TRUE(PropertySets::GetText(set, "RDP", text));
  EXPECT_NE(text.find(u"\r\n"), std::u16string::npos);  // long enough to be broken into lines
  CPropertySetPtr rdp = Embedded(set, "RDP", "RDP");
  ASSERT_TRUE(rdp);
  // Changed RDP keys, printing and WIA recoded to 2 for "off", the patterns as given.
  EXPECT_EQ(Keys(rdp), Sorted({"PrintingEnabled u 2", "SessionTimeout u 30", "WiaEnabled u 2",
                               "UPRenamePattern s %PRINTERNAME% for %USERNAME%",
                               "WIARenamePattern s wia ü", "TWAINRenamePattern s "}));
  CPropertySetPtr gen;
  ASSERT_TRUE(set->GetPropertySet("Gen", gen));
  EXPECT_EQ(Keys(gen), Sorted({"DesktopType u 3", "ID u 3", "Name s Office desktop"}));
}

// Without a server the desktop still gets its size, "Gen" and the patterns.
TEST(PubVdiClientInfo, DesktopWithoutServerLeavesOutThePrintingSummary) {
  CPubVDI vdi;
  vdi.m_icon = {1, 2};
  vdi.m_iconSize = 2;
  CPropertySetPtr set;
  // With no server, the RDP value holds only the patterns. "Gen" carries the 2-byte icon and its
  // size, and the unset ID comes out as 4294967295.
  ASSERT_TRUE(vdi.WriteVDIClientInfo(nullptr, set, 0, 0, false, kUp, kWia, kTwain));
  CPropertySetPtr rdp = Embedded(set, "RDP", "RDP");
  ASSERT_TRUE(rdp);
  EXPECT_EQ(Keys(rdp), Sorted({"UPRenamePattern s %PRINTERNAME% for %USERNAME%",
                               "WIARenamePattern s wia ü", "TWAINRenamePattern s "}));
  CPropertySetPtr gen;
  ASSERT_TRUE(set->GetPropertySet("Gen", gen));
  EXPECT_EQ(Keys(gen),
            Sorted({"DesktopType u 1", "ID u 4294967295", "Icon b 2", "IconSize u 2", "Name s "}));
}

// The caller's size counts when both sides are non-zero as 16-bit values.
TEST(PubVdiClientInfo, DesktopSizeFromTheCallerOrTheObject) {
  struct Case {
    uint32_t width, height;
    uint32_t expectedArea, expectedWidth, expectedHeight;
  };
  // Example: 0x10000 + 800 cut to 16 bits is 800, so 800x600 is used with UseAvailableArea 0.
  // 0x10000 cut to 16 bits is 0, which falls back to the object's 1024x768 with UseAvailableArea
  // 1.
  const Case cases[] = {
      {800, 600, 0, 800, 600},
      {0, 600, 1, 1024, 768},             // one side missing: the object's size
      {0x10000 + 800, 600, 0, 800, 600},  // 16 bits
      {0x10000, 600, 1, 1024, 768},       // 0 as 16 bits
  };
  CTerminalServersInfo server = PrintingServer();
  for (const Case &c : cases) {
    CPubVDI vdi;
    // The fields are UseAvailableArea 1, height 768 and width 1024, the values the fallback cases
    // expect.
    vdi.m_deskSize = {1, 768, 1024};
    CPropertySetPtr set;
    ASSERT_TRUE(vdi.WriteVDIClientInfo(&server, set, c.width, c.height, false, kUp, kWia, kTwain));
    CPropertySetPtr deskSize;
    ASSERT_TRUE(set->GetPropertySet("DeskSize", deskSize));
    EXPECT_EQ(Keys(deskSize), Sorted({"UseAvailableArea u " + std::to_string(c.expectedArea),
                                      "Width u " + std::to_string(c.expectedWidth),
                                      "Hight u " + std::to_string(c.expectedHeight)}))
        << c.width << "x" << c.height;
  }
}

TEST(PubVdiClientInfo, ApplicationAddsItsSettingsOfTheCurrentSite) {
  CPubVDIApp app;
  app.m_id = 9;
  // DeskApp is built from the site-0 block's application settings. Each extension becomes an
  // ExtNNNN element holding Ext, b_Ext and x_Ext.
  auto *block = static_cast<CPPSS_VDI_DesktopApp *>(app.GetSiteBlock(0, true));
  block->m_app.target = u"C:\\Tools\\calc.exe";
  block->m_app.winType = 2;
  block->m_app.enableExt = 1;
  block->m_app.ext.Add(u"csv", 0, u"");
  CTerminalServersInfo server = PrintingServer();
  CPropertySetPtr set;
  ASSERT_TRUE(app.WriteVDIClientInfo(&server, set, 0, 0, false, kUp, kWia, kTwain));
  CPropertySetPtr deskApp = Embedded(set, "DeskApp", "DeskApp");
  ASSERT_TRUE(deskApp);
  EXPECT_EQ(Keys(deskApp),
            Sorted({"ID u 9", "Target s C:\\Tools\\calc.exe", "Sartin s ", "Parameters s ",
                    "WinType u 2", "EnableExt u 1", "Ext/Ext0001/Ext s csv",
                    "Ext/Ext0001/b_Ext u 0", "Ext/Ext0001/x_Ext s "}));
  EXPECT_TRUE(Embedded(set, "RDP", "RDP"));
  CPropertySetPtr gen;
  EXPECT_TRUE(set->GetPropertySet("Gen", gen));
}

TEST(PubVdiClientInfo, ApplicationNeedsTheServer) {
  CPubVDIApp app;
  CPropertySetPtr set;
  // An application without a server fails, is expected to leave the set null, and must not create
  // a site block while trying.
  EXPECT_FALSE(app.WriteVDIClientInfo(nullptr, set, 800, 600, true, kUp, kWia, kTwain));
  EXPECT_FALSE(set);
  EXPECT_TRUE(app.SiteBlocks().empty());
}
