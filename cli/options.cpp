/*
 * Turns the parameters into an Options value, or into a refusal worded in two languages. A table
 * says which program takes each option, what value it needs and whether it is a command.
 * ParseOptions goes through the parameters once, checking each value as it comes, and only then
 * settles --dry-run and tests which options go together, because they may stand in any order. The
 * checks at the end rely on the command as --dry-run has left it, so their order matters.
 */
#include "cli/options.h"

#include <optional>

#include "cli/command_line.h"
#include "platform/cp437.h"

namespace common {
namespace {

// The kind of value an option needs; it decides both how ParseOptions fetches the value and how it
// checks it.
enum class Takes { kNothing, kName, kBase, kOptionalBase, kPutBack, kPath, kSeconds };

// One row for an option. At most one row with a command may appear on a command line; modifiers
// may be repeated, the last value counting.
struct OptionRule {
  const char* name;
  Takes takes;
  bool snapshot;  // accepted by sveltix
  bool eraser;    // accepted by Purgr17
  Command command;  // kNone for a modifier
};

// --dry-run is listed as a modifier because its meaning depends on the other options; ParseOptions
// may turn it into a command after its loop.
constexpr OptionRule kRules[] = {
    {"--before", Takes::kName, true, false, Command::kBefore},
    {"--after", Takes::kNothing, true, false, Command::kAfter},
    {"--install", Takes::kName, true, false, Command::kInstall},
    {"--timeout", Takes::kSeconds, true, true, Command::kNone},
    {"--setup", Takes::kNothing, true, false, Command::kSetup},
    {"--list", Takes::kNothing, false, true, Command::kList},
    {"--show", Takes::kBase, false, true, Command::kShow},
    {"--remove", Takes::kBase, false, true, Command::kRemove},
    {"--uninstall", Takes::kBase, false, true, Command::kUninstall},
    {"--put-back", Takes::kPutBack, false, true, Command::kPutBack},
    {"--report", Takes::kBase, false, true, Command::kReport},
    {"--csv", Takes::kNothing, false, true, Command::kNone},
    {"--dry-run", Takes::kOptionalBase, false, true, Command::kNone},  // see below
    {"--yes", Takes::kNothing, false, true, Command::kNone},
    {"--take-shared", Takes::kNothing, false, true, Command::kNone},
    {"--version", Takes::kNothing, true, true, Command::kVersion},
    {"--json", Takes::kNothing, true, true, Command::kNone},
    {"--config", Takes::kPath, true, true, Command::kNone},
    {"--prefix", Takes::kPath, true, true, Command::kNone},
};

// Only the full name matches: "--rep" is not taken for "--report".
const OptionRule* RuleOf(const std::string& name) {
  for (const OptionRule& rule : kRules)
    if (name == rule.name) return &rule;
  return nullptr;
}

// Gives false in every case, so that a caller can refuse with a single return statement.
bool Fail(OptionError& error, std::string italian, std::string english) {
  error = {std::move(italian), std::move(english)};
  return false;
}

// The highest base number as a report gives it.
std::string HighestBase() {
  return std::to_string(kHighestBase);
}

// The limit of four characters keeps value at 9999 or less, so it cannot overflow. Leading zeros
// count towards it: "0004" gives 4, "00004" is refused.
std::optional<int> BaseOf(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kHighestBase) return std::nullopt;
  return value;
}

// Empty text does not count as digits, which spares std::stoi an argument it would throw on.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A name given on the command line, as the records keep it: CP437, one line.
bool TakeName(const std::string& option, const std::string& value, std::string& out,
              OptionError& error) {
  // The checks below work on the converted text, so the length counts CP437 bytes: 200 accented
  // letters pass, though they take 400 bytes in UTF-8. out is left alone when the name is refused.
  const std::optional<std::string> cp = cp437::FromUtf8(value);
  if (!cp)
    return Fail(error, option + ": il nome ha caratteri che la code page 437 non ha.",
                option + ": the name holds characters that code page 437 lacks.");
  // A name of blanks alone is treated as empty too.
  if (cp->find_first_not_of(' ') == std::string::npos)
    return Fail(error, option + ": il nome \x8A vuoto.", option + ": the name is empty.");
  if (cp->size() > kStr255)
    return Fail(error, option + ": il nome ha pi\x97 di 255 caratteri.",
                option + ": the name is longer than 255 characters.");
  for (char c : *cp) {
    // Without the cast, accented letters could be negative as plain char and be refused as control
    // characters.
    if (static_cast<unsigned char>(c) < ' ')
      return Fail(error, option + ": il nome ha un carattere di controllo.",
                  option + ": the name holds a control character.");
  }
  out = *cp;
  return true;
}

}  // namespace

// Searching backwards from position 0 can match only at the start, so this tests for a prefix.
bool IsCommandLineRun(const std::vector<std::string>& args) {
  return !args.empty() && args.front().rfind("--", 0) == 0 && !IsHelpSwitch(args.front());
}

bool ParseOptions(Program program, const std::vector<std::string>& args, Options& out,
                  OptionError& error) {
  out = Options{};
  const bool snapshot = program == Program::kSnapshot;
  bool dryRun = false;
  int dryRunBase = 0;
  bool help = false;
  Command command = Command::kNone;
  std::string commandName;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The setup program's command takes the rest of the command line.
    if (command == Command::kInstall && (arg == "--" || arg.rfind("--", 0) != 0)) {
      // A leading "--" is dropped, while a plain first word is kept as the program: "--install X
      // -- setup.exe /S" and "--install X setup.exe /S" both give setup.exe and /S. Options for
      // this program must therefore come before it.
      out.program.assign(args.begin() + static_cast<std::ptrdiff_t>(i + (arg == "--" ? 1 : 0)),
                         args.end());
      break;
    }
    // After --uninstall N, "--" starts the own uninstaller's further words.
    if (command == Command::kUninstall && arg == "--") {
      out.program.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
      break;
    }
    // Reading goes on after a help switch, so a wrong option elsewhere is still refused before
    // help is given.
    if (IsHelpSwitch(arg)) {
      help = true;
      continue;
    }
    // The file must follow --report; a plain word before it, or a second one after it, falls
    // through to the refusal below.
    if (arg.rfind("--", 0) != 0 && command == Command::kReport && out.reportFile.empty()) {
      out.reportFile = arg;  // the file that --report N writes
      continue;
    }
    if (arg.rfind("--", 0) != 0)
      return Fail(error, "Parametro non atteso: " + arg, "Unexpected parameter: " + arg);
    // Only the first "=" divides name from value, so "--before=a=b" names "a=b". Without one,
    // substr takes the whole parameter.
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const OptionRule* rule = RuleOf(name);
    // An option of the other program gets the same refusal as a misspelt one.
    if (rule == nullptr || !(snapshot ? rule->snapshot : rule->eraser))
      return Fail(error, "Opzione sconosciuta: " + name, "Unknown option: " + name);
    std::string value;
    bool valueGiven = true;
    // A missing value is no error here: "--dry-run 4" takes the 4, while "--dry-run --json" leaves
    // valueGiven false.
    if (rule->takes == Takes::kOptionalBase) {
      if (eq != std::string::npos)
        value = arg.substr(eq + 1);
      else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
        value = args[++i];
      else
        valueGiven = false;
    } else if (rule->takes == Takes::kNothing) {
      if (eq != std::string::npos)
        return Fail(error, name + " non prende un valore.", name + " takes no value.");
    } else if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
      value = args[++i];
    } else {
      return Fail(error, name + ": manca il valore.", name + ": its value is missing.");
    }
    // The same command given twice is refused as well, so the base or name of the first is never
    // overwritten by a second.
    if (rule->command != Command::kNone) {
      if (command != Command::kNone)
        return Fail(error, commandName + " e " + name + " non vanno insieme.",
                    commandName + " and " + name + " do not go together.");
      command = rule->command;
      commandName = name;
    }
    switch (rule->takes) {
      case Takes::kNothing:
        break;
      case Takes::kName:
        if (!TakeName(name, value, out.name, error)) return false;
        break;
      case Takes::kOptionalBase:
        // valueGiven is tested rather than an empty value, so "--dry-run=" goes on to BaseOf and
        // is refused.
        if (!valueGiven) break;
        [[fallthrough]];
      case Takes::kBase: {
        const std::optional<int> base = BaseOf(value);
        // Kept apart from out.base, so that it can be compared with the number of --remove
        // whichever of the two comes first.
        if (base && name == "--dry-run") dryRunBase = *base;
        if (!base)
          return Fail(error,
                      name + ": \"" + value + "\" non \x8A un numero di installazione (1-" +
                          HighestBase() + ").",
                      name + ": \"" + value + "\" is not an installation number (1-" +
                          HighestBase() + ").");
        if (name != "--dry-run") out.base = *base;
        break;
      }
      case Takes::kPutBack:
        // Digits alone are always read as a base number, so an installation named "1200" cannot be
        // given this way; "4x" is a name. The digits are kept as typed.
        if (AllDigits(value)) {
          if (!BaseOf(value))
            return Fail(error,
                        name + ": \"" + value + "\" non \x8A un numero di installazione (1-" +
                            HighestBase() + ").",
                        name + ": \"" + value + "\" is not an installation number (1-" +
                            HighestBase() + ").");
          out.putBack = value;
        } else if (!TakeName(name, value, out.putBack, error)) {
          return false;
        }
        break;
      case Takes::kSeconds: {
        // The tests run left to right: std::stoi sees one to six digits only, so it cannot throw.
        // "000090" gives 90.
        if (!AllDigits(value) || value.size() > 6 || std::stoi(value) == 0)
          return Fail(error, name + ": \"" + value + "\" non \x8A un numero di secondi (1-999999).",
                      name + ": \"" + value + "\" is not a number of seconds (1-999999).");
        out.timeoutSeconds = std::stoi(value);
        break;
      }
      case Takes::kPath:
        if (value.empty())
          return Fail(error, name + ": il percorso \x8A vuoto.", name + ": the path is empty.");
        (name == "--config" ? out.config : out.prefix) = value;
        break;
    }
    // Modifiers take effect by name here; a new one in the table that has no line here would be
    // accepted and do nothing.
    if (name == "--dry-run") dryRun = true;
    if (name == "--yes") out.yes = true;
    if (name == "--take-shared") out.takeShared = true;
    if (name == "--json") out.json = true;
    if (name == "--csv") out.csv = true;
  }
  // Help comes before the checks on combinations, so "--remove 4 --help" is answered although
  // --yes is missing.
  if (help) {
    out.command = Command::kHelp;
    return true;
  }
  // --dry-run N is a command of its own, and --dry-run beside --remove N
  // the dry form of the removal.
  if (dryRun) {
    // "--dry-run 4" alone becomes kDryRun on 4, and so does "--remove 4 --dry-run", with or
    // without the same number repeated. "--remove 4 --dry-run 5" is refused, since the numbers
    // differ.
    if (command == Command::kNone && dryRunBase != 0) {
      out.base = dryRunBase;
      command = Command::kDryRun;
    } else if (command == Command::kRemove && (dryRunBase == 0 || dryRunBase == out.base)) {
      command = Command::kDryRun;
    } else if (command == Command::kUninstall && dryRunBase == 0) {
      // The command stays kUninstall and only the flag marks the dry form, which the later test
      // for --yes looks at.
      out.dryRun = true;
    } else {
      return Fail(error, "--dry-run va con --remove N o --uninstall N, o da solo con N.",
                  "--dry-run goes with --remove N or --uninstall N, or alone with N.");
    }
  }
  // Has to follow the --dry-run step, as "--dry-run 4" has no command until then.
  if (command == Command::kNone)
    return Fail(error,
                snapshot ? "Manca il comando: --before NOME o --after."
                         : "Manca il comando: --list, --show N, --dry-run N, --remove N, --uninstall N, --put-back X.",
                snapshot ? "No command: --before NAME or --after."
                         : "No command: --list, --show N, --dry-run N, --remove N, --uninstall N, --put-back X.");
  if (out.csv && command != Command::kReport)
    return Fail(error, "--csv va solo con --report.", "--csv goes with --report only.");
  if (out.json && command == Command::kReport)
    return Fail(error, "--report scrive una pagina HTML (o righe con --csv), non JSON.",
                "--report writes an HTML page (or rows with --csv), not JSON.");
  // kDryRun is allowed because "--remove 4 --yes --dry-run" has become one by now; the dry form
  // wins over --yes.
  if (out.yes && command != Command::kRemove && command != Command::kDryRun &&
      command != Command::kUninstall)
    return Fail(error, "--yes va solo con --remove (o con --uninstall).",
                "--yes goes with --remove only (or with --uninstall).");
  if (out.takeShared && command != Command::kRemove && command != Command::kDryRun)
    return Fail(error, "--take-shared va solo con --remove o --dry-run.",
                "--take-shared goes with --remove or --dry-run only.");
  // A removal with --dry-run no longer carries kRemove, so only a real one is asked for --yes.
  if (command == Command::kRemove && !out.yes)
    return Fail(error,
                "--remove sposta i file su A: e cancella le registrazioni: aggiungere --yes per "
                "farlo, o --dry-run per vedere che cosa prenderebbe.",
                "--remove moves the files to A: and deletes the records: add --yes to do it, or "
                "--dry-run to see what it would take.");
  if (command == Command::kUninstall && !out.yes && !out.dryRun)
    return Fail(error,
                "--uninstall avvia il programma di disinstallazione dell'applicazione, poi sposta "
                "su A: quello che ha lasciato: aggiungere --yes per farlo, o --dry-run per vedere "
                "quale avvierebbe.",
                "--uninstall runs the application's own uninstaller, then moves what it left to "
                "A:: add --yes to do it, or --dry-run to see which one it would run.");
  // Also catches a "--" with nothing after it.
  if (command == Command::kInstall && out.program.empty())
    return Fail(error, "--install: manca il programma di installazione.",
                "--install: the setup program is missing.");
  // Zero can only mean that the option was not given, since a value of 0 is refused above.
  if (out.timeoutSeconds != 0 && command != Command::kInstall && command != Command::kUninstall)
    return Fail(error, "--timeout va con --install o --uninstall.",
                "--timeout goes with --install or --uninstall.");
  // Set last, so that after a refusal out.command is still kNone, though other fields may already
  // be filled.
  out.command = command;
  return true;
}

}  // namespace common
