// qzsett_python_tables OUTPUT: writes the Python package's qzsett/tables.py
// from include/qzsett/Tables.h, so that the table names live in one place.
#include <cctype>
#include <fstream>
#include <iostream>
#include <string>

#include "qzsett/Tables.h"

namespace {

// "terminal-servers" -> "TERMINAL_SERVERS"
std::string MemberName(std::string_view name) {
  std::string member;
  for (char c : name) member += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: qzsett_python_tables OUTPUT\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "\"\"\"The tables of the farm's store: generated from include/qzsett/Tables.h by\n"
         "qzsett_python_tables (cmake --build build --target update_python_tables);\n"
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
    out << "    (Table." << MemberName(table.name) << ", " << Quoted(table.name) << ", " << Quoted(table.label)
        << ", " << Quoted(qzsett::TableKindName(table.kind)) << ", " << table.objectType << "),\n";
  out << ")\n";
  out.close();
  if (!out) {
    std::cerr << "qzsett_python_tables: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
