#include "common/whole_file.h"

#include "platform/dos.h"
#include "platform/replace.h"
#include "platform/run_error.h"

namespace common {
namespace {

void Check(dos::DosError e) {
  if (e) RAISE(e.code);
}

// Turns the verify flag on for the lifetime of the guard, so that a file
// written meanwhile is on its medium when it is closed.
class VerifyOn {
 public:
  VerifyOn() : was_(dos::Verify()) { dos::SetVerify(true); }
  ~VerifyOn() { dos::SetVerify(was_); }
  VerifyOn(const VerifyOn&) = delete;
  VerifyOn& operator=(const VerifyOn&) = delete;

 private:
  bool was_;
};

}  // namespace

dos::DosError ReadWholeFile(const std::string& path, std::string& bytes) {
  dos::File file;
  if (dos::DosError e = dos::OpenFile(path, dos::OpenMode::kRead, file)) return e;
  bytes.clear();
  // Room for the whole file at once (it may still grow meanwhile).
  if (std::uint64_t size = 0; dos::FileSize(path, size).ok() && size < bytes.max_size())
    bytes.reserve(static_cast<std::size_t>(size));
  char block[65536];
  for (;;) {
    std::size_t got = 0;
    if (dos::DosError e = file.Read(block, sizeof block, got)) return e;
    if (got == 0) break;
    bytes.append(block, got);
  }
  return file.Close();
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  Check(ReadWholeFile(path, bytes));
  return bytes;
}

void MapWholeFile(const std::string& path, dos::MappedFile& out) {
  Check(dos::MapFile(path, out));
}

void WriteReplacement(const std::string& scratch, const std::string& target,
                      const std::string& bytes) {
  {
    VerifyOn verify;
    dos::File file;
    dos::DosError e = dos::CreateFile(scratch, file);
    if (e) RAISE(e.code);
    std::size_t put = 0;
    e = file.Write(bytes.data(), bytes.size(), put);
    if (e.ok() && put != bytes.size()) e = dos::kDiskWriteFault;
    const dos::DosError closed = file.Close();
    if (e.ok()) e = closed;
    if (e) {
      dos::DeleteFile(scratch);
      RAISE(e.code);
    }
  }
  const dos::DosError e = dos::ReplaceFile(scratch, target);
  if (e) {
    dos::DeleteFile(scratch);
    RAISE(e.code);
  }
}

}  // namespace common
