/*
 * Finds the stamp block in an image of the program file and compares the CRC-32 stored there with
 * one computed over the image. StampImage and CheckImage share FieldOffset and ImageCrc, so both
 * use the same block and both count its state and CRC bytes as zeros, which lets the checksum lie
 * inside the data it covers. SelfCheckPasses reads the whole file into memory and turns the
 * resulting state into a yes or no.
 */
#include "common/self_check.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "platform/dos.h"

namespace {

struct StampBlock {
  unsigned char marker[16];
  unsigned char state[4];
  unsigned char crc[4];
};

// The block the stamp step fills in. volatile: the check reads the marker
// from here, so it never stands a second time in the image as a constant.
[[gnu::used]] volatile const StampBlock kStampBlock = {
    {0xA7, 'S', 'v', 'X', '-', 's', 'E', 'L', 'f', '-', 'C', 'r', 'C', '3', '2', 0xF1},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
};

constexpr unsigned char kStamped[4] = {'C', 'R', 'C', '!'};

}  // namespace

// A program built with the stamp step links a strong definition (true).
extern "C" [[gnu::weak]] const bool kSveltixStampRequired = false;

namespace common {
namespace {

std::string Marker() {
  std::string m(sizeof kStampBlock.marker, '\0');
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<char>(kStampBlock.marker[i]);
  return m;
}

constexpr std::size_t kMarkerBytes = sizeof(StampBlock::marker);
constexpr std::size_t kFieldBytes = sizeof(StampBlock::state) + sizeof(StampBlock::crc);

// Runs one CRC over three pieces: the bytes before the field, eight zeros in its place, and the
// rest. fieldAt must come from FieldOffset, because the last length would wrap round if fewer than
// eight bytes followed it.
std::uint32_t ImageCrc(const std::string& image, std::size_t fieldAt) {
  static const unsigned char kZeros[kFieldBytes] = {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32_z(crc, bytes, fieldAt);
  crc = crc32_z(crc, kZeros, kFieldBytes);
  crc = crc32_z(crc, bytes + fieldAt + kFieldBytes, image.size() - fieldAt - kFieldBytes);
  return static_cast<std::uint32_t>(crc);
}

// Where the state word of the first stamp block lies, or npos.
std::size_t FieldOffset(const std::string& image) {
  const std::size_t at = image.find(Marker());
  // A block needs 16 + 8 = 24 bytes from the marker's start; one cut short by the end of the image
  // counts as none, which keeps the callers' reads and writes in range.
  if (at == std::string::npos || image.size() - at < kMarkerBytes + kFieldBytes)
    return std::string::npos;
  return at + kMarkerBytes;
}

}  // namespace

ImageState CheckImage(const std::string& image) {
  const std::size_t field = FieldOffset(image);
  if (field == std::string::npos) return ImageState::kNoStamp;
  const char* state = image.data() + field;
  // All eight bytes must be zero: a zero state word with a CRC beside it falls through to
  // kChanged.
  if (std::memcmp(state, "\0\0\0\0\0\0\0\0", kFieldBytes) == 0) return ImageState::kUnstamped;
  if (std::memcmp(state, kStamped, sizeof kStamped) != 0) return ImageState::kChanged;
  std::uint32_t stored = 0;
  // The CRC is stored low byte first, so the loop starts from the last byte: 78 56 34 12 gives
  // 0x12345678. StampImage must write the same order.
  for (int i = 3; i >= 0; --i) stored = (stored << 8) | static_cast<unsigned char>(state[4 + i]);
  return stored == ImageCrc(image, field) ? ImageState::kIntact : ImageState::kChanged;
}

bool StampImage(std::string& image) {
  const std::size_t field = FieldOffset(image);
  if (field == std::string::npos) return false;
  const std::uint32_t crc = ImageCrc(image, field);
  std::memcpy(image.data() + field, kStamped, sizeof kStamped);
  for (std::size_t i = 0; i < 4; ++i)
    image[field + 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFFu);
  return true;
}

bool StampRequired() {
  // The volatile read forces a load at run time, so the weak definition's false cannot be folded
  // in here.
  return *static_cast<const volatile bool*>(&kSveltixStampRequired);
}

bool SelfCheckPasses(const Support& sup) {
  dos::File file;
  if (dos::OpenFile(OwnDirOf(sup.config) + "\\" + sup.config.ProgramFileName, dos::OpenMode::kRead,
                    file)) {
    return false;
  }
  std::string image;
  std::string block(1 << 16, '\0');
  for (;;) {
    std::size_t got = 0;
    // A read error fails the check, while a successful read of zero bytes marks the end of the
    // file.
    if (file.Read(block.data(), block.size(), got)) return false;
    if (got == 0) break;
    image.append(block.data(), got);
  }
  if (file.Close()) return false;
  switch (CheckImage(image)) {
    case ImageState::kIntact:
      return true;
    case ImageState::kUnstamped:
      return !StampRequired();
    case ImageState::kNoStamp:
    case ImageState::kChanged:
      return false;
  }
  return false;
}

void ShowSelfCheckWarning(Support& sup) {
  screen::Screen& scr = sup.screen;
  scr.SetTextColour(screen::kRed);
  const char* const lines[] = {
      "ATTENZIONE: il file del programma risulta modificato (possibile virus).",
      "Riavviare da un dischetto di emergenza e reinstallare il programma.",
      "WARNING: the program file has been changed (possibly by a virus).",
      "Reboot from a rescue disk and reinstall the program.",
  };
  for (const char* line : lines) {
    scr.WriteText(line);
    scr.EndLine();
  }
}

}  // namespace common
