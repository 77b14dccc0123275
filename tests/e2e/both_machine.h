// The eraser's end-to-end machine (eraser_machine.h) with both programs in
// C:\PROG: sveltix beside Purgr17, the test language's help file, WIN.INI in
// C:\WINDOWS, and the installation "1 Tools" recorded (it added C:\APP\A.EXE
// and C:\APP\B.DLL). Watched: C:\APP (stem APP) and WIN.INI.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tests/e2e/eraser_machine.h"

namespace eraser_e2e {

// Every file below a folder, by relative path, with its bytes (the save
// directory, UNINSTAL.INI, the user's files, the diskette: the whole machine).
inline std::map<std::string, std::string> Disk(const fs::path& top) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    if (e.is_symlink() || !e.is_regular_file()) continue;
    files[fs::relative(e.path(), top).string()] = Machine::Read(e.path());
  }
  return files;
}

inline std::unique_ptr<Machine> MakeMachine() {
  auto m = std::make_unique<Machine>();
  m->Install(e2e::SveltixPath(), "sveltix");
  Machine::Write(m->C("PROG/test.hel"), Crlf({"HELP LINE 1", "caff\x82 HELP LINE 2"}));
  Machine::Write(m->C("WINDOWS/WIN.INI"), Crlf({"[windows]", "run="}));
  Machine::Write(m->C("APP/A.EXE"), std::string(3000, 'a'));
  Machine::Write(m->C("APP/B.DLL"), std::string(200, 'b'));
  Machine::Write(m->C("SAVE/APP.003"), Crlf({"A.EXE", "B.DLL"}));
  Machine::Write(m->C("SAVE/NOMEINST.DAT"), Crlf({"1 Tools"}));
  return m;
}

}  // namespace eraser_e2e
