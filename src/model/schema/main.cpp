// qzsett_schema: writes share/qzsett/schema.json from the object model and
// annotations.json.
//   qzsett_schema ANNOTATIONS OUTPUT
// Exits 1, naming each problem, when the annotations do not fit the model
// (a key that no longer exists, a kind that does not fit a value, a key of a
// type marked complete without its label and help); nothing is written then.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "SchemaWriter.h"

int main(int argc, char **argv) {
  // Defaults come from the built-in values, never from this machine's registry.
  setenv("QZ_REGISTRY_FILE", "/nonexistent/qzsett-schema.reg", 1);
  if (argc != 3) {
    std::cerr << "usage: qzsett_schema ANNOTATIONS OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "qzsett_schema: cannot read " << argv[1] << "\n";
    return 1;
  }
  qz::schema::Annotations annotations;
  std::string why;
  if (!annotations.Load(text.str(), why)) {
    std::cerr << "qzsett_schema: " << argv[1] << ": " << why << "\n";
    return 1;
  }
  const qz::schema::SchemaResult result = qz::schema::BuildSchema(annotations);
  for (const std::string &problem : result.problems)
    std::cerr << "qzsett_schema: " << argv[1] << ": " << problem << "\n";
  if (!result.problems.empty()) return 1;

  // ASCII only (other characters escaped), one key per line: diffs stay readable.
  const std::string json = result.document.dump(1, ' ', true) + "\n";
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << json;
  out.close();
  if (!out) {
    std::cerr << "qzsett_schema: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
