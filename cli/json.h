// A JSON document written front to back, for the results of the command
// line: objects and arrays nested as they are begun and ended, members named
// by their key (an array's elements without one), text given as UTF-8.
// Two blanks of indent a level; the document ends with a line feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

class JsonWriter {
 public:
  // key is the member's name inside an object, empty inside an array and for
  // the document itself.
  JsonWriter& BeginObject(std::string_view key = {});
  JsonWriter& EndObject();
  JsonWriter& BeginArray(std::string_view key = {});
  JsonWriter& EndArray();
  JsonWriter& Text(std::string_view key, std::string_view utf8);
  JsonWriter& Number(std::string_view key, std::int64_t value);
  JsonWriter& Bool(std::string_view key, bool value);
  JsonWriter& Null(std::string_view key);
  // The text, once every object and array is ended.
  std::string Document() const { return out_ + "\n"; }
  // The same, taking the text out of the writer (left empty) in place of a copy.
  std::string TakeDocument() {
    out_ += '\n';
    return std::move(out_);
  }

  // A JSON string literal: quotes, "\"" "\\" and the control characters
  // escaped; everything else as it stands.
  static std::string Quoted(std::string_view utf8);

 private:
  void Member(std::string_view key);
  void Close(char bracket);

  std::string out_;
  std::vector<bool> hasMembers_;  // per open level
};

}  // namespace common
