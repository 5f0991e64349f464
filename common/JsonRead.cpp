#include "JsonRead.h"

#include <exception>

std::string JsonReadString(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return std::string();
    case Json::stringValue:
      return value.asString();
    case Json::booleanValue:
      return value.asBool() ? "true" : "false";
    default:
      throw Json::LogicError("Value is not readable as a string.");
  }
}

int32_t JsonReadInt(const Json::Value& value) {
  // Json::Value::asInt follows the integer rule exactly: range checks on
  // integers and on truncated reals, 1/0 for booleans, errors otherwise.
  return value.asInt();
}

bool JsonParseText(Json::Reader& reader, const std::string& text, Json::Value& root) {
  try {
    // Comments are read past but not kept: a saved document carries none.
    return reader.parse(text, root, false);
  } catch (const std::exception&) {
    root = Json::Value();
    return false;
  }
}
