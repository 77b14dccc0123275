/*
 * Prints a refusal's lines in red and leaves red as the text colour on return.
 */
#include "common/config_notice.h"

#include "platform/screen.h"

namespace common {

void ShowConfigFault(Support& sup, const ConfigFault& fault) {
  sup.screen.SetTextColour(screen::kRed);
  for (const std::string& line : NoticeLines(fault)) {
    sup.screen.WriteText(line);
    sup.screen.EndLine();
  }
}

}  // namespace common
