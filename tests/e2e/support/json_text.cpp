/*
 * Parses text with a jsoncpp CharReader. JsonOf turns a parse failure into a non-fatal check of
 * the test that prints the text.
 */
#include "json_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace e2e {

bool ParseJson(const std::string& text, Json::Value* value, std::string* errors) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), value, errors);
}

Json::Value JsonOf(const std::string& text, const std::string& what) {
  Json::Value value;
  std::string errors;
  // EXPECT rather than ASSERT: the test goes on with whatever value the reader left.
  EXPECT_TRUE(ParseJson(text, &value, &errors)) << what << ": " << errors << "\n" << text;
  return value;
}

}  // namespace e2e
