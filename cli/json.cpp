#include "cli/json.h"

#include <cstdio>

namespace common {

std::string JsonWriter::Quoted(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void JsonWriter::Member(std::string_view key) {
  if (!hasMembers_.empty()) {
    if (hasMembers_.back()) out_ += ",";
    hasMembers_.back() = true;
    out_ += "\n" + std::string(2 * hasMembers_.size(), ' ');
  }
  if (!key.empty()) out_ += Quoted(key) + ": ";
}

void JsonWriter::Close(char bracket) {
  const bool any = hasMembers_.back();
  hasMembers_.pop_back();
  if (any) out_ += "\n" + std::string(2 * hasMembers_.size(), ' ');
  out_ += bracket;
}

JsonWriter& JsonWriter::BeginObject(std::string_view key) {
  Member(key);
  out_ += "{";
  hasMembers_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::BeginArray(std::string_view key) {
  Member(key);
  out_ += "[";
  hasMembers_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::Text(std::string_view key, std::string_view utf8) {
  Member(key);
  out_ += Quoted(utf8);
  return *this;
}

JsonWriter& JsonWriter::Number(std::string_view key, std::int64_t value) {
  Member(key);
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(std::string_view key, bool value) {
  Member(key);
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null(std::string_view key) {
  Member(key);
  out_ += "null";
  return *this;
}

}  // namespace common
