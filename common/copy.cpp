#include "common/copy.h"

#include <cmath>
#include <string>

#include "common/messages.h"
#include "common/scratch.h"
#include "common/window.h"
#include "platform/dos.h"
#include "platform/run_error.h"

namespace common {
namespace {

enum Slot : int { kSource = 1, kDestination = 2 };

struct CopyForm {
  bool italian = false;
  bool verbose = false;
  bool eraser = false;  // progress bar, 152 at the probe
  bool kernelCopy = false;  // the kernel copies the data while it can
};

// What the kernel copies at a time: the bar moves and a break is seen
// between two such pieces.
constexpr std::size_t kKernelCopyBytes = std::size_t{1} << 20;

// One copy: the two handles and where the output began.
class CopyJob {
 public:
  CopyJob(Support& sup, const CopyForm& form, const dos::HeldEntry* held = nullptr)
      : sup_(sup), form_(form), held_(held) {}

  std::int16_t Run(const Str255& source, const Str255& destination, bool move);
  // A move's copy under the given scratch name, nothing renamed or deleted.
  // Afterwards `scratch` names the file written: the scratch name, or the
  // destination itself when that was there and could be written over.
  std::int16_t RunToScratch(const Str255& source, const Str255& destination, Str255& scratch) {
    deferredScratch_ = &scratch;
    const std::int16_t result = Run(source, destination, true);
    if (result == kCopyOk) scratch = destinationName_;
    return result;
  }
  std::uint64_t BytesCopied() const { return bytesCopied_; }

 private:
  // A line of the copy's report; names in it are shown as the screen shows
  // names (no escape of a host name reaches the screen as it stands).
  void Line(const std::string& text) {
    sup_.screen.WriteText(dos::ShownName(text));
    sup_.screen.EndLine();
  }
  std::string Code(dos::DosError e) const { return std::to_string(e.code); }

  std::int16_t Open(const Str255& name, Slot slot, bool quiet);
  // Creates the file `name` as the destination; failures are reported under
  // the name the user knows, `shown`.
  std::int16_t Create(const Str255& name, const Str255& shown);
  std::int16_t ReadBlock(std::size_t& got);
  std::int16_t WriteBlock(std::size_t count);
  std::int16_t Close(Slot slot);
  dos::File& Handle(Slot slot) { return slot == kSource ? source_ : destination_; }
  // Closes both handles (reports a failing close) and, when the destination
  // was created by this copy, deletes it.
  void Abandon();
  std::int16_t CopyBlocks(std::uint64_t sourceSize);

  Support& sup_;
  CopyForm form_;
  dos::File source_;
  dos::File destination_;
  Str255 destinationName_;
  bool created_ = false;
  int startColumn_ = 1;
  int startRow_ = 1;
  std::uint64_t bytesCopied_ = 0;
  const Str255* deferredScratch_ = nullptr;  // RunToScratch's name for the copy
  const dos::HeldEntry* held_ = nullptr;     // the source, when held by descriptor
};

std::int16_t CopyJob::Open(const Str255& name, Slot slot, bool quiet) {
  const dos::DosError e = slot == kSource && held_ != nullptr
                              ? held_->OpenForReading(Handle(slot))
                              : dos::OpenFile(name, dos::OpenMode::kReadWrite, Handle(slot));
  if (e.ok()) return kCopyOk;
  if (form_.verbose && !quiet) {
    Line(form_.italian ? "errore n. " + Code(e) + " durante l'apertura del file " + name
                       : "Error n. " + Code(e) + " opening file " + name);
  }
  return static_cast<std::int16_t>(e.code);
}

std::int16_t CopyJob::Create(const Str255& name, const Str255& shown) {
  const dos::DosError e = dos::CreateFile(name, destination_);
  if (e.ok()) {
    created_ = true;
    return kCopyOk;
  }
  if (form_.verbose) {
    Line(form_.italian ? "errore n. " + Code(e) + " durante l'apertura del file " + shown
                       : "Error n. " + Code(e) + " opening file " + shown);
  }
  return static_cast<std::int16_t>(e.code);
}

std::int16_t CopyJob::ReadBlock(std::size_t& got) {
  got = 0;
  const dos::DosError e = source_.Read(sup_.CopyBuffer.data(), kCopyBufferBytes, got);
  if (e.ok()) return kCopyOk;
  got = 0;
  if (form_.verbose) {
    Line(form_.italian ? "Errore n. " + Code(e) + " durante la lettura del file n. 1."
                       : "Error n. " + Code(e) + " reading file n. 1");
  }
  return static_cast<std::int16_t>(e.code);
}

std::int16_t CopyJob::WriteBlock(std::size_t count) {
  std::size_t put = 0;
  const dos::DosError e = destination_.Write(sup_.CopyBuffer.data(), count, put);
  if (e.ok() && put == count) return kCopyOk;
  // A short write and a refused one are the same failure to the caller.
  if (form_.verbose) {
    Line(form_.italian
             ? "Errore n. " + Code(dos::kDiskWriteFault) + " durante la scrittura sul file 2."
             : "Error n. " + Code(dos::kDiskWriteFault) + " writing file n. 2");
  }
  return dos::kDiskWriteFault.code;
}

std::int16_t CopyJob::Close(Slot slot) {
  dos::File& file = Handle(slot);
  if (!file.IsOpen()) return kCopyOk;
  const bool later = slot == kDestination && deferredScratch_ != nullptr;
  const dos::DosError e = later ? file.CloseUnflushed() : file.Close();
  if (e.ok()) return kCopyOk;
  const std::string n = std::to_string(static_cast<int>(slot));
  Line(form_.italian ? "errore n. " + Code(e) + " durante la chiusura del file n." + n
                     : "Error n. " + Code(e) + " closing file " + n);
  return static_cast<std::int16_t>(e.code);
}

void CopyJob::Abandon() {
  Close(kSource);
  Close(kDestination);
  if (created_) {
    // A half copy must never look like a copy.
    dos::DeleteFile(destinationName_);
    created_ = false;
  }
}

// The scratch file a copy is written to, in the destination's directory: the
// copy takes the destination's name only once it is whole, so that a copy
// broken off at any moment (a kill, a power cut) never leaves a partial file
// under that name. A scratch file left by such a break is reused by the next
// copy into that directory, or cleared at the next start (scratch.h).
Str255 ScratchFor(const Str255& destination) {
  const std::size_t cut = destination.find_last_of("\\/:");
  const Str255 dir = cut == std::string::npos ? Str255() : destination.substr(0, cut + 1);
  return Cut255(dir + kCopyScratchName);
}

// The percentage of the bar. A source that was empty at the search (or grew
// since) gives a value out of 0..100, for which the bar shows only its empty
// cells.
std::int32_t Percent(std::uint64_t copied, std::uint64_t sourceSize) {
  if (sourceSize == 0) return -1;
  const double p =
      std::trunc(static_cast<double>(copied) / (static_cast<double>(sourceSize) / 100.0));
  if (!(p >= 0.0 && p <= 100.0)) return 101;
  return static_cast<std::int32_t>(p);
}

std::int16_t CopyJob::CopyBlocks(std::uint64_t sourceSize) {
  auto copied = [&](std::size_t got) {
    bytesCopied_ += got;
    sup_.screen.MoveCursor(startColumn_, startRow_ + 1);
    if (form_.eraser)
      ProgressBar(sup_.screen, Percent(bytesCopied_, sourceSize), kProgressBarWidth);
  };
  // Where the kernel stops copying (at the end, or refusing), the buffer
  // goes on from the same place: its reads and writes find the end, and
  // meet and report a fault as a copy through the buffer alone would.
  if (form_.kernelCopy) {
    std::size_t got = 0;
    while (destination_.CopyFrom(source_, kKernelCopyBytes, got) && got > 0) copied(got);
  }
  for (;;) {
    std::size_t got = 0;
    const std::int16_t read = ReadBlock(got);
    if (read != kCopyOk) return read;
    if (got == 0) return kCopyOk;
    const std::int16_t written = WriteBlock(got);
    if (written != kCopyOk) return written;
    copied(got);
  }
}

std::int16_t CopyJob::Run(const Str255& source, const Str255& destination, bool move) {
  screen::Screen& scr = sup_.screen;
  startColumn_ = scr.CursorColumn();
  startRow_ = scr.CursorRow();
  bytesCopied_ = 0;
  destinationName_ = destination;

  // The source is looked up by its exact name, not as a search pattern: a
  // host name may hold a blank, after which a pattern would stop matching.
  dos::DirEntry found;
  dos::DosError searched;
  if (held_ != nullptr) {
    found.size = held_->Size();
    if (held_->Kind() != dos::TreeKind::kFile) searched = dos::kAccessDenied;
  } else {
    searched = dos::EntryOf(source, found);
  }
  if (searched) {
    Line("File " + source + (form_.italian ? " non trovato." : " not found."));
    const bool plainMissing = searched == dos::kNoMoreFiles || searched == dos::kFileNotFound;
    return static_cast<std::int16_t>(plainMissing ? dos::kFileNotFound.code : searched.code);
  }
  const std::uint64_t sourceSize = found.size;
  if (sup_.CopyBuffer.size() < kCopyBufferBytes) sup_.CopyBuffer.assign(kCopyBufferBytes, 0);

  std::int16_t r = Open(source, kSource, false);
  if (r != kCopyOk) return r;

  // The destination's entry first: only one that is there can be opened by
  // the probe, and a missing one (the rule for a move) costs one look-up.
  std::uint8_t destinationAttr = 0;
  const dos::DosError looked = dos::GetAttributes(destination, destinationAttr);
  r = looked ? static_cast<std::int16_t>(looked.code) : Open(destination, kDestination, true);
  if (r == kCopyOk) {
    Line(form_.italian ? "File di destinazione (\"" + destination + "\") gi\x85 esistente."
                       : "Destination file (\"" + destination + "\") already exists.");
    Close(kSource);
    Close(kDestination);
    return kCopyTargetExists;
  }
  if (form_.eraser && r == static_cast<std::int16_t>(dos::kDriveNotReady.code)) {
    Close(kSource);
    return r;
  }
  // A destination that is there after all (one the probe could not open,
  // such as a read-only file) is left to the creation, which refuses it.
  const bool destinationThere = looked.ok();
  const Str255 written = destinationThere           ? destination
                         : deferredScratch_ != nullptr ? *deferredScratch_
                                                       : ScratchFor(destination);
  destinationName_ = written;
  r = Create(written, destination);
  if (r != kCopyOk) {
    Close(kSource);
    return r;
  }

  try {
    if (form_.italian) {
      Line((move ? "Spostamento file " : "Copiatura file ") + source + ":");
    } else {
      Line((move ? "Moving file " : "Copying file ") + source + ":");
    }
    r = CopyBlocks(sourceSize);
    if (r != kCopyOk) {
      Abandon();
      return r;
    }
    scr.EndLine();
    const std::int16_t closedSource = Close(kSource);
    const std::int16_t closedDestination = Close(kDestination);
    r = closedSource != kCopyOk ? closedSource : closedDestination;
    if (r == kCopyOk) {
      // The copy is named and the source goes only once every byte is there.
      std::uint64_t size = 0;
      dos::DosError e = dos::FileSize(written, size);
      if (e.ok() && size != bytesCopied_) e = dos::kDiskWriteFault;
      if (deferredScratch_ != nullptr) {
        if (e) r = static_cast<std::int16_t>(e.code);
        if (r != kCopyOk) Abandon();
        return r;  // the caller names the copy and deletes the source
      }
      if (e.ok() && written != destination) e = dos::RenameFile(written, destination);
      if (e) r = static_cast<std::int16_t>(e.code);
    }
    if (r != kCopyOk) {
      Abandon();
      return r;
    }
  } catch (...) {
    Abandon();
    throw;
  }

  if (move) {
    const dos::DosError e = held_ != nullptr ? held_->Remove() : dos::DeleteFile(source);
    if (e) RAISE(e.code);
  }
  if (form_.verbose) {
    if (form_.italian) {
      Line("File " + source + (move ? " spostato con successo." : " copiato con successo."));
    } else {
      Line("File " + source + (move ? " successfully moved." : " successfully copied."));
    }
  }
  return kCopyOk;
}

}  // namespace

std::int16_t CopyFile(Support& sup, const Str255& source, const Str255& destination, bool move,
                      const Str255& language, bool verbose, const dos::HeldEntry* held) {
  CopyJob job(sup, CopyForm{SameText(language, "italian"), verbose, true}, held);
  return job.Run(source, destination, move);
}

std::int16_t CopyFileToScratch(Support& sup, const Str255& source, const Str255& destination,
                               Str255& scratch, const Str255& language, bool verbose,
                               std::uint64_t& copiedBytes, const dos::HeldEntry* held) {
  CopyJob job(sup, CopyForm{SameText(language, "italian"), verbose, true}, held);
  const std::int16_t result = job.RunToScratch(source, destination, scratch);
  copiedBytes = job.BytesCopied();
  return result;
}

void CopyFile(Support& sup, const Str255& source, const Str255& destination, bool move,
              const Str255& language, int& result) {
  CopyJob job(sup, CopyForm{language == "italian", true, false, true});
  result = job.Run(source, destination, move) == kCopyOk ? kCopyOk : 0;
}

}  // namespace common
