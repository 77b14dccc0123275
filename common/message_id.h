// The messages of the language file by name. A message's number is its slot
// in the message table (Messages); its line in <language>.MES is
// MessageLine(number). Four lines between the messages hold answer letters
// (KeyLine); the names follow the English texts.
#pragma once

namespace common {

enum class Msg : int {
  kProgramPurpose = 1,            // "Sveltix: records what an installation adds..."
  kSettingsSource = 2,            // "Watched directories and INI files come from ..."
  kSaveDirNotCreated = 3,         // "The save directory could not be created:"
  kCheckingSaveDir = 4,           // "Checking the save directory..."
  kSaveDirEmpty = 5,              // "This save directory holds no installation records yet"
  kFirstUseChoices = 6,           // "C = go on with this directory, O = name another directory,"
  kFirstUseQuit = 7,              // "Q = quit the program."
  kAskSaveDir = 8,                // "Type the path of the save directory:"
  kSaveDirExample = 9,            // "Enter the path in full, for example C:\SAVE."
  kAskApplicationName = 10,       // "Name of the application being installed: "
  kInstallationNumber = 11,       // "Installation no."
  kRecordExists = 12,             // "A file that this run has to create is already in ..."
  kRecordExistsWhy = 13,          // "It may belong to an earlier run ..."
  kRecordExistsNothingDone = 14,  // "Nothing has been overwritten; ..."
  kRecordExistsFileIs = 15,       // "The file is:"
  kInstallationLabel = 16,        // "installation: "
  kPendingNameMissing = 17,       // "The pending installation name (...) is missing ..."
  kListing = 18,                  // "Listing"
  kDone = 19,                     // "Done."
  kCopying = 20,                  // "Copying"
  kComparingIniFiles = 21,        // "Comparing the INI files..."
  kNoNewFile = 22,                // "No new file found."
  kNewLinesMarked = 23,           // "New lines are marked with "!"."
  kComparing = 24,                // "Comparing"
  kFinishedPressKey = 25,         // "The program has finished. Press a key."
  kDirNotThere = 26,              // "this directory does not exist."
  kReadingIndex = 27,             // "Reading the installation index..."
  kInstallationGone = 28,         // "The chosen installation is no longer in the index ..."
  kDeletingRecord = 29,           // "Deleting record"
  kRecordsDeleted = 30,           // "Records deleted."
  kBeforeRun = 31,                // "BEFORE RUN (nothing installed yet): press a key ..."
  kAfterRun = 32,                 // "AFTER RUN: the application has been installed. ..."
  kStoppedPressKey = 33,          // "The program has stopped. Press a key."
  kKeyOrEscape = 34,              // "Press a key to go on, Esc to quit."
  kKeepOrRemove = 35,             // "K = keep the files, R = remove them"
  kInstallationHeading = 36,      // "Installation:"
  kAddedFilesHeading = 37,        // "Files added by the installation:"
  kIniCopiesHeading = 38,         // "Saved copies of the INI files:"
  kSize = 39,                     // "Size"
  kRecordsHeading = 40,           // "Records of the installation, extension:"
  kFinalChoices = 41,             // "A = another installation   Q = quit   F = forget ..."
  kAskMoveToA = 42,               // "Move these files to A: and remove them? (Y/N)"
  kEntryIsDirectory = 43,         // "This entry is a directory, not a file:"
  kDirectoryLeft = 44,            // "Directories are neither moved nor deleted;"
  kDirectoryByHand = 45,          // "remove it by hand if it is no longer needed."
  kPressKey = 46,                 // "Press a key to go on."
  kNoInstallation = 47,           // "No installation is recorded in this save directory."
  kInstallationMenu = 48,         // "Installations: arrows and Enter to choose, Esc quits"
  kEndPressKey = 49,              // "End of the program. Press a key."
  kAskForget = 50,                // "Forget this installation's records? Its files stay. (Y/N)"
  kForgotten = 51,                // "Records forgotten."
  kClearingArchive = 52,          // "Clearing the archive attributes in"
  kOlderListingDeleted = 53,      // "Older listing deleted for"
  kSaveDirLabel = 54,             // "Save directory: "
  kCopyingIniFiles = 55,          // "Copying the INI files..."
  kCheckingWatchedDirs = 56,      // "Checking the watched directories..."
  kWritingResults = 57,           // "Writing the results..."
  kRecordingInstallation = 58,    // "Recording the installation..."
  kInstallationRecorded = 59,     // "Installation recorded."
  kNothingNew = 60,               // "Nothing new was found."
  kStartingEraser = 61,           // "Starting the eraser..."
  kPleaseWait = 62,               // "Please wait..."
  kInsertDiskette = 63,           // "Insert a diskette in A:, press a key (Esc stops)."
  kCreatingSaveDir = 64,          // "Creating the save directory "
  kSaveDirCreated = 65,           // "Save directory created."
  kError = 66,                    // "Error:"
  kMovingToA = 67,                // "Moving the files to the diskette in A:..."
  kErrorTextsMissing = 68,        // "Error (the file with the error texts is missing)."
  kFileMoved = 69,                // "File moved."
  kIniCopyMoved = 70,             // "INI copy moved."
  kIndexUpdated = 71,             // "Index updated."
  kRemovalComplete = 72,          // "Removal complete."
  kRemovalStopped = 73,           // "Removal stopped."
  kFileGone = 74,                 // "The file is no longer there."
  kDisketteFull = 75,             // "The diskette is full: put in another one."
  kBeforeRunComplete = 76,        // "The before run is complete."
  kInstallNow = 77,               // "Now install the new Windows application."
  kAfterRunWhenDone = 78,         // "When the installation has finished, press a key here ..."
  kMayLeaveNow = 79,              // "You may also leave now (Esc at the next question) ..."
  kMayLeaveNowRestart = 80,       // "program again once the installation is over: ..."
  kKeepSaveDirFiles = 81,         // "Do not delete the files of the save directory ..."
  kPutBackMenu = 82,              // "Removals on A: that can be put back (arrows and Enter, ...)"
  kNothingToPutBack = 83,         // "Nothing to put back: no ... on the diskette in A:."
  kAskPutBack = 84,               // "Put everything of this installation back in its place? ..."
  kManifestLineRefused = 85,      // "Manifest line refused, nothing done for it:"
  kLeftOtherFileThere = 86,       // "Left on A:, another file now stands at its place:"
  kBackInIndex = 87,              // "Back in the index as installation"
  kIniLineKept = 88,              // "INI line kept: it was changed since, or is gone:"
  kOtherInstallationOnA = 89,     // "The diskette holds the removal of another installation in"
  kBeforeRunWaiting = 90,         // "A before run waits for its after run: ..."
  kLeftNotAsRecorded = 91,        // "Left on A:, its size or CRC-32 is not the recorded one:"
  kPuttingBackFrom = 92,          // "Putting back from"
  kAllPutBack = 93,               // "Everything is back in its place."
  kIniLinesTakenOut = 94,         // "INI lines taken out of"
  kManifestUnusable = 95,         // "The manifest cannot be used: ..."

  // The snapshot program reads none of the eraser's lines 36 to 49 and keeps
  // its title in these slots.
  kSnapshotTitle = 35,
  kSnapshotAuthor = 36,
  kSnapshotVersion = 37,
};

// The lines of the answer letters.
enum class KeyLine : int {
  kFirstUse = 8,  // snapshot's first use: go on, other directory, stop
  kYesNo = 11,
  kRemoval = 37,  // keep, remove
  kFinal = 44,    // another, quit, forget
};

// The line of the language file that holds message m: the messages take the
// lines in order, passing over the four key lines.
constexpr int MessageLine(Msg m) {
  const int n = static_cast<int>(m);
  if (n < static_cast<int>(KeyLine::kFirstUse)) return n;
  if (n < static_cast<int>(KeyLine::kYesNo) - 1) return n + 1;
  if (n < static_cast<int>(KeyLine::kRemoval) - 2) return n + 2;
  if (n < static_cast<int>(KeyLine::kFinal) - 3) return n + 3;
  return n + 4;
}

}  // namespace common
