// What the names on the command line stand for: tables, object types and
// published kinds, and the settings schema they come from. No session.
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>

#include <qzsett/Defaults.h>
#include <qzsett/Tables.h>

#include "Commands.h"
#include "JsonForm.h"

namespace qzctl {
namespace {

// With --json this prints one array of objects, and objectType is added only when it is nonzero;
// otherwise it prints one aligned line per table.
int Tables(CommandContext &context) {
  if (context.output.json) {
    Json tables = Json::array();
    for (const qzsett::TableInfo &table : qzsett::kTables) {
      Json entry = {{"table", table.number},
                    {"name", std::string(table.name)},
                    {"label", std::string(table.label)},
                    {"kind", std::string(qzsett::TableKindName(table.kind))}};
      if (table.objectType) entry["objectType"] = table.objectType;
      tables.push_back(std::move(entry));
    }
    std::cout << tables.dump(2) << "\n";
    return kExitOk;
  }
  // The number is right-aligned in three columns and the name left-aligned in twenty; std::right
  // is restored so the next line's number aligns again.
  for (const qzsett::TableInfo &table : qzsett::kTables)
    std::cout << std::setw(3) << table.number << "  " << std::left << std::setw(20) << table.name
              << std::right << "  " << table.label << " (" << qzsett::TableKindName(table.kind)
              << ")\n";
  return kExitOk;
}

// Takes the list by value and sorts that copy by number; numbers above 0xFFFF print as eight hex
// digits, so 70000 shows as 0x00011170, while 1234 stays decimal.
void PrintNames(const char *title, std::vector<NamedNumber> names) {
  std::sort(names.begin(), names.end(),
            [](const NamedNumber &a, const NamedNumber &b) { return a.number < b.number; });
  std::cout << title << ":\n";
  for (const NamedNumber &entry : names) {
    char number[16];
    // The largest text, 0x plus eight digits plus the terminator, is 11 bytes, which fits in the
    // 16-byte buffer.
    std::snprintf(number, sizeof number, entry.number > 0xFFFF ? "0x%08X" : "%u", entry.number);
    std::cout << "  " << std::setw(10) << number << "  " << std::left << std::setw(22) << entry.name
              << std::right << "  " << entry.label << "\n";
  }
}

int Types(CommandContext &) {
  PrintNames("Object types (qzsettctl defaults TYPE)", LibraryNames().ObjectTypes());
  PrintNames("Published kinds (qzsettctl pub-default KIND)", LibraryNames().PublishedKinds());
  return kExitOk;
}

// With no TYPE and no --kind the whole schema text is printed as it is; otherwise a single entry
// is looked up in it.
int Schema(CommandContext &context) {
  const std::string_view text = qzsett::SettingsSchema();
  const bool wholeSchema = context.args.positional.empty() && !context.args.Has("kind");
  if (wholeSchema) {
    std::cout << text;
    return kExitOk;
  }
  uint32_t number = 0;
  const char *list = "objectTypes";
  const char *field = "type";
  // --kind switches the search from the objectTypes list, matched on type, to the publishedKinds
  // list, matched on kind; giving both TYPE and --kind is a usage error.
  if (context.args.Has("kind")) {
    std::string why;
    if (!context.args.positional.empty()) {
      std::cerr << "qzsettctl schema: give TYPE or --kind, not both\n";
      return kExitUsage;
    }
    // Has("kind") has just been checked, so Value("kind") is dereferenced without a null test.
    if (!ParseArgument("KIND", *context.args.Value("kind"), number, why)) {
      std::cerr << "qzsettctl schema: --kind: " << why << "\n";
      return kExitUsage;
    }
    list = "publishedKinds";
    field = "kind";
  } else if (!context.Number(0, "TYPE", number)) {
    return kExitUsage;
  }
  const Json schema = Json::parse(text, nullptr, false);
  // Prints the first entry whose field equals the number; an entry without that field compares as
  // an empty Json and does not match.
  for (const Json &entry : schema.value(list, Json::array()))
    if (entry.value(field, Json()) == number) {
      std::cout << entry.dump(1) << "\n";
      return kExitOk;
    }
  std::cerr << "qzsettctl schema: the schema has no "
            << (list[0] == 'o' ? "object type " : "published kind ") << number << "\n";
  return kExitFailed;
}

}  // namespace

// All three schema commands have both flags false; their handlers read only compiled-in tables,
// names and schema text.
void AddSchemaCommands(std::vector<CommandDef> &table) {
  table.push_back({"tables",
                   "",
                   "the tables and their names",
                   "Every command that takes a TABLE takes these names as well as numbers.\n"
                   "With --json, a JSON array.",
                   {},
                   0,
                   0,
                   false,
                   false,
                   Tables});
  table.push_back({"types",
                   "",
                   "the object types and published kinds and their names",
                   "defaults takes an object type name, pub-default a published kind name,\n"
                   "both as well as numbers.",
                   {},
                   0,
                   0,
                   false,
                   false,
                   Types});
  table.push_back({"schema",
                   "[TYPE]",
                   "the settings schema (JSON), or the part of one object type",
                   "Keys, types, defaults, limits, labels and help of every settings object;\n"
                   "docs/schema.md describes the fields. No session is needed.",
                   {{"kind", true, "--kind KIND           the part of a published kind"}},
                   0,
                   1,
                   false,
                   false,
                   Schema});
}

}  // namespace qzctl
