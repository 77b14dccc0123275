/*
 * Copies whole files through binary streams, so line ends and zero bytes pass unchanged.
 */
#include "tests/support/host_file.h"

#include <fstream>
#include <sstream>

namespace test {

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteHostFile(const std::filesystem::path& path, const std::string& bytes) {
  // A bare file name has an empty parent path, which names no directory to make.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace test
