/*
 * Runs the prefix preparation once and turns its report into messages, a text or JSON result and
 * an exit status. Notes are told first, whatever the outcome; both failure paths return before a
 * result is built.
 */
#include "snapshot/setup.h"

#include <cstdio>
#include <string>

#include "cli/command_run.h"
#include "cli/json.h"
#include "cli/prefix_setup.h"
#include "common/text.h"
#include "platform/cp437.h"
#include "platform/dos.h"

namespace snapshot {
namespace {

void TellError(const std::string& line) {
  const std::string text = "sveltix: " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

int SetUpPrefix(common::Support& sup, const common::Options& options) {
  const common::PrefixSetup made = common::PreparePrefix();
  for (const std::string& note : made.notes) TellError(note);
  if (made.notWinePrefix) {
    // The message text is in code page 437 (\x8A is its e with grave accent), so the host path is
    // converted to match; a path with no such form shows as "?".
    const std::string prefix =
        common::Cut255(cp437::FromUtf8(dos::Prefix().string()).value_or("?"));
    common::TellBoth(
        sup,
        "--setup: " + prefix + " non \x8A un prefisso di Wine (manca dosdevices, o il drive C:).",
        "--setup: " + prefix + " is not a Wine prefix (no dosdevices, or no drive C:).");
    return made.status;
  }
  if (made.status != common::kExitDone) {
    TellError(made.failure);
    return made.status;
  }

  std::string result;
  if (options.json) {
    common::JsonWriter json;
    json.BeginObject()
        .Text("program_dir", made.programDir.string())
        .Text("config", made.config.string())
        .Bool("config_written", made.configWritten);
    if (made.driveA.empty())
      json.Null("drive_a");
    else
      json.Text("drive_a", made.driveA.string());
    result = json.EndObject().Document();
  } else {
    for (const std::string& line : made.done) result += line + "\n";
  }
  // By now the prefix is already prepared: a result that cannot be printed changes the exit status
  // but undoes nothing.
  return common::PrintResult(result) ? common::kExitDone : common::kExitUnreadable;
}

}  // namespace snapshot
