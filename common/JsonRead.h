// How a JSON value becomes a program value. Every reader of configuration
// files and service replies uses these two rules; a value that a rule does
// not accept raises a JSON type error (Json::LogicError).
//
//   JSON value                       as a string        as an integer
//   absent or null                   ""                 0
//   string                           its text           type error
//   true / false                     "true" / "false"   1 / 0
//   integer in the 32-bit range      type error         its value
//   number with fraction/exponent    type error         truncated, when in range
//   anything out of range            type error         type error
//   array or object                  type error         type error
//
// Member lookups go through the const operator[] of Json::Value: in a null
// value every member is absent, in an object it is found or absent, and in
// any other kind of value the lookup itself is a type error.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

std::string JsonReadString(const Json::Value& value);
int32_t JsonReadInt(const Json::Value& value);

// Parses `text` with `reader` into `root`: false when it does not parse. A
// reader that gives up by throwing (a document nested deeper than it allows)
// counts as a text that does not parse; `root` is then null again. Comments
// in the text are skipped, not attached to the values.
bool JsonParseText(Json::Reader& reader, const std::string& text, Json::Value& root);
