// An independent, strict XML 1.0 parser (expat, namespace-aware) as the
// oracle for "a strict peer reads what we write".
#pragma once

#include <expat.h>

#include <string>
#include <utility>
#include <vector>

namespace qztest {

struct StrictParse {
  bool ok = false;
  std::string error;
  // Leaf elements in document order: namespace-qualified name and text.
  std::vector<std::pair<std::string, std::string>> leaves;
};

inline StrictParse ParseStrictly(const std::string &utf8) {
  struct State {
    StrictParse result;
    std::string text;
    bool leaf = false;
  } state;
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '|');
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void *data, const XML_Char *, const XML_Char **) {
        auto *s = static_cast<State *>(data);
        s->text.clear();
        s->leaf = true;
      },
      [](void *data, const XML_Char *name) {
        auto *s = static_cast<State *>(data);
        if (s->leaf) s->result.leaves.emplace_back(name, s->text);
        s->leaf = false;
      });
  XML_SetCharacterDataHandler(parser, [](void *data, const XML_Char *text, int len) {
    static_cast<State *>(data)->text.append(text, static_cast<size_t>(len));
  });
  state.result.ok =
      XML_Parse(parser, utf8.data(), static_cast<int>(utf8.size()), 1) == XML_STATUS_OK;
  if (!state.result.ok) state.result.error = XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return state.result;
}

}  // namespace qztest
