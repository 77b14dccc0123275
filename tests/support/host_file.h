// Whole host files, byte for byte, for tests that look at a machine from
// the host's side.
#pragma once

#include <filesystem>
#include <string>

namespace test {

// The file's bytes; empty when it cannot be read.
std::string ReadHostFile(const std::filesystem::path& path);

// Replaces (or creates) the file with the bytes, making its directories.
void WriteHostFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace test
