// Build step: stamps a linked program with the CRC-32 of its own file, which
// the program's self-check compares at start.
//
//   stamp_crc <program file>
//
// Fails (exit code 1) when the file cannot be read or written or holds no
// stamp block.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "common/self_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stamp_crc <program file>\n");
    return 1;
  }
  std::string image;
  {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "stamp_crc: cannot read %s\n", argv[1]);
      return 1;
    }
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!common::StampImage(image)) {
    std::fprintf(stderr, "stamp_crc: %s holds no stamp block (is the self-check linked in?)\n",
                 argv[1]);
    return 1;
  }
  // Written in place: the linker's output keeps its mode and owner.
  std::fstream out(argv[1], std::ios::binary | std::ios::in | std::ios::out);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "stamp_crc: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
