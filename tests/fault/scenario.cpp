#include "tests/fault/scenario.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fault {

std::string Damage::Text() const {
  std::ostringstream out;
  for (const auto& s : lost) out << "  lost: " << s << "\n";
  for (const auto& s : partial) out << "  partial on A: " << s << "\n";
  for (const auto& s : broken) out << "  broken: " << s << "\n";
  return out.str();
}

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
  for (const auto& f : RemovalFiles()) {
    const auto atSource = m.Read(m.C(f.source));
    const auto onA = m.Read(m.A(f.name));
    if (atSource != f.bytes && onA != f.bytes) d.lost.push_back(f.source);
    if (onA && *onA != f.bytes) d.partial.push_back(f.name + " (" + std::to_string(onA->size()) + " bytes)");
  }
  const auto index = m.Read(m.C("SAVE/NOMEINST.DAT"));
  if (index != indexOld && index != indexNew)
    d.broken.push_back("NOMEINST.DAT: " + index.value_or("<missing>"));
  if (m.Read(m.C("PROG/UNINSTAL.INI")) != configBefore) d.broken.push_back("UNINSTAL.INI changed");
}

// The scratch files standing in the save directory and on A:.
std::vector<std::string> ScratchLeft(const Machine& m) {
  std::vector<std::string> left;
  for (const auto& [dir, shown] : {std::pair{m.C("SAVE"), "C:\\SAVE\\"}, std::pair{m.A(), "A:\\"}}) {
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
  const RunResult before = RunSession(m, "sveltix",
                                      {{Msg(31), "x"},
                                       {Msg(10), "Gamma\r"},
                                       {Msg(46), " "},
                                       {Msg(32), "\x1b"},
                                       {Msg(33), " "}});
  const std::string pending = "Gamma\r\n" + std::to_string(std::stoi(ext)) + "\r\n";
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
  if (m.Read(m.C("SAVE/TEMP.DAT"))) d.broken.push_back("TEMP.DAT made in the save directory");
  return d;
}

const char kPendingIndexOld[] = "1 Alpha\r\n4 Beta\r\n7 Delta\r\n";
const char kPendingIndexNew[] = "1 Alpha\r\n7 Delta\r\n";

std::unique_ptr<Machine> PendingRemovalMachine() {
  auto m = RemovalMachine();
  m->Write("SAVE/NOMEINST.DAT", kPendingIndexOld);
  if (!BeforeRunOfGamma(*m, "010")) return nullptr;
  m->Write("APP/GAMMA.EXE", Payload(700, 11));  // the installer
  return m;
}

Damage CheckPendingRemoval(const Machine& m, const std::string& configBefore) {
  Damage d;
  CheckMoves(m, configBefore, kPendingIndexOld, kPendingIndexNew, d);
  const auto index = m.Read(m.C("SAVE/NOMEINST.DAT"));
  if (m.Read(m.C("SAVE/TEMP.DAT")) != "Gamma\r\n10\r\n") {
    d.lost.push_back("the pending name Gamma: TEMP.DAT " +
                     m.Read(m.C("SAVE/TEMP.DAT")).value_or("<missing>"));
    return d;
  }
  const auto scratch = ScratchLeft(m);
  if (!scratch.empty()) d.notes.push_back("a kill left a scratch file (" + scratch.front() + ")");

  // The eraser's next start, on a copy of the disk.
  auto copy = m.Clone();
  const RunResult eraser =
      RunSession(*copy, "Purgr17", {{Msg(34), " "}, {Msg(48), "\x1b"}, {Msg(49), " "}});
  if (eraser.stepsDone != 3) d.broken.push_back("the eraser did not start again:\n" + eraser.screen);
  for (const auto& f : ScratchLeft(*copy)) d.broken.push_back(f + " after the eraser's start");

  // The after run's start clears what is left before its prompt; then it
  // records Gamma and starts Purgr17, which is stopped at its prompt.
  std::vector<std::string> atPrompt;
  SessionOptions o;
  o.beforeSend = [&](std::size_t step, e2e::Pty&) {
    if (step == 0) atPrompt = ScratchLeft(m);
  };
  const RunResult after =
      RunSession(m, "sveltix", {{Msg(32), "y"}, {Msg(34), "\x1b"}, {Msg(49), " "}}, o);
  if (after.stepsDone != 3) d.lost.push_back("the after run of Gamma did not finish:\n" + after.screen);
  for (const auto& f : atPrompt) d.broken.push_back(f + " after the snapshot program's start");
  const std::string recorded = index.value_or("") + "10 Gamma\r\n";
  if (m.Read(m.C("SAVE/NOMEINST.DAT")) != recorded)
    d.lost.push_back("Gamma not recorded as 10: " +
                     m.Read(m.C("SAVE/NOMEINST.DAT")).value_or("<missing>"));
  return d;
}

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
  m->Write("SAVE/PROGF.006",
           Crlf({"N D 0" + t + "4 Beta", "N F 40000" + t + "13 Beta\\beta.exe",
                 "N D 0" + t + "8 Beta\\lib", "N F 100" + t + "17 Beta\\lib\\core.dll",
                 "N D 0" + t + "12 Beta\\lib\\res", "N F 0" + t + "22 Beta\\lib\\res\\empty.dat"}));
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

std::unique_ptr<Machine> AfterRunMachine() {
  auto m = std::make_unique<Machine>(false);
  m->Write("SAVE/NOMEINST.DAT", kAfterIndexOld);
  m->Write("APP/TOOL.EXE", Payload(3000, 7));
  m->Write("WINDOWS/WIN.INI", Crlf({"[windows]", "load=", "run="}));
  m->Write("WINDOWS/NOTEPAD.EXE", Payload(2000, 8));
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
  if (!temp && index != kAfterIndexNew) d.lost.push_back("the name Gamma (TEMP.DAT gone, index without it)");
  const std::string configOld = *before.Read(before.C("PROG/UNINSTAL.INI"));
  std::string configNew = configOld;
  const auto at = configNew.find("\r\nchiesto\r\n");
  if (at != std::string::npos) configNew.replace(at + 2, 7, "nonchiesto");
  const auto config = m.Read(m.C("PROG/UNINSTAL.INI"));
  if (config != configOld && config != configNew)
    d.broken.push_back("UNINSTAL.INI: " + config.value_or("<missing>"));
  for (const char* dir : {"APP", "WINDOWS"}) {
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
  const auto own = [](const std::string& name) {
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    return ext == "004" || ext == "005" || name == "TEMP.DAT";
  };
  // A killed program's lock file holds no lock; the next start of either
  // program takes it over and deletes it.
  const auto lockOfTheKilled = [](const std::string& name) { return name == "SVELTIX.LCK"; };
  for (const auto& [name, bytes] : files) {
    if (whole.Read(whole.C("SAVE/" + name)) || name.rfind("~", 0) == 0) continue;
    if (!rerun && (own(name) || lockOfTheKilled(name))) continue;
    wrong.push_back(name + " left" + (rerun ? " after the next after run" : ""));
  }
  return wrong;
}

}  // namespace fault
