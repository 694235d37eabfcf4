// qzsett_wire_files KIND OUTPUT: writes one of the files that carry the wire
// facts of the public headers (tables, codes, the XML root, the version) to
// the Python package and the web console, so that each is written once.
// KIND: python-tables, python-codes, python-wire, php-codes, php-wire, or
// c-codes (the library's codes as "NAME VALUE" lines, which a test holds
// against qzsett.h).
#include <cctype>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "QzVersion.h"
#include "qzsett/Codes.h"
#include "qzsett/RootXml.h"
#include "qzsett/Tables.h"

namespace {

constexpr char kRegenerate[] = "cmake --build build --target update_generated";

// "terminal-servers" -> "TERMINAL_SERVERS"
std::string MemberName(std::string_view name) {
  std::string member;
  for (char c : name)
    member += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return member;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string LibraryFile() { return "libqzsett.so." + std::to_string(qz::kVersionMajor); }

// The name a code has in the generated files: its group's prefix and its own.
std::string CodeName(const qzsett::CodeInfo &info) {
  switch (info.group) {
    case qzsett::CodeGroup::kLibrary:
      break;
    case qzsett::CodeGroup::kService:
      return "SERVICE_" + std::string(info.name);
    case qzsett::CodeGroup::kConnect:
      return "CONNECT_" + std::string(info.name);
  }
  return std::string(info.name);
}

const char *GroupHeading(qzsett::CodeGroup group) {
  switch (group) {
    case qzsett::CodeGroup::kLibrary:
      return "The library's codes (Sett_GetErrorCode).";
    case qzsett::CodeGroup::kService:
      return "The codes qzsettd answers with (another service may answer others).";
    case qzsett::CodeGroup::kConnect:
      return "What a failed Sett_Connect puts in its error argument.";
  }
  return "";
}

// Each code as `prefix NAME = value` + `end`, under a heading per group.
void Codes(std::ostream &out, const char *comment, const char *prefix, const char *end) {
  bool first = true;
  qzsett::CodeGroup group{};
  for (const qzsett::CodeInfo &info : qzsett::kCodes) {
    if (first || info.group != group) out << "\n" << comment << GroupHeading(info.group) << "\n";
    first = false;
    group = info.group;
    out << prefix << CodeName(info) << " = " << info.code << end << "\n";
  }
}

void PythonTables(std::ostream &out) {
  out << "\"\"\"The tables of the farm's store: generated from include/qzsett/Tables.h by\n"
         "qzsett_wire_files ("
      << kRegenerate
      << ");\n"
         "do not edit.\"\"\"\n"
         "\n"
         "from enum import IntEnum\n"
         "\n"
         "\n"
         "class Table(IntEnum):\n"
         "    \"\"\"The tables front ends name. Every call that takes a table also takes\n"
         "    its name (\"terminal-servers\", or the member name) and any other number.\"\"\"\n"
         "\n";
  for (const qzsett::TableInfo &table : qzsett::kTables)
    out << "    " << MemberName(table.name) << " = " << table.number << "\n";
  out << "\n"
         "\n"
         "#: (table, name, label, kind, object type of its settings or 0), in table order.\n"
         "TABLES = (\n";
  for (const qzsett::TableInfo &table : qzsett::kTables)
    out << "    (Table." << MemberName(table.name) << ", " << Quoted(table.name) << ", "
        << Quoted(table.label) << ", " << Quoted(qzsett::TableKindName(table.kind)) << ", "
        << table.objectType << "),\n";
  out << ")\n";
}

void PythonCodes(std::ostream &out) {
  out << "\"\"\"The codes callers see: generated from include/qzsett/Codes.h by\n"
         "qzsett_wire_files ("
      << kRegenerate << "); do not edit.\"\"\"\n";
  Codes(out, "#: ", "", "");
}

void PythonWire(std::ostream &out) {
  out << "\"\"\"Facts the package shares with the library: generated from the project\n"
         "version and include/qzsett/RootXml.h by qzsett_wire_files\n"
         "("
      << kRegenerate
      << "); do not edit.\"\"\"\n"
         "\n"
         "#: The version of the library and of this package.\n"
         "VERSION = "
      << Quoted(qz::kVersion)
      << "\n"
         "#: The library's file name in the loader's search path.\n"
         "LIBRARY_FILE = "
      << Quoted(LibraryFile())
      << "\n"
         "#: The root element of every property set written as XML.\n"
         "ROOT_XML = "
      << Quoted(qzsett::kRootXml) << "\n";
}

void PhpCodes(std::ostream &out) {
  out << "<?php\n"
         "// The codes the console tells apart, by name: generated from\n"
         "// include/qzsett/Codes.h by qzsett_wire_files\n"
         "// ("
      << kRegenerate
      << "); do not edit.\n"
         "declare(strict_types=1);\n"
         "\n"
         "namespace QzWeb;\n"
         "\n"
         "final class Codes\n"
         "{";
  Codes(out, "    // ", "    public const ", ";");
  out << "}\n";
}

void PhpWire(std::ostream &out) {
  out << "<?php\n"
         "// Facts the console shares with the library: generated from the project\n"
         "// version and include/qzsett/RootXml.h by qzsett_wire_files\n"
         "// ("
      << kRegenerate
      << "); do not edit.\n"
         "declare(strict_types=1);\n"
         "\n"
         "namespace QzWeb;\n"
         "\n"
         "final class Wire\n"
         "{\n"
         "    // The version of the library the console was made with.\n"
         "    public const VERSION = "
      << Quoted(qz::kVersion)
      << ";\n"
         "    // The library's file name in the loader's search path.\n"
         "    public const LIBRARY_FILE = "
      << Quoted(LibraryFile())
      << ";\n"
         "    // The root element of every property set written as XML.\n"
         "    public const ROOT_XML = "
      << Quoted(qzsett::kRootXml)
      << ";\n"
         "}\n";
}

void CCodes(std::ostream &out) {
  for (const qzsett::CodeInfo &info : qzsett::kCodes)
    if (info.group == qzsett::CodeGroup::kLibrary) out << info.name << " " << info.code << "\n";
}

}  // namespace

int main(int argc, char **argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  void (*write)(std::ostream &) = kind == "python-tables"  ? PythonTables
                                  : kind == "python-codes" ? PythonCodes
                                  : kind == "python-wire"  ? PythonWire
                                  : kind == "php-codes"    ? PhpCodes
                                  : kind == "php-wire"     ? PhpWire
                                  : kind == "c-codes"      ? CCodes
                                                           : nullptr;
  if (!write) {
    std::cerr << "usage: qzsett_wire_files "
                 "python-tables|python-codes|python-wire|php-codes|php-wire|c-codes "
                 "OUTPUT\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  write(out);
  out.close();
  if (!out) {
    std::cerr << "qzsett_wire_files: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
