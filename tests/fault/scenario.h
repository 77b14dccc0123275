// The two runs the fault tests break: an eraser removal of an installation
// with several added files and INI copies, and a sveltix after run; each
// with its machine, its keys and the check of what must survive anything.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/fault/fault_machine.h"

namespace fault {

// What a broken run left behind, against what must hold.
struct Damage {
  std::vector<std::string> lost;     // a file whole neither at its source nor on A:
  std::vector<std::string> partial;  // a file on A: under a moved file's name, not whole
  std::vector<std::string> broken;   // an index, TEMP.DAT or UNINSTAL.INI neither old nor new
  std::vector<std::string> notes;    // left behind but harmless (scratch files)
  bool Any() const { return !lost.empty() || !partial.empty() || !broken.empty(); }
  std::string Text() const;
};

// ---- The eraser's removal ---------------------------------------------------

// The index holds "1 Alpha" and "4 Beta"; Beta added C:\APP\BIG.EXE (40000
// bytes, three blocks of the copy), C:\APP\SMALL.DLL, C:\APP\EMPTY.TXT (0
// bytes) and C:\WINDOWS\WINAPP.HLP; its INI copies WIN.004 and WIN.006 and
// its directory record APP.004 are in the save directory.
std::unique_ptr<Machine> RemovalMachine();

// Start prompt, the menu (down to Beta, Enter), the removal letter, yes,
// the key that starts the removal, then the closing question's quit letter
// and the last key. kRemovalStartStep is the step whose key starts it.
std::vector<Step> RemovalSteps();
inline constexpr std::size_t kRemovalStartStep = 5;

// The files that the removal moves, relative to C:, and their names on A:.
struct MovedFile {
  std::string source;  // "APP/BIG.EXE"
  std::string name;    // "BIG.EXE"
  std::string bytes;
};
std::vector<MovedFile> RemovalFiles();
extern const char kRemovalIndexOld[];
extern const char kRemovalIndexNew[];

// Every added file and INI copy whole at its source or on A:, none partial on
// A:, NOMEINST.DAT old or new, UNINSTAL.INI as it was.
Damage CheckRemoval(const Machine& m, const std::string& configBefore);

// ---- The eraser's removal while a before run waits for its after run ------

// RemovalMachine with a third installation, "7 Delta", after Beta in the
// index, and a real before run of "Gamma" (base 10, TEMP.DAT holding its
// name, the run state "chiesto"), then an installer's C:\APP\GAMMA.EXE.
// Null when the before run did not go as expected.
std::unique_ptr<Machine> PendingRemovalMachine();
extern const char kPendingIndexOld[];
extern const char kPendingIndexNew[];

// CheckRemoval's checks against this index, and TEMP.DAT still "Gamma".
// Then the next start of each program: Purgr17 on a copy of the machine
// (start prompt, Escape at the menu), and the after run on the machine
// itself (which starts Purgr17, stopped at its start prompt). No scratch
// file may stand in the save directory or on A: once either program has
// started, and the after run must add "10 Gamma" to the index.
Damage CheckPendingRemoval(const Machine& m, const std::string& configBefore);

// ---- The eraser's removal of a watched tree ---------------------------------

// "4 Beta" made, in the watched tree C:\Program Files (stem PROGF), the
// folders Beta, Beta\lib and Beta\lib\res with a file in each (40000, 100
// and 0 bytes). The same steps as RemovalSteps remove it to A:\INST004\PROGF.
std::unique_ptr<Machine> TreeRemovalMachine();
// The tree's files, relative to C:\Program Files (and to A:\INST004\PROGF).
std::vector<MovedFile> TreeRemovalFiles();
// Every file of the tree whole at its source or at its place on A:, none
// partial there, NOMEINST.DAT old or new, UNINSTAL.INI as it was.
Damage CheckTreeRemoval(const Machine& m, const std::string& configBefore);

// ---- The eraser's removal with a manifest, and its put-back ----------------

// A smaller RemovalMachine (BIG.EXE and EMPTY.TXT in C:\APP, the result
// APP.006, the INI copies WIN.004 and WIN.006) with [Ripristino] "si" and
// [RigheIni] "togli": the removal of Beta takes its files and records to
// A:\INST004 with MANIFEST.DAT, and its two lines out of WIN.INI. The same
// steps as RemovalSteps.
std::unique_ptr<Machine> ManifestRemovalMachine();

// After any kill: every moved file whole at its source or at its place in
// A:\INST004, none partial there; WIN.INI as it was or without Beta's lines;
// the manifest, where there is one, whole, and every file in A:\INST004
// named in it (nothing on A: that it does not name); the index old or new,
// UNINSTAL.INI as it was.
Damage CheckManifestRemoval(const Machine& m, const Machine& start);

// Takes up a killed removal with a manifest: while Beta is in the index, the
// removal is chosen again. Then C:\APP, C:\WINDOWS, the save directory and
// A: must hold what the uninterrupted run `whole` left (scratch files aside;
// where the kill came after the index was rewritten, the killed program's
// lock file, and the manifest may lack its E line).
std::vector<std::string> RerunManifestRemoval(const Machine& m, const Machine& whole);

// ManifestRemovalMachine after its whole removal; null when it did not go.
std::unique_ptr<Machine> PutBackMachine();
// Purgr17 /R: the start prompt, Enter on Beta's removal, the yes letter,
// the last key. kPutBackStartStep is the step whose key starts the work.
std::vector<Step> PutBackSteps();
inline constexpr std::size_t kPutBackStartStep = 2;

// After any kill of a put-back: every file whole at its place on A: or back
// at its original path (a record under the same name: Beta gets base 4
// again), none partial; WIN.INI without Beta's lines or with them back; the
// manifest whole, and every file in A:\INST004 named in it; the index old or
// with "4 Beta" back.
Damage CheckPutBack(const Machine& m, const Machine& start);

// Takes up a killed put-back: while the manifest is on A:, Purgr17 /R again.
// Then C: and A: must be what the uninterrupted put-back left (an empty
// folder on A: aside; where the kill came after the manifest went, the
// killed program's lock file).
std::vector<std::string> RerunPutBack(const Machine& m, const Machine& whole);

// ---- The eraser's removal from Wine's registry, and its put-back ----------

// "4 Beta" changed Wine's user.reg only (a key with a subkey, a value added
// to an existing key and one changed there); UNINSTAL.INI watches user.reg
// (stem UTREG) and keeps a manifest ([Ripristino] "si"). The same steps as
// RemovalSteps remove it.
std::unique_ptr<Machine> RegistryRemovalMachine();
// user.reg before the removal, after it, and what the removal keeps on A:
// (A:\INST004\UTREG.REG, the regedit file of what it took).
std::string RegistryAfterInstall();
std::string RegistryRemoved();
std::string RegistryTaken();
// user.reg the one or the other, whole; once it is the removed one, what
// was taken whole on A: and named in the manifest; NOMEINST.DAT old or new;
// UNINSTAL.INI as it was.
Damage CheckRegistryRemoval(const Machine& m, const std::string& configBefore);
// Runs the removal again while Beta is in the index; then user.reg, the
// index and A:\INST004 must be those of the uninterrupted run `whole`.
std::vector<std::string> RerunRegistryRemoval(const Machine& m, const Machine& whole);

// Its put-back: the steps of PutBackSteps.
// user.reg removed, or back with every key and value the installation left
// (its lines may differ); while it is not back, what was taken whole on A:.
Damage CheckRegistryPutBack(const Machine& m);
// Runs the put-back again while its manifest is on A:; then user.reg must
// hold what the installation left, no file be left on A: and Beta be in the
// index.
std::vector<std::string> RerunRegistryPutBack(const Machine& m, const Machine& whole);

// ---- The snapshot program's after run ---------------------------------------

// A real before run of "Gamma" (base 4, the index holding "1 Alpha"), then
// an installer: C:\APP\NEW.EXE, C:\WINDOWS\NEW.HLP and lines added to
// WIN.INI. Purgr17 is a stand-in that ends at once. Null when the before
// run did not go as expected (a gtest failure is recorded).
std::unique_ptr<Machine> AfterRunMachine();
// The after run's prompt and the key that starts it.
std::vector<Step> AfterRunSteps();
inline constexpr std::size_t kAfterRunStartStep = 0;
extern const char kAfterIndexOld[];
extern const char kAfterIndexNew[];

// NOMEINST.DAT old or new; TEMP.DAT whole or gone, and gone only once the
// index holds the new line; UNINSTAL.INI old or with the new run state; the
// user's files in C:\APP and C:\WINDOWS as they were.
Damage CheckAfterRun(const Machine& m, const Machine& before);

// Takes up the work on a killed after run's disk: while the run state still
// asks for the after run, runs it again. Then the index, UNINSTAL.INI and
// every file of the save directory must be those of the uninterrupted run
// `whole`; besides them only scratch files, and where the kill came after
// the run state was written, the listings and copies of the installation's
// own numbers (.004, .005) and TEMP.DAT, which its removal or the next before
// run clears, and the killed program's lock file. What is wrong, one text each.
std::vector<std::string> RerunAfterRun(const Machine& m, const Machine& whole);

}  // namespace fault
