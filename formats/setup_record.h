// The record of the setup program that `sveltix --install` ran for an
// installation: the command, what became of it and how long Wine ran on
// after it. Only --install writes one; an installation recorded by a before
// and an after run has none, and reads as it always did. The file is one of
// the installation's record files, of the result number b + 2, so that a
// removal, its manifest, the put-back and the forgetting carry it as they
// carry the others. Its lines are written down in docs/formats.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace common {

// The record's stem: '$' keeps it apart from the stems of trees and registry
// files, which are letters and digits.
inline constexpr char kSetupRecordStem[] = "SETUP$";

// SaveDir\SETUP$.ext(base + 2).
std::string SetupRecordPath(std::string_view saveDir, int base);

struct SetupRun {
  std::vector<std::string> command;  // the words as run
  std::string outcome;               // dos::OutcomeWord
  std::optional<int> status;         // its own exit status; none when it did not end by itself
  std::int64_t timeMs = 0;           // how long it ran
  std::int64_t wineMs = 0;           // how long Wine ran on the prefix after it
  bool wineStopped = false;          // Wine was stopped rather than waited for
};

// The record's lines, and the record written whole at path (replacing any).
std::vector<std::string> SetupRecordLines(const SetupRun& run);
dos::DosError WriteSetupRecord(const std::string& path, const SetupRun& run);

// What reading the record of an installation found.
struct SetupRecordRead {
  bool there = false;                 // the file exists
  std::optional<SetupRun> run;        // it reads whole
  int faultLine = 0;                  // there and unread: the first line at fault (1 the first;
                                      // past the last for a record cut short)
};
SetupRecordRead ParseSetupRecord(const std::vector<std::string>& lines);
SetupRecordRead ReadSetupRecord(const std::string& path);

}  // namespace common
