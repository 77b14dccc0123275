/*
 * Runs the interactive eraser from start-up to its one closing step. EraserMain owns the shared
 * Support and State, calls RunEraser, and turns its result or a thrown failure into the code that
 * ExitHandler receives. RunEraser prepares screen, configuration and messages in a fixed order,
 * then hands over to the put-back run or to RunPasses. Start-up steps that return nothing stop the
 * program through ErrorStop, which RunEraser tests after them. RunPasses reuses the same State for
 * each installation, so it resets what must not carry over to the next pass.
 */
#include "eraser/driver.h"

#include <new>

#include "cli/command_line.h"
#include "cli/config_screen.h"
#include "cli/prefix_setup.h"
#include "cli/version.h"
#include "common/failure.h"
#include "common/messages.h"
#include "common/save_lock.h"
#include "common/self_check.h"
#include "common/window.h"
#include "eraser/browser.h"
#include "eraser/menu.h"
#include "eraser/own_uninstaller.h"
#include "eraser/put_back.h"
#include "eraser/removal.h"
#include "platform/dos.h"
#include "platform/run_error.h"

namespace eraser {

namespace {

void MainFrame(screen::Screen& scr) {
  common::FINESTRA(scr, 2, 2, 79, scr.RowsMinusOne(), 1, screen::kYellow, screen::kBlue, screen::kYellow,
                   screen::kBlue, "");
}

void WriteLine(screen::Screen& scr, const Str255& text) {
  scr.WriteText(text);
  scr.EndLine();
}

}  // namespace

// The order matters, because ShowEraserHelp picks lines by index: the first 12 are the syntax help
// and the next 3 (an empty line and the two for /R) complete the screen's 15. A line added or
// removed among these needs kHelpLines and kScreenHelpLines changed with it.
std::vector<Str255> EraserHelpLines() {
  return {
      std::string("ERASER ") + common::kVersion,
      "",
      "Sintassi: ERASER [source dir]",
      "",
      "Il programma permette di visionare ed eventualmente cancellare",
      "i files aggiunti da applicazioni installate con Sveltix.",
      "In mancanza del parametro, esso verr\x85 letto dal file UNINSTAL.INI.",
      "",
      "",
      "Program allows checking and/or deleting files added by applications",
      "installed using Sveltix.",
      "If parameter is omitted, it will be read form UNINSTAL.INI file.",
      "",
      "ERASER /R: rimette al loro posto i file di una rimozione salvata su A:.",
      "ERASER /R: puts the files of a removal saved on A: back in their places.",
      "Script: ERASER --list|--show N|--dry-run N|--remove N --yes|--put-back N",
      "  [--json] [--config FILE] [--prefix DIR]. Uscita/exit: 0 fatto/done,",
      "  1 con avvisi/reported, 2 uso errato/wrong use, 3 dati illeggibili/records",
      "  unreadable, 4 Wine attivo/running, 5 A: non pronto o pieno/not ready, full",
      "Script: ERASER --report N [FILE] [--csv]: pagina HTML o righe CSV/HTML page, CSV rows",
      "Script: ERASER --uninstall N --yes [--timeout S] [-- ARGS] | --uninstall N",
      "  --dry-run: il disinstallatore dell'applicazione, poi la rimozione / the",
      "  application's own uninstaller, then the removal",
  };
}

void ShowEraserHelp(State& st) {
  // The twelve lines of the help stay in view with the exit handler's line
  // below them; the /R switch and the line that tells how to print the
  // command line's lines come after them where the window has room for
  // them, the latter alone where it has room for one line.
  screen::Screen& scr = st.sup.screen;
  const std::vector<Str255> lines = EraserHelpLines();
  for (std::size_t i = 0; i < kHelpLines; ++i) WriteLine(scr, lines[i]);
  const Str255 printed = "Script: ERASER --help | more  (uso da riga di comando/command-line use)";
  const int room = scr.WindowRows() - scr.CursorRow() - 1;  // the exit handler's line kept
  // The full form needs 15 - 12 + 1 = 4 free rows: the three further help lines and the line about
  // printing. With 1 to 3 rows only the latter is written, and with none the help ends after its
  // twelve lines.
  if (room >= static_cast<int>(kScreenHelpLines - kHelpLines) + 1) {
    for (std::size_t i = kHelpLines; i < kScreenHelpLines; ++i) WriteLine(scr, lines[i]);
    WriteLine(scr, printed);
  } else if (room >= 1) {
    WriteLine(scr, printed);
  }
  // Nothing has failed here: the flag makes RunEraser return 0 before it looks for a
  // configuration.
  st.sup.ErrorStop = true;
}

// The switch counts only when it stands alone; followed by a second parameter it falls under the
// parameter error of CheckEraserParameters.
bool HelpAsked(const std::vector<std::string>& args) {
  return args.size() == 1 && common::IsHelpSwitch(args[0]);
}

int PrintEraserHelp() { return common::PrintLines(EraserHelpLines()); }

void CheckEraserParameters(State& st, const std::vector<std::string>& args) {
  screen::Screen& scr = st.sup.screen;
  st.SaveDirFromCommandLine = false;
  if (args.size() >= 2) {
    WriteLine(scr, "ERRORE: parametri accettati: /?, /h, /H, (help), <Directory salvataggi>.");
    scr.EndLine();
    WriteLine(scr, "ERROR: allowed parameters: /?, /H, /h (aiuto), <savings directory>.");
    st.sup.ErrorStop = true;
    return;
  }
  if (args.empty()) return;
  const std::string& p = args[0];
  if (HelpAsked(args)) {
    ShowEraserHelp(st);
    return;
  }
  // This test and the help test come before the general one for a leading slash, which would
  // otherwise refuse both as unknown switches.
  if (p == "/R" || p == "/r") {
    st.PutBackRun = true;
    return;
  }
  if (!p.empty() && p[0] == '/') {
    WriteLine(scr, "ERRORE: parametri accettati: /?, /h, /H  (help), <Directory salvataggi>.");
    scr.EndLine();
    WriteLine(scr, "ERROR: allowed parameters: /?, /H, /h (aiuto)<savings directory>.");
    st.sup.ErrorStop = true;
    return;
  }
  st.sup.config.SaveDir = common::Cut255(p);
  // Keeps RunEraser from reading [SaveDir], so that the directory given here holds over the
  // configured one.
  st.SaveDirFromCommandLine = true;
}

void StartPrompt(State& st) {
  screen::Screen& scr = st.sup.screen;
  WriteLine(scr, st.sup.messages[common::Msg::kKeyOrEscape]);
  // 27 is the code of Escape; any other key lets the start-up go on.
  if (ReadAnswerKey(scr) == 27) st.sup.ErrorStop = true;
}

int ClosingQuestion(State& st) {
  screen::Screen& scr = st.sup.screen;
  const std::string& keys = st.sup.messages.FinalKeys;
  scr.SetWindow(1, 1, 80, scr.RowsMinusOne());
  scr.SetTextColour(screen::kYellow);
  scr.SetBackground(screen::kBlue);
  // Relies on ScreenRows, which RunEraser sets before the first pass: with 25 rows the question
  // stands on row 23.
  scr.MoveCursor(4, st.ScreenRows - 2);
  WriteLine(scr, st.sup.messages[common::Msg::kFinalChoices]);
  for (;;) {
    const char key = static_cast<char>(ReadAnswerKey(scr));
    // A zero carries no letter, so it is dropped before the comparisons and the loop waits for the
    // next key.
    if (key == 0) continue;
    // The letters come from the loaded messages, by position: the first means another
    // installation, the second quit, the third forget the records. Should two be alike, the order
    // of these tests decides, with quit first.
    if (common::KeyIs(key, keys[1])) return 2;
    if (common::KeyIs(key, keys[2])) return 3;
    if (common::KeyIs(key, keys[0])) return 1;
  }
}

int RunPasses(State& st) {
  common::Support& sup = st.sup;
  screen::Screen& scr = sup.screen;
  for (;;) {
    MainFrame(scr);
    st.TotalBytes = 0;
    if (LoadInstallations(st) != MenuEnd::kGoOn) return 0;
    if (ChooseInstallation(st) != MenuEnd::kGoOn) return 0;
    scr.SetTextColour(screen::kYellow);
    scr.SetBackground(screen::kBlue);
    if (FindInstallation(st) != MenuEnd::kGoOn) return 0;

    // Cleared before the browser opens, so that a removal chosen in the previous pass cannot start
    // for this installation.
    st.RemovalMode = false;
    BuildFileList(st);
    FindOwnUninstaller(st);
    common::ListAdd(st.List, "", true);
    st.FirstShownLine = 1;
    st.Nav.LastChar = 0;
    // Each turn fits and redraws the list before asking; the loop goes on until the prompt leaves
    // a non-zero LastChar.
    do {
      FitListToScreen(st);
      scr.ClearWindow();
      scr.SetTextColour(screen::kYellow);
      common::ListShow(st.List, scr, st.FirstShownLine,
                       static_cast<std::int16_t>(st.ListAreaHeight - 9), ListShownChars(st));
      BrowsePrompt(st);
      // A cancel overrides a removal already chosen, since the step after the loop runs only with
      // RemovalMode still set.
      if (st.RemovalCancelled) st.RemovalMode = false;
    } while (st.Nav.LastChar == 0);

    // The lock is held for the moves and the records; Escape at its notice
    // leaves everything as it was.
    if (st.RemovalMode && (!st.OwnUninstallerChosen || RunOwnUninstaller(st))) RemoveChosen(st);

    const int answer = ClosingQuestion(st);
    // Forgetting the records does not end the program: as with answer 1, the list is freed and a
    // new pass loads the installations again.
    if (answer == 3) ForgetRecords(st);
    common::ListFree(st.List);
    if (answer == 2) {
      scr.SetTextColour(screen::kLightGrey);
      scr.SetBackground(screen::kBlack);
      scr.ClearWindow();
      scr.CursorNormal();
      return common::kExitBreak;
    }
  }
}

int RunEraser(State& st, const std::vector<std::string>& args) {
  common::Support& sup = st.sup;
  screen::Screen& scr = sup.screen;
  scr.CursorHidden();
  scr.SetTextColour(screen::kLightGrey);
  scr.SetBackground(screen::kBlack);
  dos::SetVerify(true);
  scr.ClearWindow();
  MainFrame(scr);
  common::FindProgramDirectory(sup);
  // Comes before the parameters are looked at, so a failed check ends the run even when only the
  // help was asked for.
  if (!common::SelfCheckPasses(sup)) {
    common::ShowSelfCheckWarning(sup);
    sup.ErrorStop = true;
    return 0;
  }
  CheckEraserParameters(st, args);
  if (sup.ErrorStop) return 0;
  ShowBanner(st);
  st.ScreenRows = static_cast<std::int16_t>(scr.RowsMinusOne() + 1);
  // With 25 screen rows and a banner of 5, the list area is 25 - 5 - 1 = 19 rows, of which
  // RunPasses gives 19 - 9 = 10 to ListShow.
  st.ListAreaHeight = static_cast<std::int16_t>(st.ScreenRows - st.BannerHeight - 1);
  common::OfferPrefixSetup(sup);
  if (!common::RequireConfigFile(sup)) return 0;
  common::LoadMessages(sup);
  if (sup.ErrorStop) return 0;
  if (!st.SaveDirFromCommandLine) common::ReadSection(sup, "[SaveDir]");
  WriteLine(scr, sup.messages[common::Msg::kSaveDirLabel]);
  scr.SetTextColour(screen::kLightRed);
  WriteLine(scr, sup.config.SaveDir);
  scr.SetTextColour(screen::kLightGrey);
  scr.EndLine();
  StartPrompt(st);
  if (sup.ErrorStop) {
    // Undoes the CursorHidden of the start, as the quit answer in RunPasses does.
    scr.CursorNormal();
    return 0;
  }
  // Placed after the prompt, so that Escape there ends the run before any scratch file is cleared.
  common::ClearLeftScratchFiles(sup);
  if (st.PutBackRun) return ReadWatchedPlaces(sup) ? RunPutBack(st) : 0;
  return RunPasses(st);
}

void EraserMain(screen::Screen& scr, const std::vector<std::string>& args) {
  // Both objects live outside the try block, because ExitHandler still needs sup after RunEraser
  // has thrown.
  common::Support sup(common::Program::kEraser, scr);
  State st(sup);
  int exitCode = 0;
  common::FailureAddress address;
  try {
    exitCode = RunEraser(st, args);
  } catch (const dos::RunError& e) {
    exitCode = e.Code();
    address = common::AddressOf(e);
  } catch (const std::bad_alloc&) {
    // Exhausted memory brings no address with it, so address keeps its default value.
    exitCode = common::kFailureNoMemory;
  }
  try {
    common::ExitHandler(sup, exitCode, address);
  } catch (const dos::RunError&) {
    // A failure inside the exit handler ends the process without a second
    // report.
  } catch (const std::bad_alloc&) {
  }
  scr.Present();
}

}  // namespace eraser
