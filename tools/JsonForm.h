// The typed JSON form of a property-set XML document.
//
// The root element becomes a JSON object with one member per child element;
// every member is {"type": T, "value": V}:
//   ui4, i4          V is a JSON number
//   ui8              V is a string of decimal digits (beyond what doubles hold)
//   string           V is a string (also for elements without a data type)
//   bin.base64       V is the base64 text without white space
//   boolean          V is true or false
//   set              V is an object of the nested entries, in the same form
//   any other dt:dt  V is the element's text as a string, T the data type
// A name that occurs more than once in a set maps to an array of such pairs,
// in document order. The root element's own name is not kept.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qzctl {

// Members keep the document's order.
using Json = nlohmann::ordered_json;

// The typed form as a JSON value. False (with why) when the text is not an
// XML document.
bool XmlToTypedValue(const std::string &xml, Json &value, std::string &why);

// The typed form as text: one member a line, nested sets indented by two.
bool XmlToTypedJson(const std::string &xml, std::string &json, std::string &why);

// A JSON string literal for UTF-8 text; invalid bytes become U+FFFD.
std::string JsonString(const std::string &text);

}  // namespace qzctl
