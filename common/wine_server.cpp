/*
 * Holds a program back while a wineserver runs on the prefix, asking again after each key until
 * the server is gone or the user gives up.
 */
#include "common/wine_server.h"

#include "platform/dos.h"
#include "platform/wine.h"

namespace common {
namespace {

constexpr std::uint8_t kEscape = 27;

void WriteLine(Support& sup, const char* text) {
  sup.screen.WriteText(text);
  sup.screen.EndLine();
}

}  // namespace

bool WaitForWineServer(Support& sup) {
  while (dos::WineServerRunning(dos::Prefix())) {
    sup.screen.SetTextColour(screen::kRed);
    // Must return before ReadKey: with nobody at the keyboard the loop would wait for a key that
    // never comes.
    if (sup.Unattended) {
      WriteLine(sup, "Wine \x8A ancora in funzione su questo prefisso: chiudere i suoi programmi");
      WriteLine(sup, "o attendere \"wineserver -w\".");
      WriteLine(sup, "(Wine is still running on this prefix: close its programs or wait for");
      WriteLine(sup, "\"wineserver -w\".)");
      return false;
    }
    WriteLine(sup, "Wine \x8A ancora in funzione su questo prefisso: chiudere i suoi programmi");
    WriteLine(sup, "o attendere \"wineserver -w\", poi premere un tasto (Esc: fine).");
    WriteLine(sup, "(Wine is still running on this prefix: close its programs or wait for");
    WriteLine(sup, "\"wineserver -w\", then press a key (Esc: stop).)");
    sup.screen.SetTextColour(screen::kWhite);
    const std::uint8_t key = sup.screen.ReadKey();
    // A code of 0 announces a second one, read here so that it doesn't answer the next round; key
    // stays 0, so the loop looks again.
    if (key == 0) sup.screen.ReadKey();
    if (key == kEscape) return false;
  }
  return true;
}

}  // namespace common
