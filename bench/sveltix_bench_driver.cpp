// Runs one of the programs' heavy routines from the command line on a
// temporary DOS machine, so that bench/peers times whole processes the same
// way for our routines and for the standard tools:
//
//   sveltix_bench_driver compare BEFORE AFTER [RESULT]  directory-mode comparison;
//                                                       the new names go to RESULT
//   sveltix_bench_driver list DIR [OUT]                 listing of DIR's ordinary files
//   sveltix_bench_driver clear DIR                      clearing DIR's archive attributes
//   sveltix_bench_driver copy SRC DST                   CopyFile (eraser's form) of SRC to DST
//   sveltix_bench_driver tree-list ROOT [OUT]           a before run's listing of the tree ROOT
//   sveltix_bench_driver tree-compare ROOT BEFORE [RESULT]
//                                                       an after run's listing of ROOT compared
//                                                       with the listing BEFORE
//   sveltix_bench_driver tree-remove ROOT RESULT ADIR   the eraser's removal of the tree ROOT's
//                                                       new files (RESULT: the after run's
//                                                       result) to the folder ADIR as A:
//   sveltix_bench_driver tree-remove-manifest ROOT RESULT ADIR
//                                                       the same with [Ripristino] si: the
//                                                       manifest kept on A: as the removal goes
//   sveltix_bench_driver put-back ROOT ADIR             the put-back (Purgr17 /R, answered yes)
//                                                       of the removal in ADIR as A: to the tree
//                                                       ROOT, as tree-remove-manifest left it
//   sveltix_bench_driver registry-compare BEFORE AFTER [RESULT]
//                                                       the after run's comparison of two
//                                                       registry files (read, parsed, compared,
//                                                       the regedit result written)
//   sveltix_bench_driver registry-after LIVE BEFORE [RESULT]
//                                                       the after run's registry pass: the
//                                                       prefix's file LIVE copied into the save
//                                                       directory and compared with BEFORE
//
// Host paths throughout; the inputs are never changed except by the routine
// itself (clear changes DIR's attributes, copy creates DST). Exit status 0
// on success, 1 when the routine failed, 2 for a wrong command line.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/bench_machine.h"
#include "common/copy.h"
#include "formats/registry.h"
#include "formats/save_dir.h"
#include "common/scratch.h"
#include "common/whole_file.h"
#include "common/support.h"
#include "common/text.h"
#include "eraser/browser.h"
#include "eraser/journal.h"
#include "eraser/put_back.h"
#include "eraser/state.h"
#include "platform/run_error.h"
#include "platform/screen.h"
#include "snapshot/compare.h"
#include "snapshot/listing.h"
#include "snapshot/registry_pass.h"
#include "snapshot/state.h"
#include "snapshot/tree.h"

namespace {
namespace fs = std::filesystem;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage() {
  std::fputs(
      "usage: sveltix_bench_driver compare BEFORE AFTER [RESULT]\n"
      "       sveltix_bench_driver list DIR [OUT]\n"
      "       sveltix_bench_driver clear DIR\n"
      "       sveltix_bench_driver copy SRC DST\n"
      "       sveltix_bench_driver tree-list ROOT [OUT]\n"
      "       sveltix_bench_driver tree-compare ROOT BEFORE [RESULT]\n"
      "       sveltix_bench_driver tree-remove ROOT RESULT ADIR\n"
      "       sveltix_bench_driver tree-remove-manifest ROOT RESULT ADIR\n"
      "       sveltix_bench_driver put-back ROOT ADIR\n"
      "       sveltix_bench_driver registry-compare BEFORE AFTER [RESULT]\n"
      "       sveltix_bench_driver registry-after LIVE BEFORE [RESULT]\n",
      stderr);
  return kUsage;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "sveltix_bench_driver: %s\n", why.c_str());
  return kFailed;
}

// Puts a file of the machine at a host path: a rename on the same file
// system, a copy otherwise.
bool Deliver(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  ec.clear();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// The input as a file of the save directory: a hard link costs nothing and
// leaves the input in place when the comparison deletes its files.
bool Place(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (!ec) return true;
  std::fprintf(stderr, "sveltix_bench_driver: %s is copied (no hard link: %s)\n",
               from.c_str(), ec.message().c_str());
  ec.clear();
  fs::copy_file(from, to, ec);
  return !ec;
}

struct Program {
  screen::MemoryBackend backend{25};
  screen::Screen scr{backend};
  common::Support sup{common::Program::kSnapshot, scr};
  snapshot::State st{sup};
};

int Compare(bench::BenchMachine& machine, const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) return Usage();
  const fs::path save = machine.MapScratch('C');
  if (save.empty()) return Fail(machine.Error());
  if (!Place(args[0], save / "WIN.001") || !Place(args[1], save / "WIN.002")) {
    return Fail("cannot place the listings");
  }
  Program p;
  p.sup.config.SaveDir = "C:";
  p.st.InstallationNumber = 2;
  snapshot::CompareSnapshot(p.st, "WIN", snapshot::CompareMode::kDirectory);
  snapshot::RemoveSpentFiles(p.st);
  if (p.sup.ErrorStop) return Fail("the comparison stopped");
  if (args.size() == 3) {
    std::error_code ec;
    if (fs::exists(save / "WIN.003", ec)) {
      if (!Deliver(save / "WIN.003", args[2])) return Fail("cannot deliver the result");
    } else {
      fs::remove(args[2], ec);  // nothing new: no result file
    }
  }
  return kOk;
}

int List(bench::BenchMachine& machine, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return Usage();
  if (!machine.MapTo('C', args[0])) return Fail(machine.Error());
  const fs::path out = machine.MapScratch('D');
  if (out.empty()) return Fail(machine.Error());
  // As the directories pass passes a watched drive "C:".
  snapshot::WriteListing("C:\\", "D:\\WIN.001");
  if (args.size() == 2 && !Deliver(out / "WIN.001", args[1])) return Fail("cannot deliver the listing");
  return kOk;
}

// The watched tree ROOT as the snapshot program sees it: C: is its parent
// folder, the save directory is a scratch D:, and the tree's stem is PROGF.
// Gives the save directory, or an empty path.
fs::path SetUpTree(bench::BenchMachine& machine, Program& p, const std::string& root, bool afterRun) {
  const fs::path host = fs::absolute(root).lexically_normal();
  if (!machine.MapTo('C', host.parent_path())) return {};
  const fs::path save = machine.MapScratch('D');
  if (save.empty()) return {};
  p.sup.config.SaveDir = "D:";
  p.sup.config.ProgramDir = "D:";
  p.sup.config.AfterRun = afterRun;
  p.sup.config.WatchedTrees = {{"C:\\" + host.filename().string(), "PROGF"}};
  p.st.InstallationNumber = afterRun ? 2 : 1;
  p.st.ExtText = common::ExtensionText(p.st.InstallationNumber);
  return save;
}

int TreeList(bench::BenchMachine& machine, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return Usage();
  Program p;
  const fs::path save = SetUpTree(machine, p, args[0], false);
  if (save.empty()) return Fail(machine.Error());
  snapshot::TreesPass(p.st);
  if (p.sup.ErrorStop) return Fail("the listing stopped");
  if (args.size() == 2 && !Deliver(save / "PROGF.001", args[1])) return Fail("cannot deliver the listing");
  return kOk;
}

int TreeCompare(bench::BenchMachine& machine, const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) return Usage();
  Program p;
  const fs::path save = SetUpTree(machine, p, args[0], true);
  if (save.empty()) return Fail(machine.Error());
  if (!Place(args[1], save / "PROGF.001")) return Fail("cannot place the before listing");
  snapshot::TreesPass(p.st);
  if (p.sup.ErrorStop) return Fail("the comparison stopped");
  if (args.size() == 3) {
    std::error_code ec;
    if (fs::exists(save / "PROGF.003", ec)) {
      if (!Deliver(save / "PROGF.003", args[2])) return Fail("cannot deliver the result");
    } else {
      fs::remove(args[2], ec);  // nothing new: no result file
    }
  }
  return kOk;
}

// The eraser's settings of a removal and its put-back: the save directory
// on D:, the tree at host (which a put-back takes lines for) as C:\<name>.
void WatchTheTree(common::Config& cfg, const fs::path& host) {
  cfg.SaveDir = "D:";
  cfg.ProgramDir = "D:";
  cfg.Language = "english";
  cfg.WatchedTrees = {{"C:\\" + host.filename().string(), "PROGF"}};
}

int TreeRemove(bench::BenchMachine& machine, const std::vector<std::string>& args,
               bool manifest) {
  if (args.size() != 3) return Usage();
  const fs::path host = fs::absolute(args[0]).lexically_normal();
  if (!machine.MapTo('C', host.parent_path()) || !machine.MapTo('A', args[2])) return Fail(machine.Error());
  const fs::path save = machine.MapScratch('D');
  if (save.empty()) return Fail(machine.Error());
  if (!Place(args[1], save / "PROGF.006")) return Fail("cannot place the result");
  screen::MemoryBackend backend(25);
  screen::Screen scr(backend);
  common::Support sup(common::Program::kEraser, scr);
  WatchTheTree(sup.config, host);
  eraser::State st(sup);
  st.ChosenName = "Application";
  st.ChosenBase = 4;
  st.ResultExt = "006";
  st.ChosenLine = "4 Application";
  st.RemovalMode = true;
  sup.config.KeepManifest = manifest;
  dos::SetVerify(true);  // as the eraser runs
  eraser::BuildFileList(st);
  if (st.RemovalCancelled) return Fail("the removal stopped");
  eraser::EndJournal(st);
  return kOk;
}

int PutBack(bench::BenchMachine& machine, const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  const fs::path host = fs::absolute(args[0]).lexically_normal();
  if (!machine.MapTo('C', host.parent_path()) || !machine.MapTo('A', args[1])) return Fail(machine.Error());
  const fs::path save = machine.MapScratch('D');
  if (save.empty()) return Fail(machine.Error());
  screen::MemoryBackend backend(25);
  screen::Screen scr(backend);
  common::Support sup(common::Program::kEraser, scr);
  WatchTheTree(sup.config, host);
  sup.config.KeepManifest = true;
  sup.Unattended = true;
  eraser::State st(sup);
  dos::SetVerify(true);
  const std::vector<eraser::Found> found = eraser::FindManifests(sup.config);
  if (found.empty()) return Fail("no manifest on A:");
  if (eraser::PutBack(st, found.front()) != eraser::PutBackEnd::kDone) return Fail("the put-back stopped");
  const bool whole = st.Journal && st.Journal->entries.empty();
  st.Journal.reset();
  return whole ? kOk : Fail("files were left on A:");
}

// As the snapshot program's registry pass does it for one file after its
// copy: both copies read and parsed, compared with Wine's volatile keys left
// out, the changes written in regedit form when there are any.
int RegistryCompare(bench::BenchMachine& machine, const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) return Usage();
  const fs::path save = machine.MapScratch('D');
  if (save.empty()) return Fail(machine.Error());
  if (!Place(args[0], save / "SYSTEM.001") || !Place(args[1], save / "SYSTEM.002"))
    return Fail("cannot place the registry files");
  dos::MappedFile afterText, beforeText;
  common::MapWholeFile("D:\\SYSTEM.002", afterText);
  common::MapWholeFile("D:\\SYSTEM.001", beforeText);
  common::RegistryScan before, after;
  std::optional<common::RegistryFault> beforeFault;
  std::thread beside([&] { beforeFault = common::ScanRegistry(beforeText.Bytes(), before); });
  const std::optional<common::RegistryFault> afterFault =
      common::ScanRegistry(afterText.Bytes(), after);
  beside.join();
  if (beforeFault || afterFault) return Fail("a registry file does not parse");
  const common::RegistryChanges changes =
      common::CompareRegistry(before, after, common::KeysLeftOut(after.root, {}));
  std::error_code ec;
  if (changes.empty()) {
    if (args.size() == 3) fs::remove(args[2], ec);
    return kOk;
  }
  common::WriteReplacement(std::string("D:\\") + common::kRegistryScratchName, "D:\\SYSTEM.003",
                           common::RegeditText(changes));
  if (args.size() == 3 && !Deliver(save / "SYSTEM.003", args[2])) return Fail("cannot deliver the result");
  return kOk;
}

// The snapshot program's registry pass of an after run over one file: LIVE
// stands in the prefix as system.reg (a hard link: the pass only reads it),
// BEFORE in the save directory as the before run's copy.
int RegistryAfter(bench::BenchMachine& machine, const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) return Usage();
  const fs::path save = machine.MapScratch('D');
  if (save.empty()) return Fail(machine.Error());
  if (!Place(args[0], dos::Prefix() / "system.reg") || !Place(args[1], save / "SYSTEM.001"))
    return Fail("cannot place the registry files");
  Program p;
  p.sup.config.SaveDir = "D:";
  p.sup.config.ProgramDir = "D:";
  p.sup.config.AfterRun = true;
  p.sup.config.IniCount = 0;
  p.sup.config.DirCount = 0;
  p.sup.config.RegistryFiles = {{"system.reg", "SYSTEM"}};
  p.st.InstallationNumber = 2;
  p.st.ExtText = common::ExtensionText(p.st.InstallationNumber);
  snapshot::RegistryPass(p.st);
  if (p.sup.ErrorStop || p.st.TargetClash) return Fail("the registry pass stopped");
  std::error_code ec;
  if (!fs::exists(save / "SYSTEM.002", ec)) return Fail("the registry file was not copied");
  if (args.size() == 3) {
    if (fs::exists(save / "SYSTEM.003", ec)) {
      if (!Deliver(save / "SYSTEM.003", args[2])) return Fail("cannot deliver the result");
    } else {
      fs::remove(args[2], ec);  // nothing changed: no result file
    }
  }
  return kOk;
}

int Clear(bench::BenchMachine& machine, const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  if (!machine.MapTo('C', args[0])) return Fail(machine.Error());
  Program p;
  p.sup.config.AfterRun = false;
  p.sup.config.DirCount = 1;
  p.sup.config.WatchedDirs[0] = {"C:", "WIN"};
  snapshot::ClearArchiveAttributes(p.st);
  return kOk;
}

int Copy(bench::BenchMachine& machine, const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  const fs::path source = fs::absolute(args[0]);
  const fs::path destination = fs::absolute(args[1]);
  if (!machine.MapTo('C', source.parent_path()) || !machine.MapTo('A', destination.parent_path())) {
    return Fail(machine.Error());
  }
  screen::MemoryBackend backend(25);
  screen::Screen scr(backend);
  common::Support sup(common::Program::kEraser, scr);
  const std::int16_t result =
      common::CopyFile(sup, "C:\\" + source.filename().string(),
                       "A:\\" + destination.filename().string(), false, "english", false);
  if (result != common::kCopyOk) return Fail("the copy failed with code " + std::to_string(result));
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  bench::BenchMachine machine;
  if (!machine.Ready()) return Fail(machine.Error());
  try {
    if (command == "compare") return Compare(machine, args);
    if (command == "list") return List(machine, args);
    if (command == "clear") return Clear(machine, args);
    if (command == "copy") return Copy(machine, args);
    if (command == "tree-list") return TreeList(machine, args);
    if (command == "tree-compare") return TreeCompare(machine, args);
    if (command == "tree-remove") return TreeRemove(machine, args, false);
    if (command == "tree-remove-manifest") return TreeRemove(machine, args, true);
    if (command == "put-back") return PutBack(machine, args);
    if (command == "registry-compare") return RegistryCompare(machine, args);
    if (command == "registry-after") return RegistryAfter(machine, args);
  } catch (const dos::RunError& e) {
    return Fail("run-time failure " + std::to_string(e.Code()) + " at " + e.File() + ":" +
                std::to_string(e.Line()));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Usage();
}
