// Choosing a recorded installation: the index NOMEINST.DAT of the save
// directory offered as a menu inside the main frame, and the chosen line's
// base number, result extension and [NomiFile] values.
//
// The driver calls LoadInstallations, ChooseInstallation and
// FindInstallation in this order once per pass and ends the program as soon
// as one of them returns anything but MenuEnd::kGoOn. A step that stops has
// shown why and sets ErrorStop too, which the steps after the menu test.
#pragma once

#include "eraser/state.h"

namespace eraser {

// Characters of an index line that the menu shows.
inline constexpr std::size_t kMenuEntryChars = 40;

// How a step of the menu ended: kGoOn, or why it stopped.
enum class MenuEnd {
  kGoOn,
  kNoInstallation,    // no index, or only empty lines in it
  kEscape,            // Escape at the menu
  kGone,              // the chosen line is no longer in the index
  kBadNumber,         // the chosen line's number is no base number
  kSettingsRefused,   // UNINSTAL.INI refused a section the removal needs
};

struct IndexLine {
  Str255 number;  // everything before the first blank
  Str255 name;    // everything after it (further blanks belong to the name)
};

// Cuts an index line at its first blank; a line without a blank is all
// number text with an empty name.
IndexLine SplitIndexLine(const Str255& line);

// The five banner lines; sets BannerHeight.
void ShowBanner(State& st);

// Reads every line of SaveDir\NOMEINST.DAT into InstallationEntries. No index,
// or only empty lines in it: message 47 and ErrorStop. An index that exists
// but cannot be read raises a RunError.
MenuEnd LoadInstallations(State& st);

// The menu: the banner, message 48 with the save directory, and a page of
// H - 6 entries (their first 40 characters) with the SelectedEntry on green.
// Up and down arrows move the highlight and scroll; Enter chooses (sets
// ChosenName and ChosenLine); Escape sets ErrorStop. The highlight is kept
// from pass to pass and brought into view when the menu opens.
MenuEnd ChooseInstallation(State& st);

// Finds the chosen line again in the index and takes ChosenBase from that
// very line, sets ResultExt and reads [NomiFile], [Alberi], [Ripristino] with
// [RigheIni], [WinDir] when INI lines are taken out, and [Registro]: a
// refusal there gives kSettingsRefused. The line gone from the index:
// message 28 and kGone. A number text that is no base number of 1 to 997 is
// refused with its own message and kBadNumber, before anything is moved or
// deleted. ErrorStop is cleared first and set with every stop.
MenuEnd FindInstallation(State& st);

}  // namespace eraser
