// The pieces of qzsettctl that need no library: JSON form, pretty XML,
// result documents, batch job files, numbers and options.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "BatchJobs.h"
#include "CommandLine.h"
#include "JsonForm.h"
#include "Names.h"
#include "Numbers.h"
#include "XmlForm.h"

namespace {

// Covers each typed kind plus an untyped element, an empty element and a nested set; the base64
// value contains a newline and spaces.
const char *const kSample =
    "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">"
    "<Count dt:dt=\"ui4\">3</Count><Delta dt:dt=\"i4\">-2</Delta><Big "
    "dt:dt=\"ui8\">18446744073709551615</Big>"
    "<Name dt:dt=\"string\">a &lt;b&gt; &amp; \"c\"</Name><Blob dt:dt=\"bin.base64\">AAEC\n  "
    "Aw==</Blob>"
    "<Flag dt:dt=\"boolean\">1</Flag><Plain>text</Plain><Empty/>"
    "<Nested><Inner dt:dt=\"ui4\">7</Inner></Nested>"
    "</RootXML>";

TEST(JsonForm, KeepsEveryTypeOfASet) {
  std::string json, why;
  ASSERT_TRUE(qzctl::XmlToTypedJson(kSample, json, why)) << why;
  // ui8 values are written as strings, entities are decoded, whitespace inside base64 is dropped
  // ("AAEC\n  Aw==" becomes "AAECAw=="), boolean 1 becomes true, and untyped or empty elements
  // become strings.
  EXPECT_EQ(json,
            "{\n"
            "  \"Count\": {\"type\": \"ui4\", \"value\": 3},\n"
            "  \"Delta\": {\"type\": \"i4\", \"value\": -2},\n"
            "  \"Big\": {\"type\": \"ui8\", \"value\": \"18446744073709551615\"},\n"
            "  \"Name\": {\"type\": \"string\", \"value\": \"a <b> & \\\"c\\\"\"},\n"
            "  \"Blob\": {\"type\": \"bin.base64\", \"value\": \"AAECAw==\"},\n"
            "  \"Flag\": {\"type\": \"boolean\", \"value\": true},\n"
            "  \"Plain\": {\"type\": \"string\", \"value\": \"text\"},\n"
            "  \"Empty\": {\"type\": \"string\", \"value\": \"\"},\n"
            "  \"Nested\": {\"type\": \"set\", \"value\": {\n"
            "    \"Inner\": {\"type\": \"ui4\", \"value\": 7}\n"
            "  }}\n"
            "}\n");
}

TEST(JsonForm, RepeatedNamesBecomeArraysAndBadNumbersStayText) {
  // The datatypes namespace uses the prefix q here, so types are found by namespace rather than by
  // the dt prefix.
  const std::string xml =
      "<RootXML xmlns:q=\"urn:schemas-microsoft-com:datatypes\">"
      "<Item q:dt=\"ui4\">1</Item><Item q:dt=\"ui4\">2</Item>"
      "<Wrong q:dt=\"ui4\">-1</Wrong><Huge q:dt=\"i4\">2147483648</Huge><Low "
      "q:dt=\"i4\">-2147483648</Low>"
      "</RootXML>";
  std::string json, why;
  ASSERT_TRUE(qzctl::XmlToTypedJson(xml, json, why)) << why;
  // Elements sharing a name become one array in document order.
  EXPECT_NE(json.find("\"Item\": [\n    {\"type\": \"ui4\", \"value\": 1},\n    {\"type\": "
                      "\"ui4\", \"value\": 2}\n  ]"),
            std::string::npos)
      << json;
  // A value that does not fit its type stays as text: -1 for ui4, and 2147483648 for i4, one above
  // its maximum, while -2147483648, the i4 minimum, stays a number.
  EXPECT_NE(json.find("\"Wrong\": {\"type\": \"ui4\", \"value\": \"-1\"}"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"Huge\": {\"type\": \"i4\", \"value\": \"2147483648\"}"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"Low\": {\"type\": \"i4\", \"value\": -2147483648}"), std::string::npos)
      << json;
}

TEST(JsonForm, RejectsTextThatIsNotXml) {
  std::string json, why;
  EXPECT_FALSE(qzctl::XmlToTypedJson("not xml <", json, why));
  EXPECT_FALSE(why.empty());
  // Empty input is rejected like malformed input.
  EXPECT_FALSE(qzctl::XmlToTypedJson("", json, why));
}

TEST(JsonForm, StringsEscapeControlsAndRepairBrokenUtf8) {
  EXPECT_EQ(qzctl::JsonString("a\tb\n\x01\x7f"), "\"a\\tb\\n\\u0001\x7f\"");
  // Valid two-, three- and four-byte UTF-8 sequences are kept as they are.
  EXPECT_EQ(qzctl::JsonString("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"),
            "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"");
  // A lone continuation byte, an overlong form and a cut-off sequence: each
  // broken part is one U+FFFD, and the result is JSON a strict reader takes.
  const std::string repaired = qzctl::JsonString("\x80|\xc0\xaf|\xe2\x82");
  // As the expected text shows, the lone byte gives one U+FFFD, the overlong pair gives two and
  // the cut-off sequence gives one.
  EXPECT_EQ(repaired, "\"\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd|\xef\xbf\xbd\"");
  EXPECT_EQ(nlohmann::json::parse(repaired), "\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd|\xef\xbf\xbd");
}

TEST(XmlForm, PrettyPrintKeepsValuesAndLeavesNonXmlAlone) {
  const std::string pretty = qzctl::PrettyXml(
      "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><S dt:dt=\"string\">   </S>"
      "<N><V dt:dt=\"ui4\">1</V></N></RootXML>");
  // A whitespace-only string value is kept intact, each level is indented two more spaces, and the
  // output ends with a newline.
  EXPECT_EQ(pretty,
            "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">\n"
            "  <S dt:dt=\"string\">   </S>\n"
            "  <N>\n"
            "    <V dt:dt=\"ui4\">1</V>\n"
            "  </N>\n"
            "</RootXML>\n");
  // Text that does not parse as XML is returned unchanged, with no newline added.
  EXPECT_EQ(qzctl::PrettyXml("plain text"), "plain text");
}

TEST(XmlForm, ResultDocumentNestsSettingsOrKeepsThemAsText) {
  qzctl::ResultDocument doc;
  doc.AddString("Name", "x & y");
  doc.AddUInt32("ID", 4294967295u);
  doc.AddInt32("Locked", -1);
  doc.AddSettings(
      "Data",
      "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><A dt:dt=\"ui4\">5</A></RootXML>");
  doc.AddSettings("Other", "opaque <text");
  // Elements appear in the order added, each with its dt type; settings that parse are nested
  // without their RootXML wrapper, otherwise they are kept as an escaped string element.
  EXPECT_EQ(doc.Text(),
            "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">"
            "<Name dt:dt=\"string\">x &amp; y</Name><ID dt:dt=\"ui4\">4294967295</ID>"
            "<Locked dt:dt=\"i4\">-1</Locked><Data><A dt:dt=\"ui4\">5</A></Data>"
            "<Other dt:dt=\"string\">opaque &lt;text</Other></RootXML>");
}

TEST(BatchJobs, ReadsBothKindsWithQuotesCommentsAndSites) {
  // Lines are kind, table, key, default, value and an optional site; blank and # lines are
  // skipped, CRLF endings and leading spaces are accepted, and numbers may be hex.
  std::istringstream in(
      "# a comment\n"
      "\n"
      "int 26 MaxSessions 0 10\n"
      "str 26 \"Company Name\" \"\" \"Acme \\\"Ltd\\\" \\\\ Co\" 3\r\n"
      "   int 0x1A Hex 0x10 0xFFFFFFFF\n");
  std::vector<qzctl::BatchJob> jobs;
  std::string why;
  ASSERT_TRUE(qzctl::ParseBatchJobs(in, jobs, why)) << why;
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_FALSE(jobs[0].isText);
  EXPECT_EQ(jobs[0].table, 26u);
  EXPECT_EQ(jobs[0].key, "MaxSessions");
  EXPECT_EQ(jobs[0].number, 10u);
  // A line without a site gets site 0.
  EXPECT_EQ(jobs[0].site, 0u);
  EXPECT_TRUE(jobs[1].isText);
  EXPECT_EQ(jobs[1].key, "Company Name");
  EXPECT_EQ(jobs[1].defaultText, "");
  EXPECT_EQ(jobs[1].text, "Acme \"Ltd\" \\ Co");
  EXPECT_EQ(jobs[1].site, 3u);
  EXPECT_EQ(jobs[2].table, 26u);
  // The hex default 0x10 is read as 16.
  EXPECT_EQ(jobs[2].defaultNumber, 16u);
  EXPECT_EQ(jobs[2].number, 0xFFFFFFFFu);
}

TEST(BatchJobs, BadLinesFailWholeFileNamingTheLine) {
  const struct {
    const char *text;
    const char *expected;
  } cases[] = {
      {"int 1 K 0\n", "line 1: expected"},
      {"int 1 K 0 1\nflt 1 K 0 1\n", "line 2: kind"},
      {"int x K 0 1\n", "line 1: bad table"},
      {"int 1 K 0 -1\n", "line 1: int values"},
      {"int 1 K 0 4294967296\n", "line 1: int values"},
      {"str 1 \"K 0 1\n", "line 1: unterminated"},
      {"str 1 K \"a\"b c\n", "line 1: text right after"},
      {"str 1 K a\"b c\n", "line 1: quote inside"},
      {"str 1 \"\" a b\n", "line 1: empty key"},
      {"int 1 K 0 1 site\n", "line 1: bad site"},
  };
  for (const auto &c : cases) {
    std::istringstream in(c.text);
    std::vector<qzctl::BatchJob> jobs;
    std::string why;
    EXPECT_FALSE(qzctl::ParseBatchJobs(in, jobs, why)) << c.text;
    EXPECT_EQ(why.rfind(c.expected, 0), 0u) << c.text << " gave " << why;
    EXPECT_TRUE(jobs.empty());
  }
}

TEST(Numbers, AcceptOnlyWholeUnsigned32BitNumbers) {
  const struct {
    const char *text;
    bool ok;
    uint32_t value;
  } cases[] = {{"0", true, 0},
               {"4294967295", true, 4294967295u},
               {"0xFF000001", true, 0xFF000001u},
               {"0Xff", true, 255},
               {"4294967296", false, 0},
               {"-1", false, 0},
               {"", false, 0},
               {"12a", false, 0},
               {" 1", false, 0},
               {"0x", false, 0},
               {"0x100000000", false, 0},
               {"+1", false, 0}};
  for (const auto &c : cases) {
    // The 77 sentinel is checked only on success, so failed parses may leave value in any state.
    uint32_t value = 77;
    EXPECT_EQ(qzctl::ParseUInt32(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(CommandLine, ParsesOptionsAnywhereAndRejectsWhatItDoesNotKnow) {
  const std::vector<qzctl::OptionSpec> specs{
      {"name", true, ""}, {"lock", false, ""}, {"help", false, ""}};
  qzctl::ParsedArgs args;
  std::string why;
  // Options may sit among positionals, "-" is a positional, and "--" ends option parsing, so the
  // later "--name" is positional.
  ASSERT_TRUE(
      qzctl::ParseArgs({"5", "--name", "n1", "--lock", "-", "--", "--name"}, specs, args, why))
      << why;
  EXPECT_EQ(args.positional, (std::vector<std::string>{"5", "-", "--name"}));
  ASSERT_NE(args.Value("name"), nullptr);
  EXPECT_EQ(*args.Value("name"), "n1");
  EXPECT_TRUE(args.Has("lock"));
  // --name=a=b splits at the first '=', and -h is accepted as help.
  ASSERT_TRUE(qzctl::ParseArgs({"--name=a=b", "-h"}, specs, args, why));
  EXPECT_EQ(*args.Value("name"), "a=b");
  EXPECT_TRUE(args.Has("help"));

  EXPECT_FALSE(qzctl::ParseArgs({"--password", "x"}, specs, args, why));
  EXPECT_EQ(why, "unknown option --password");
  EXPECT_FALSE(qzctl::ParseArgs({"--name"}, specs, args, why));
  EXPECT_EQ(why, "--name needs a value");
  // A flag given a value with '=' is rejected, as is an unknown short option.
  EXPECT_FALSE(qzctl::ParseArgs({"--lock=1"}, specs, args, why));
  EXPECT_FALSE(qzctl::ParseArgs({"-x"}, specs, args, why));
}

TEST(Names, TablesByNameOrNumber) {
  uint32_t table = 0;
  // Names match only in exact lowercase hyphenated form, while any whole number is accepted,
  // decimal or hex; a trailing space fails.
  EXPECT_TRUE(qzctl::ParseTable("terminal-servers", table));
  EXPECT_EQ(table, 1u);
  EXPECT_TRUE(qzctl::ParseTable("published", table));
  EXPECT_EQ(table, 17u);
  EXPECT_TRUE(qzctl::ParseTable("0x2B", table));
  EXPECT_EQ(table, 43u);
  EXPECT_TRUE(qzctl::ParseTable("1001", table));  // any number is a table
  EXPECT_EQ(table, 1001u);
  for (const char *bad :
       {"", "Terminal-Servers", "terminal_servers", "terminal-server", "-1", "1 "})
    EXPECT_FALSE(qzctl::ParseTable(bad, table)) << bad;
}

TEST(Names, ObjectTypesAndKindsComeFromTheSchema) {
  // An entry whose type is not a number is dropped, so one object type remains; published kinds
  // are looked up separately from object types.
  const qzctl::SchemaNames names(
      R"({"objectTypes": [{"type": 19, "name": "server-group", "label": "Server group"},
                                                     {"type": "x", "name": "broken"}],
                                     "publishedKinds": [{"kind": 2, "name": "application"}]})");
  uint32_t value = 0;
  EXPECT_TRUE(names.ObjectType("server-group", value));
  EXPECT_EQ(value, 19u);
  EXPECT_TRUE(names.ObjectType("0xFF000004", value));
  EXPECT_EQ(value, 0xFF000004u);
  EXPECT_FALSE(names.ObjectType("application", value));  // a kind, not a type
  EXPECT_FALSE(names.ObjectType("broken", value));
  EXPECT_TRUE(names.PublishedKind("application", value));
  EXPECT_EQ(value, 2u);
  ASSERT_EQ(names.ObjectTypes().size(), 1u);
  EXPECT_EQ(names.ObjectTypes()[0].label, "Server group");

  // An unreadable schema leaves numbers working.
  const qzctl::SchemaNames none("not json");
  // Without a readable schema, numbers still parse but names do not.
  EXPECT_TRUE(none.ObjectType("1", value));
  EXPECT_FALSE(none.ObjectType("terminal-server", value));
}

TEST(BatchJobs, TablesMayBeNamed) {
  // Batch files accept the same table names as ParseTable, load-balancing being table 22.
  std::istringstream in("int load-balancing TrigValue 95 90\nstr 26 Banner \"\" hi\n");
  std::vector<qzctl::BatchJob> jobs;
  std::string why;
  ASSERT_TRUE(qzctl::ParseBatchJobs(in, jobs, why)) << why;
  EXPECT_EQ(jobs[0].table, 22u);
  EXPECT_EQ(jobs[1].table, 26u);
  std::istringstream bad("int load-balance TrigValue 95 90\n");
  // An unknown table name fails the file and the reason includes that name.
  EXPECT_FALSE(qzctl::ParseBatchJobs(bad, jobs, why));
  EXPECT_NE(why.find("load-balance"), std::string::npos) << why;
}

}  // namespace
