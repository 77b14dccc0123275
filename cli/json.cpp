/*
 * Builds the document as one growing string. A stack holds a flag for each open object or array,
 * telling whether it has a member yet: Member uses it for the comma, line break and indent before
 * a value, Close for the bracket's place. Begin and end calls must pair up, as nothing checks
 * them.
 */
#include "cli/json.h"

#include <charconv>
#include <cstdio>

namespace common {
namespace {

// Appends s as a JSON string literal to out (JsonWriter::Quoted).
void AppendQuoted(std::string& out, std::string_view utf8) {
  out += '"';
  std::size_t plain = 0;  // the start of the run of characters that stand as they are
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const auto u = static_cast<unsigned char>(c);
    // The unsigned value matters: bytes from 0x80 up belong to longer UTF-8 characters and pass
    // unchanged, where a signed char would count as below 0x20.
    if (c != '"' && c != '\\' && u >= 0x20 && u != 0x7F) continue;
    out.append(utf8, plain, i - plain);
    plain = i + 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    }
  }
  out.append(utf8, plain, utf8.size() - plain);
  out += '"';
}

}  // namespace

std::string JsonWriter::Quoted(std::string_view utf8) {
  std::string out;
  AppendQuoted(out, utf8);
  return out;
}

void JsonWriter::Member(std::string_view key) {
  if (!hasMembers_.empty()) {
    if (hasMembers_.back()) out_ += ',';
    hasMembers_.back() = true;
    out_ += '\n';
    out_.append(2 * hasMembers_.size(), ' ');
  }
  if (!key.empty()) {
    AppendQuoted(out_, key);
    out_ += ": ";
  }
}

void JsonWriter::Close(char bracket) {
  // A level must be open. Its flag is popped before the indent is counted, so the bracket lines up
  // with its opener; an empty level closes at once, as "{}".
  const bool any = hasMembers_.back();
  hasMembers_.pop_back();
  if (any) {
    out_ += '\n';
    out_.append(2 * hasMembers_.size(), ' ');
  }
  out_ += bracket;
}

JsonWriter& JsonWriter::BeginObject(std::string_view key) {
  Member(key);
  out_ += '{';
  // Pushed after Member, which has to mark the parent's flag and not this one.
  hasMembers_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::BeginArray(std::string_view key) {
  Member(key);
  out_ += '[';
  hasMembers_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::Text(std::string_view key, std::string_view utf8) {
  Member(key);
  AppendQuoted(out_, utf8);
  return *this;
}

JsonWriter& JsonWriter::Number(std::string_view key, std::int64_t value) {
  Member(key);
  // The longest value, -9223372036854775808, has 20 characters, so the conversion cannot run out
  // of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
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
