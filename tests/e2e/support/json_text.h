// JSON the tests read: the service's catalogues, the programs' update.json
// and channel.json, layoutpos's output.
#pragma once

#include <json/json.h>

#include <string>

namespace e2e {

// Parses text as JSON; false (and the reader's message in *errors) when it
// is not.
bool ParseJson(const std::string& text, Json::Value* value, std::string* errors);

// The JSON value of text; a failed check of the test (naming `what`) when
// it is not JSON.
Json::Value JsonOf(const std::string& text, const std::string& what);

}  // namespace e2e
