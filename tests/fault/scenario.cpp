/*
 * Builds simulated machines standing just before a removal, a put-back or an after run, gives the
 * key strokes that drive the programs through it, and judges the disk a stopped run leaves. A
 * builder and its step list make the run; the matching Check function sorts what it finds into a
 * Damage, accepting the state before or after a change but nothing in between. The Rerun functions
 * then finish the job if the disk shows it unfinished, and compare the result with a machine whose
 * run was whole. Builders and checks share the same file lists and index texts, so a change to one
 * moves both. Some checks and reruns start programs on the machine they are given and so change
 * it.
 */
#include "tests/fault/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "formats/registry.h"

namespace fault {

// One line for an entry, grouped by kind. The notes are not printed, so a scratch file that is
// merely noted does not appear in this text.
std::string Damage::Text() const {
  std::ostringstream out;
  for (const auto& s : lost) out << "  lost: " << s << "\n";
  for (const auto& s : partial) out << "  partial on A: " << s << "\n";
  for (const auto& s : broken) out << "  broken: " << s << "\n";
  return out.str();
}

// An index line is a number and a name. The number goes with the extensions in the save directory:
// 4 stands for 004 to 006, so Beta's files end in .004 and .006, and Gamma takes the same number
// where Beta is not in the index.
const char kRemovalIndexOld[] = "1 Alpha\r\n4 Beta\r\n";
const char kRemovalIndexNew[] = "1 Alpha\r\n";
const char kAfterIndexOld[] = "1 Alpha\r\n";
const char kAfterIndexNew[] = "1 Alpha\r\n4 Gamma\r\n";

std::vector<MovedFile> RemovalFiles() {
  return {{"APP/BIG.EXE", "BIG.EXE", Payload(40000, 1)},
          {"APP/SMALL.DLL", "SMALL.DLL", Payload(100, 2)},
          {"APP/EMPTY.TXT", "EMPTY.TXT", ""},
          {"WINDOWS/WINAPP.HLP", "WINAPP.HLP", Payload(5000, 3)},
          {"SAVE/WIN.004", "WIN.004", Crlf({"[windows]", "load="})},
          {"SAVE/WIN.006", "WIN.006", Crlf({"[windows]", "load=", "![Beta]", "!dir=C:\\BETA"})}};
}

// The .006 lists name what came with Beta and must agree with RemovalFiles(); OLD.EXE stands only
// in APP.004, as a file that was there before.
std::unique_ptr<Machine> RemovalMachine() {
  auto m = std::make_unique<Machine>(true);
  m->Write("SAVE/NOMEINST.DAT", kRemovalIndexOld);
  m->Write("SAVE/APP.006", Crlf({"BIG.EXE", "SMALL.DLL", "EMPTY.TXT"}));
  m->Write("SAVE/WINDIR.006", Crlf({"WINAPP.HLP"}));
  m->Write("SAVE/APP.004", Crlf({"OLD.EXE"}));
  m->Write("APP/OLD.EXE", "old");
  m->Write("WINDOWS/WIN.INI", Crlf({"[windows]", "load=", "[Beta]", "dir=C:\\BETA"}));
  for (const auto& f : RemovalFiles()) m->Write(f.source, f.bytes);
  return m;
}

// A step waits for its text and then sends its keys. The second one moves the bar down to Beta and
// sends no text; the third has no text to wait for. Tests cut this list at kRemovalStartStep and
// the reruns compare stepsDone with its length, so a step added here shifts both.
std::vector<Step> RemovalSteps() {
  return {{Msg(34), " "},
          {"4 Beta", "", e2e::Pty::kDown},
          {"", "\r"},
          {Msg(35), "R"},
          {Msg(42), "Y"},
          {Msg(63), " "},
          {Msg(41), "Q"},
          {Msg(49), " "}};
}

namespace {

// The moved files whole at their source or on A:, the index old or new,
// UNINSTAL.INI as it was.
void CheckMoves(const Machine& m, const std::string& configBefore, const std::string& indexOld,
                const std::string& indexNew, Damage& d) {
  // A missing file reads as an empty optional, which equals no string, not even the empty one of
  // EMPTY.TXT. Both copies whole is fine: that is the moment between copy and deletion. If BIG.EXE
  // is whole at its source and has 4096 bytes on A:, it is partial only; with the source gone as
  // well it is both lost and partial.
  for (const auto& f : RemovalFiles()) {
    const auto atSource = m.Read(m.C(f.source));
    const auto onA = m.Read(m.A(f.name));
    if (atSource != f.bytes && onA != f.bytes) d.lost.push_back(f.source);
    if (onA && *onA != f.bytes) d.partial.push_back(f.name + " (" + std::to_string(onA->size()) + " bytes)");
  }
  const auto index = m.Read(m.C("SAVE/NOMEINST.DAT"));
  // The index may be the old or the new text and nothing else, so a missing or half written one is
  // reported here too.
  if (index != indexOld && index != indexNew)
    d.broken.push_back("NOMEINST.DAT: " + index.value_or("<missing>"));
  if (m.Read(m.C("PROG/UNINSTAL.INI")) != configBefore) d.broken.push_back("UNINSTAL.INI changed");
}

// The scratch files standing in the save directory and on A:.
std::vector<std::string> ScratchLeft(const Machine& m) {
  std::vector<std::string> left;
  for (const auto& [dir, shown] : {std::pair{m.C("SAVE"), "C:\\SAVE\\"}, std::pair{m.A(), "A:\\"}}) {
    // With an error code the iterator comes out empty instead of throwing, so a folder that cannot
    // be opened, such as A: without a diskette, counts as having no scratch files.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("~", 0) == 0 || name == "NOMEINST.$$$") left.push_back(shown + name);
    }
  }
  return left;
}

// A real before run of "Gamma", stopped at the after run's dialog; false
// (with a gtest failure) when it did not write its files of extension ext.
bool BeforeRunOfGamma(const Machine& m, const std::string& ext) {
  // The Escape at message 32 declines the after run, which leaves Gamma pending in TEMP.DAT with
  // its first snapshot on disk.
  const RunResult before = RunSession(m, "sveltix",
                                      {{Msg(31), "x"},
                                       {Msg(10), "Gamma\r"},
                                       {Msg(46), " "},
                                       {Msg(32), "\x1b"},
                                       {Msg(33), " "}});
  // TEMP.DAT holds the number without leading zeros. std::stoi reads base ten, so "010" becomes 10
  // and "004" becomes 4.
  const std::string pending = "Gamma\r\n" + std::to_string(std::stoi(ext)) + "\r\n";
  // The screen alone is not enough: the steps can all pass while a file is not written, and the
  // checks that follow would then judge a wrong start.
  if (before.stepsDone != 5 || m.Read(m.C("SAVE/TEMP.DAT")) != pending ||
      !m.Read(m.C("SAVE/APP." + ext)) || !m.Read(m.C("SAVE/WIN." + ext))) {
    ADD_FAILURE() << "the before run did not go through (" << before.stepsDone << " steps):\n"
                  << before.screen;
    return false;
  }
  return true;
}

}  // namespace

Damage CheckRemoval(const Machine& m, const std::string& configBefore) {
  Damage d;
  CheckMoves(m, configBefore, kRemovalIndexOld, kRemovalIndexNew, d);
  // No before run is pending on this machine, so a TEMP.DAT can only come from the removal itself.
  if (m.Read(m.C("SAVE/TEMP.DAT"))) d.broken.push_back("TEMP.DAT made in the save directory");
  return d;
}

// Delta holds the highest number with or without Beta, so Gamma's number is 10 in both cases and
// the gap the removal leaves at 4 is not filled.
const char kPendingIndexOld[] = "1 Alpha\r\n4 Beta\r\n7 Delta\r\n";
const char kPendingIndexNew[] = "1 Alpha\r\n7 Delta\r\n";

std::unique_ptr<Machine> PendingRemovalMachine() {
  auto m = RemovalMachine();
  // The index with Delta must stand before the before run starts, since the files of that run are
  // expected under 010. Null is returned when the run fails, and the caller has to test for it.
  m->Write("SAVE/NOMEINST.DAT", kPendingIndexOld);
  if (!BeforeRunOfGamma(*m, "010")) return nullptr;
  // Written after the before run, so that its snapshot does not hold the file and the after run
  // can find it as new.
  m->Write("APP/GAMMA.EXE", Payload(700, 11));  // the installer
  return m;
}

Damage CheckPendingRemoval(const Machine& m, const std::string& configBefore) {
  Damage d;
  CheckMoves(m, configBefore, kPendingIndexOld, kPendingIndexNew, d);
  // Read now, because the after run further down rewrites the index on this same machine.
  const auto index = m.Read(m.C("SAVE/NOMEINST.DAT"));
  // Without the pending name the after run has nothing to finish, so the check ends here instead
  // of reporting failures that follow from this one.
  if (m.Read(m.C("SAVE/TEMP.DAT")) != "Gamma\r\n10\r\n") {
    d.lost.push_back("the pending name Gamma: TEMP.DAT " +
                     m.Read(m.C("SAVE/TEMP.DAT")).value_or("<missing>"));
    return d;
  }
  // A scratch file is only noted at this point; it becomes damage if it outlives the next start of
  // either program, which is tried below.
  const auto scratch = ScratchLeft(m);
  if (!scratch.empty()) d.notes.push_back("a kill left a scratch file (" + scratch.front() + ")");

  // The eraser's next start, on a copy of the disk.
  auto copy = m.Clone();
  // The copy keeps the leftovers on the first machine, where the after run must clear them by
  // itself. On one disk the eraser would have cleared them already.
  const RunResult eraser =
      RunSession(*copy, "Purgr17", {{Msg(34), " "}, {Msg(48), "\x1b"}, {Msg(49), " "}});
  if (eraser.stepsDone != 3) d.broken.push_back("the eraser did not start again:\n" + eraser.screen);
  for (const auto& f : ScratchLeft(*copy)) d.broken.push_back(f + " after the eraser's start");

  // The after run's start clears what is left before its prompt; then it
  // records Gamma and starts Purgr17, which is stopped at its prompt.
  std::vector<std::string> atPrompt;
  // Step 0 is the prompt, before "y" is sent, so the list shows what the start alone has cleared
  // and not what the rest of the run did.
  SessionOptions o;
  o.beforeSend = [&](std::size_t step, e2e::Pty&) {
    if (step == 0) atPrompt = ScratchLeft(m);
  };
  // This runs on the machine under test and changes it, so a caller that still needs the disk as
  // the kill left it must clone it first.
  const RunResult after =
      RunSession(m, "sveltix", {{Msg(32), "y"}, {Msg(34), "\x1b"}, {Msg(49), " "}}, o);
  if (after.stepsDone != 3) d.lost.push_back("the after run of Gamma did not finish:\n" + after.screen);
  for (const auto& f : atPrompt) d.broken.push_back(f + " after the snapshot program's start");
  // The new line is added to whichever index the kill left. After an unfinished removal that gives
  // Alpha, Beta, Delta and "10 Gamma"; after a finished one the same without Beta.
  const std::string recorded = index.value_or("") + "10 Gamma\r\n";
  if (m.Read(m.C("SAVE/NOMEINST.DAT")) != recorded)
    d.lost.push_back("Gamma not recorded as 10: " +
                     m.Read(m.C("SAVE/NOMEINST.DAT")).value_or("<missing>"));
  return d;
}

// The name on A: stays empty because a tree's file keeps its path there: Beta/lib/core.dll goes to
// INST004/PROGF/Beta/lib/core.dll.
std::vector<MovedFile> TreeRemovalFiles() {
  return {{"Beta/beta.exe", "", Payload(40000, 4)},
          {"Beta/lib/core.dll", "", Payload(100, 5)},
          {"Beta/lib/res/empty.dat", "", ""}};
}

std::unique_ptr<Machine> TreeRemovalMachine() {
  auto m = std::make_unique<Machine>(true);
  const std::string config = *m->Read(m->C("PROG/UNINSTAL.INI"));
  m->Write("PROG/UNINSTAL.INI", config + Crlf({"[Alberi]", "PROGF=C:\\Program Files"}));
  m->Write("SAVE/NOMEINST.DAT", kRemovalIndexOld);
  const std::string t = " 1767178800.000000000 ";
  // A line gives the kind, the size, the time, the length of the path and the path. Beta\beta.exe
  // has 4 + 1 + 8 = 13 characters, and its size 40000 must match the payload in
  // TreeRemovalFiles(). A path changed here needs its length changed too.
  m->Write("SAVE/PROGF.006",
           Crlf({"N D 0" + t + "4 Beta", "N F 40000" + t + "13 Beta\\beta.exe",
                 "N D 0" + t + "8 Beta\\lib", "N F 100" + t + "17 Beta\\lib\\core.dll",
                 "N D 0" + t + "12 Beta\\lib\\res", "N F 0" + t + "22 Beta\\lib\\res\\empty.dat"}));
  // Common was there before Beta and is not in PROGF.006, so its file must outlive the removal;
  // CheckTreeRemoval looks for it.
  m->Write("SAVE/PROGF.004", "D 0" + t + "6 Common\r\n");
  m->Write("Program Files/Common/shared.dll", "shared");
  for (const auto& f : TreeRemovalFiles()) m->Write("Program Files/" + f.source, f.bytes);
  return m;
}

Damage CheckTreeRemoval(const Machine& m, const std::string& configBefore) {
  Damage d;
  for (const auto& f : TreeRemovalFiles()) {
    const auto atSource = m.Read(m.C("Program Files/" + f.source));
    const auto onA = m.Read(m.A("INST004/PROGF/" + f.source));
    if (atSource != f.bytes && onA != f.bytes) d.lost.push_back(f.source);
    if (onA && *onA != f.bytes)
      d.partial.push_back(f.source + " (" + std::to_string(onA->size()) + " bytes)");
  }
  if (m.Read(m.C("Program Files/Common/shared.dll")) != "shared")
    d.lost.push_back("Common/shared.dll");
  const auto index = m.Read(m.C("SAVE/NOMEINST.DAT"));
  if (index != kRemovalIndexOld && index != kRemovalIndexNew)
    d.broken.push_back("NOMEINST.DAT: " + index.value_or("<missing>"));
  if (m.Read(m.C("PROG/UNINSTAL.INI")) != configBefore) d.broken.push_back("UNINSTAL.INI changed");
  return d;
}

namespace {

// WIN.INI once Beta's section has been cut out of it.
const char kBetaIniBefore[] = "[windows]\r\nload=\r\n";

// What the removal with a manifest moves: (relative to C:, relative to A:).
const std::vector<std::pair<std::string, std::string>>& ManifestMoves() {
  // Files from a program folder keep that folder below INST004, while those from the save
  // directory stand directly in it. WIN.INI is not in the list because it is edited in place, with
  // a copy on A:.
  static const std::vector<std::pair<std::string, std::string>> moves{
      {"APP/BIG.EXE", "INST004/APP/BIG.EXE"}, {"APP/EMPTY.TXT", "INST004/APP/EMPTY.TXT"},
      {"SAVE/APP.006", "INST004/APP.006"},    {"SAVE/WIN.004", "INST004/WIN.004"},
      {"SAVE/WIN.006", "INST004/WIN.006"}};
  return moves;
}

// Only the last part of the path counts, so a scratch file is recognized inside INST004 as well.
bool Scratch(const std::string& relative) {
  return fs::path(relative).filename().string().rfind("~", 0) == 0;
}

// The places on A: that a manifest's F, R and S lines name, as paths
// relative to A: with "/" (letters as written); false when a line is not
// whole.
bool NamedPlaces(const std::string& text, std::vector<std::string>& places) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A cut last line has no line end and makes the whole text fail, whatever kind of line it is.
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    // The title line also begins with S, and only the test for a space as second character keeps
    // it out.
    if (line.size() < 2 || std::string("FRS").find(line[0]) == std::string::npos || line[1] != ' ')
      continue;
    std::size_t at = 2;
    // If no space follows the CRC, npos + 1 wraps to 0, which the loop below rejects.
    for (int token = 0; token < 2; ++token) at = line.find(' ', at) + 1;  // size, CRC
    std::string place;
    for (int field = 0; field < 2; ++field) {
      const std::size_t colon = line.find(':', at);
      if (at == 0 || colon == std::string::npos) return false;
      // The length says where a field ends, so a path may hold spaces. In "8:user.reg
      // 20:A:\INST004\UTREG.REG" the first turn takes 8 characters and steps over the space to
      // "20"; the second turn overwrites place with the 20 characters after the colon, the place
      // on A:.
      const std::size_t length = std::stoul(line.substr(at, colon - at));
      place = line.substr(colon + 1, length);
      at = colon + 1 + length + 1;
    }
    if (place.size() < 3) return false;
    // Drops the drive, colon and backslash: A:\INST004\UTREG.REG becomes INST004/UTREG.REG, the
    // form in which Machine::Files names it.
    place = place.substr(3);
    std::replace(place.begin(), place.end(), '\\', '/');
    places.push_back(place);
  }
  return true;
}

bool SameLetters(std::string a, std::string b) {
  // std::toupper is undefined for a negative char, so a letter above 127 has to go through
  // unsigned char first.
  for (auto* t : {&a, &b})
    for (char& c : *t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return a == b;
}

// The manifest whole, and every file in A:\INST004 named in it.
void CheckManifestOnA(const Machine& m, Damage& d) {
  // The header must name Beta: "4 Beta" is 6 characters, hence "6:4 Beta". No manifest is no
  // damage in itself, but then any finished file on A: is reported below as not named. A line
  // whose file has not arrived yet is accepted, since the line is written before the copy gets its
  // name.
  const auto manifest = m.Read(m.A("INST004/MANIFEST.DAT"));
  std::vector<std::string> places;
  if (manifest && (manifest->rfind("SVELTIX MANIFEST 1\r\nN 6:4 Beta\r\n", 0) != 0 ||
                   !NamedPlaces(*manifest, places)))
    d.broken.push_back("MANIFEST.DAT not whole: " + *manifest);
  for (const auto& [name, bytes] : Machine::Files(m.A())) {
    if (name == "INST004/MANIFEST.DAT" || Scratch(name)) continue;
    const bool named = std::any_of(places.begin(), places.end(),
                                   [&](const std::string& p) { return SameLetters(p, name); });
    if (!named) d.broken.push_back("A:\\" + name + " is on A: but not in the manifest");
  }
}

// Each moved file whole at its source or at its place on A:, none partial.
void CheckMovedOrBack(const Machine& m, const Machine& start, Damage& d) {
  for (const auto& [source, place] : ManifestMoves()) {
    // The expected bytes come from the other machine, which must still have all these files at
    // their sources.
    const std::string bytes = *start.Read(start.C(source));
    const auto atSource = m.Read(m.C(source));
    const auto onA = m.Read(m.A(place));
    if (atSource != bytes && onA != bytes) d.lost.push_back(source);
    if (onA && *onA != bytes) d.partial.push_back(place + " (" + std::to_string(onA->size()) + " bytes)");
  }
  const std::string ini = *start.Read(start.C("WINDOWS/WIN.INI"));
  // WIN.INI may have Beta's section or not, but no state between, and a copy of it on A: must be
  // the uncut text.
  const auto live = m.Read(m.C("WINDOWS/WIN.INI"));
  if (live != ini && live != kBetaIniBefore) d.broken.push_back("WIN.INI: " + live.value_or("<missing>"));
  const auto copy = m.Read(m.A("INST004/WIN.INI"));
  if (copy && *copy != ini) d.partial.push_back("INST004/WIN.INI (" + std::to_string(copy->size()) + " bytes)");
  CheckManifestOnA(m, d);
}

// The files of the trees the removal and the put-back touch, scratch files
// and (with lock) the lock file left out.
std::map<std::string, std::string> Disk(const Machine& m, bool lock) {
  // A killed program leaves its lock file behind. Callers pass lock as true when no program has
  // run since the kill; otherwise a lock file still there shows up as a difference.
  std::map<std::string, std::string> all;
  for (const char* dir : {"APP", "WINDOWS", "SAVE"})
    for (const auto& [name, bytes] : Machine::Files(m.C(dir)))
      if (!Scratch(name) && !(lock && name == "SVELTIX.LCK"))
        all[std::string("C:/") + dir + "/" + name] = bytes;
  for (const auto& [name, bytes] : Machine::Files(m.A()))
    if (!Scratch(name)) all["A:/" + name] = bytes;
  return all;
}

std::vector<std::string> Differences(const std::map<std::string, std::string>& got,
                                     const std::map<std::string, std::string>& want) {
  // Both maps are walked, as a file that only one of them holds is wrong either way: "missing"
  // when the whole run has it, "left" when it does not.
  std::vector<std::string> wrong;
  for (const auto& [name, bytes] : want) {
    const auto at = got.find(name);
    if (at == got.end()) wrong.push_back(name + " missing");
    else if (at->second != bytes) wrong.push_back(name + " differs");
  }
  for (const auto& [name, bytes] : got)
    if (!want.count(name)) wrong.push_back(name + " left");
  return wrong;
}

}  // namespace

std::unique_ptr<Machine> ManifestRemovalMachine() {
  auto m = std::make_unique<Machine>(true);
  const std::string config = *m->Read(m->C("PROG/UNINSTAL.INI"));
  // The first section asks for a manifest, the second for Beta's lines to be cut out of the INI
  // file.
  m->Write("PROG/UNINSTAL.INI", config + Crlf({"[Ripristino]", "si", "[RigheIni]", "togli"}));
  m->Write("SAVE/NOMEINST.DAT", kRemovalIndexOld);
  m->Write("SAVE/APP.006", Crlf({"BIG.EXE", "EMPTY.TXT"}));
  m->Write("WINDOWS/WIN.INI", Crlf({"[windows]", "load=", "[Beta]", "dir=C:\\BETA"}));
  // Takes BIG.EXE, EMPTY.TXT, WIN.004 and WIN.006. The dot in "WIN." keeps WINAPP.HLP out, which
  // has no place in ManifestMoves().
  for (const auto& f : RemovalFiles())
    if (f.name == "BIG.EXE" || f.name == "EMPTY.TXT" || f.name.rfind("WIN.", 0) == 0) m->Write(f.source, f.bytes);
  return m;
}

Damage CheckManifestRemoval(const Machine& m, const Machine& start) {
  Damage d;
  CheckMovedOrBack(m, start, d);
  const auto index = m.Read(m.C("SAVE/NOMEINST.DAT"));
  if (index != kRemovalIndexOld && index != kRemovalIndexNew)
    d.broken.push_back("NOMEINST.DAT: " + index.value_or("<missing>"));
  if (m.Read(m.C("PROG/UNINSTAL.INI")) != start.Read(start.C("PROG/UNINSTAL.INI")))
    d.broken.push_back("UNINSTAL.INI changed");
  return d;
}

std::vector<std::string> RerunManifestRemoval(const Machine& m, const Machine& whole) {
  std::vector<std::string> wrong;
  // The old index still offers Beta, so the removal can be chosen again; with the new one there is
  // nothing left to choose and the disk is compared as it stands. The rerun changes the machine
  // passed in.
  const bool rerun = m.Read(m.C("SAVE/NOMEINST.DAT")) == kRemovalIndexOld;
  if (rerun) {
    const RunResult run = RunSession(m, "Purgr17", RemovalSteps());
    if (run.stepsDone != RemovalSteps().size() || !run.ended)
      wrong.push_back("the removal chosen again did not go through:\n" + run.screen);
  }
  auto got = Disk(m, !rerun);
  auto want = Disk(whole, false);
  const std::string manifest = "A:/INST004/MANIFEST.DAT";
  if (!rerun && got.count(manifest) && want.count(manifest)) {
    // Killed after the index was rewritten: the E line may be missing.
    std::string ended = want[manifest];
    // The search includes the line end before E, and e + 2 keeps it: "...\r\nE\r\n" loses its last
    // three characters. Any other difference in the manifest is still reported.
    const auto e = ended.find("\r\nE\r\n");
    if (e != std::string::npos && got[manifest] == ended.erase(e + 2, 3)) got[manifest] = want[manifest];
  }
  for (const auto& w : Differences(got, want)) wrong.push_back(w);
  return wrong;
}

// The start of a put-back is made by a real removal, so A: holds what the program itself writes.
// Null, with a test failure, when that did not work.
std::unique_ptr<Machine> PutBackMachine() {
  auto m = ManifestRemovalMachine();
  const RunResult run = RunSession(*m, "Purgr17", RemovalSteps());
  if (run.stepsDone != RemovalSteps().size() || m->Read(m->C("SAVE/NOMEINST.DAT")) != kRemovalIndexNew ||
      !m->Read(m->A("INST004/MANIFEST.DAT"))) {
    ADD_FAILURE() << "the removal with a manifest did not go through:\n" << run.screen;
    return nullptr;
  }
  return m;
}

// These steps fit the eraser started with /R.
std::vector<Step> PutBackSteps() {
  return {{Msg(34), " "}, {"4 Beta", "\r"}, {Msg(84), "Y"}, {Msg(49), " "}};
}

Damage CheckPutBack(const Machine& m, const Machine& start) {
  Damage d;
  // Back, each file is whole at its source; on A:, at its place.
  static const auto removed = ManifestRemovalMachine();
  CheckMovedOrBack(m, *removed, d);
  const auto index = m.Read(m.C("SAVE/NOMEINST.DAT"));
  if (index != kRemovalIndexNew && index != kRemovalIndexOld)
    d.broken.push_back("NOMEINST.DAT: " + index.value_or("<missing>"));
  if (m.Read(m.C("PROG/UNINSTAL.INI")) != start.Read(start.C("PROG/UNINSTAL.INI")))
    d.broken.push_back("UNINSTAL.INI changed");
  return d;
}

std::vector<std::string> RerunPutBack(const Machine& m, const Machine& whole) {
  std::vector<std::string> wrong;
  // The manifest goes when everything is back, so its presence means the put-back has work left
  // and can be run again.
  const bool rerun = m.Read(m.A("INST004/MANIFEST.DAT")).has_value();
  if (rerun) {
    SessionOptions o;
    o.args = {"/R"};
    const RunResult run = RunSession(m, "Purgr17", PutBackSteps(), o);
    if (run.stepsDone != PutBackSteps().size() || !run.ended)
      wrong.push_back("the put-back run again did not go through:\n" + run.screen);
  }
  for (const auto& w : Differences(Disk(m, !rerun), Disk(whole, false))) wrong.push_back(w);
  return wrong;
}

namespace {

const char kUserHead[] =
    "WINE REGISTRY Version 2\n;; All keys relative to "
    "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";

std::string RegistryBeforeInstall() {
  return std::string(kUserHead) +
         "[Software\\\\Old] 1700000000\n\"Keep\"=\"x\"\n\n"
         "[Software\\\\Wine\\\\Fonts] 1700000000\n\"Cache\"=\"1\"\n";
}

// The same keys and values, whatever the lines look like.
bool SameRegistry(const std::string& a, const std::string& b) {
  // Comparing both ways makes the order of the two texts irrelevant. No key is excluded, so the
  // volatile ones must agree as well.
  common::RegistryFile fa, fb;
  return !common::ParseRegistry(a, fa) && !common::ParseRegistry(b, fb) &&
         common::CompareRegistry(fa, fb, {}).empty() && common::CompareRegistry(fb, fa, {}).empty();
}

// The lengths count user.reg as 8 and the place on A: as 20 characters. The leading space and the
// line end tie the match to whole fields at the end of a line.
const char kRegistryManifestLine[] = " 8:user.reg 20:A:\\INST004\\UTREG.REG\r\n";

}  // namespace

// Covers a new key with a time line and a 40-byte binary value, a new key below it, a value added
// to an old key, a value changed from x to y, and a change under Fonts that Beta did not make.
std::string RegistryAfterInstall() {
  return std::string(kUserHead) +
         "[Software\\\\Beta] 1700000100\n#time=1d0000000000001\n" +
         common::WineValueText({u"Blob", common::kRegBinary, std::string(40, 'Z')}) +
         "\n\"Path\"=\"C:\\\\BETA\"\n\n"
         "[Software\\\\Beta\\\\Plugins] 1700000100\n\"n\"=dword:00000002\n\n"
         "[Software\\\\Old] 1700000000\n\"Added\"=\"new\"\n\"Keep\"=\"y\"\n\n"
         "[Software\\\\Wine\\\\Fonts] 1700000200\n\"Cache\"=\"2\"\n";
}

// Beta's keys and "Added" are gone and "Keep" is x again, but Fonts stays at 2: the removal must
// not undo it. The checks compare this byte for byte, so layout and key times count.
std::string RegistryRemoved() {
  return std::string(kUserHead) +
         "[Software\\\\Old] 1700000000\n\"Keep\"=\"x\"\n\n"
         "[Software\\\\Wine\\\\Fonts] 1700000200\n\"Cache\"=\"2\"\n";
}

// The volatile keys are left out, which keeps the Fonts change from being taken. The same text
// serves as the result in the save directory and as the expected UTREG.REG on A:.
std::string RegistryTaken() {
  common::RegistryFile before, after;
  common::ParseRegistry(RegistryBeforeInstall(), before);
  common::ParseRegistry(RegistryAfterInstall(), after);
  return common::RegeditText(common::CompareRegistry(
      before, after, common::WineVolatileKeys(common::RegistryRoot::kCurrentUser)));
}

std::unique_ptr<Machine> RegistryRemovalMachine() {
  auto m = std::make_unique<Machine>(true);
  const std::string config = *m->Read(m->C("PROG/UNINSTAL.INI"));
  m->Write("PROG/UNINSTAL.INI",
           config + Crlf({"[Registro]", "UTREG=user.reg", "[Ripristino]", "si"}));
  m->Write("SAVE/NOMEINST.DAT", kRemovalIndexOld);
  m->Write("SAVE/UTREG.006", RegistryTaken());  // nothing changed since: the result is what goes
  WriteHostFile(m->Prefix() / "user.reg", RegistryAfterInstall());
  return m;
}

Damage CheckRegistryRemoval(const Machine& m, const std::string& configBefore) {
  Damage d;
  const auto live = m.Read(m.Prefix() / "user.reg");
  const auto onA = m.Read(m.A("INST004/UTREG.REG"));
  if (onA && *onA != RegistryTaken()) d.partial.push_back("INST004\\UTREG.REG");
  // The live registry decides what A: must hold. Once the values are out of it, their copy and the
  // manifest's line must both be there, or they could not be put back. Before that, A: may have
  // neither, but a copy that is there must be whole.
  if (live == RegistryRemoved()) {
    const auto manifest = m.Read(m.A("INST004/MANIFEST.DAT"));
    if (onA != RegistryTaken()) d.lost.push_back("what was taken out of user.reg");
    if (!manifest || manifest->find(kRegistryManifestLine) == std::string::npos)
      d.lost.push_back("the manifest's line of what was taken out of user.reg");
  } else if (live != RegistryAfterInstall()) {
    d.broken.push_back("user.reg neither as before nor as after the removal");
  }
  const auto index = m.Read(m.C("SAVE/NOMEINST.DAT"));
  if (index != kRemovalIndexOld && index != kRemovalIndexNew)
    d.broken.push_back("NOMEINST.DAT: " + index.value_or("<missing>"));
  if (m.Read(m.C("PROG/UNINSTAL.INI")) != configBefore) d.broken.push_back("UNINSTAL.INI changed");
  return d;
}

std::vector<std::string> RerunRegistryRemoval(const Machine& m, const Machine& whole) {
  std::vector<std::string> wrong;
  // Works on a clone, so the machine the kill left stays as it is for the caller.
  auto again = m.Clone();
  if (m.Read(m.C("SAVE/NOMEINST.DAT")) == std::optional<std::string>(kRemovalIndexOld)) {
    const RunResult run = RunSession(*again, "Purgr17", RemovalSteps());
    if (run.stepsDone != RemovalSteps().size())
      wrong.push_back("the removal did not run again:\n" + run.screen);
  }
  if (again->Read(again->C("SAVE/NOMEINST.DAT")) != whole.Read(whole.C("SAVE/NOMEINST.DAT")))
    wrong.push_back("NOMEINST.DAT differs");
  if (again->Read(again->Prefix() / "user.reg") != whole.Read(whole.Prefix() / "user.reg"))
    wrong.push_back("user.reg differs");
  for (const char* name : {"INST004/UTREG.REG", "INST004/UTREG.006"})
    if (again->Read(again->A(name)) != whole.Read(whole.A(name)))
      wrong.push_back(std::string(name) + " differs");
  // The manifest is only searched for the line about user.reg, not compared whole.
  const auto manifest = again->Read(again->A("INST004/MANIFEST.DAT"));
  if (!manifest || manifest->find(kRegistryManifestLine) == std::string::npos)
    wrong.push_back("the manifest does not name what was taken");
  if (again->Read(again->C("SAVE/UTREG.006"))) wrong.push_back("the result stayed in the save directory");
  return wrong;
}

Damage CheckRegistryPutBack(const Machine& m) {
  Damage d;
  const auto live = m.Read(m.Prefix() / "user.reg");
  // A put-back registry is compared by keys and values, since it may be laid out differently.
  // Failing that, it must be the exact text after the removal, and then the copy on A: is the only
  // one left and has to be whole.
  if (live && SameRegistry(*live, RegistryAfterInstall())) return d;
  if (live != RegistryRemoved()) {
    d.broken.push_back("user.reg neither as after the removal nor put back");
    return d;
  }
  if (m.Read(m.A("INST004/UTREG.REG")) != RegistryTaken())
    d.lost.push_back("what was taken out of user.reg, not back and not on A:");
  return d;
}

std::vector<std::string> RerunRegistryPutBack(const Machine& m, const Machine& whole) {
  std::vector<std::string> wrong;
  auto again = m.Clone();
  if (again->Read(again->A("INST004/MANIFEST.DAT"))) {
    SessionOptions o;
    o.args = {"/R"};
    const RunResult run = RunSession(*again, "Purgr17", PutBackSteps(), o);
    if (run.stepsDone != PutBackSteps().size()) wrong.push_back("the put-back did not run again");
  }
  const auto live = again->Read(again->Prefix() / "user.reg");
  if (!live || !SameRegistry(*live, RegistryAfterInstall())) wrong.push_back("user.reg not back");
  // A kill between the manifest's deletion and its folder's leaves the
  // folder, empty.
  std::error_code ec;
  // Directories are let pass; a file anywhere on A: is a failure. If A: cannot be opened, the loop
  // does not run.
  for (const auto& e : fs::recursive_directory_iterator(again->A(), ec))
    if (!e.is_directory()) wrong.push_back("left on A:: " + e.path().string());
  if (again->Read(again->C("SAVE/NOMEINST.DAT")) != whole.Read(whole.C("SAVE/NOMEINST.DAT")))
    wrong.push_back("NOMEINST.DAT differs");
  if (again->Read(again->C("SAVE/UTREG.006")) != RegistryTaken())
    wrong.push_back("the result is not back in the save directory");
  return wrong;
}

std::unique_ptr<Machine> AfterRunMachine() {
  auto m = std::make_unique<Machine>(false);
  m->Write("SAVE/NOMEINST.DAT", kAfterIndexOld);
  m->Write("APP/TOOL.EXE", Payload(3000, 7));
  m->Write("WINDOWS/WIN.INI", Crlf({"[windows]", "load=", "run="}));
  m->Write("WINDOWS/NOTEPAD.EXE", Payload(2000, 8));
  // The before run must see the disk without Gamma. Writing the files below any earlier would put
  // them in its snapshot, and the after run would not find them as new.
  if (!BeforeRunOfGamma(*m, "004")) return nullptr;
  // The installer.
  m->Write("APP/NEW.EXE", Payload(30000, 9));
  m->Write("WINDOWS/NEW.HLP", Payload(1200, 10));
  m->Write("WINDOWS/WIN.INI", Crlf({"[windows]", "load=", "run=", "[Gamma]", "dir=C:\\GAMMA"}));
  return m;
}

std::vector<Step> AfterRunSteps() { return {{Msg(32), "y"}}; }

Damage CheckAfterRun(const Machine& m, const Machine& before) {
  Damage d;
  const auto index = m.Read(m.C("SAVE/NOMEINST.DAT"));
  if (index != kAfterIndexOld && index != kAfterIndexNew)
    d.broken.push_back("NOMEINST.DAT: " + index.value_or("<missing>"));
  const auto temp = m.Read(m.C("SAVE/TEMP.DAT"));
  if (temp && *temp != "Gamma\r\n4\r\n") d.broken.push_back("TEMP.DAT: " + *temp);
  // The name may stand in TEMP.DAT, in the index or in both, so the index has to be written before
  // TEMP.DAT is deleted.
  if (!temp && index != kAfterIndexNew) d.lost.push_back("the name Gamma (TEMP.DAT gone, index without it)");
  const std::string configOld = *before.Read(before.C("PROG/UNINSTAL.INI"));
  std::string configNew = configOld;
  // The line ends on both sides keep "nonchiesto" from matching. at + 2 steps over the first line
  // end and 7 is the length of "chiesto". If the line is not there, old and new are the same text.
  const auto at = configNew.find("\r\nchiesto\r\n");
  if (at != std::string::npos) configNew.replace(at + 2, 7, "nonchiesto");
  const auto config = m.Read(m.C("PROG/UNINSTAL.INI"));
  if (config != configOld && config != configNew)
    d.broken.push_back("UNINSTAL.INI: " + config.value_or("<missing>"));
  for (const char* dir : {"APP", "WINDOWS"}) {
    // The after run only reads these folders, so names and contents must equal those from before
    // it.
    if (Machine::Files(m.C(dir)) != Machine::Files(before.C(dir)))
      d.lost.push_back(std::string("a user's file in C:\\") + dir + " changed");
  }
  for (const auto& [name, bytes] : Machine::Files(m.C("SAVE"))) {
    if (name.rfind("~", 0) == 0) d.notes.push_back("scratch file " + name + " left");
  }
  for (const auto& [name, bytes] : Machine::Files(m.C("PROG"))) {
    if (name.rfind("~", 0) == 0) d.notes.push_back("scratch file PROG\\" + name + " left");
  }
  return d;
}

std::vector<std::string> RerunAfterRun(const Machine& m, const Machine& whole) {
  std::vector<std::string> wrong;
  const std::string config = m.Read(m.C("PROG/UNINSTAL.INI")).value_or("");
  // While the line still reads "chiesto", the after run counts as not finished and is run again on
  // this machine. A missing UNINSTAL.INI gives no rerun and is reported by the comparison below.
  const bool rerun = config.find("\r\nchiesto\r\n") != std::string::npos;
  if (rerun) {
    const RunResult run = RunSession(m, "sveltix", AfterRunSteps());
    if (run.stepsDone != AfterRunSteps().size() || !run.ended)
      wrong.push_back("the next after run did not go through:\n" + run.screen);
  }
  if (m.Read(m.C("PROG/UNINSTAL.INI")) != whole.Read(whole.C("PROG/UNINSTAL.INI")))
    wrong.push_back("UNINSTAL.INI: " + m.Read(m.C("PROG/UNINSTAL.INI")).value_or("<missing>"));
  const auto files = Machine::Files(m.C("SAVE"));
  for (const auto& [name, bytes] : Machine::Files(whole.C("SAVE"))) {
    const auto at = files.find(name);
    if (at == files.end()) wrong.push_back(name + " missing");
    else if (at->second != bytes) wrong.push_back(name + " differs: " + at->second);
  }
  // Files of Gamma's run that a finished after run has deleted. A kill during that clearing may
  // leave some of them, which is accepted only when no rerun followed.
  const auto own = [](const std::string& name) {
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    return ext == "004" || ext == "005" || name == "TEMP.DAT";
  };
  // A killed program's lock file holds no lock; the next start of either
  // program takes it over and deletes it.
  const auto lockOfTheKilled = [](const std::string& name) { return name == "SVELTIX.LCK"; };
  for (const auto& [name, bytes] : files) {
    // A file the whole run also has was compared above, and scratch files are not counted here.
    if (whole.Read(whole.C("SAVE/" + name)) || name.rfind("~", 0) == 0) continue;
    if (!rerun && (own(name) || lockOfTheKilled(name))) continue;
    wrong.push_back(name + " left" + (rerun ? " after the next after run" : ""));
  }
  return wrong;
}

}  // namespace fault
