/*
 * Turns a list of fixes into a submenu tree, keeping the order it is given. The settings record
 * decides which offers are enabled while the tree is built; the callbacks carry an offer out
 * later, when the user picks it.
 */
#include "tray/recent.hpp"

#include <ctime>
#include <utility>

namespace halvex::tray {

std::string LocalTimeOfDay(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
#ifdef _WIN32
  // The two platforms take these arguments in opposite order. Both fill the caller's tm, so no
  // static buffer is shared between threads.
  localtime_s(&tm, &tt);
#else
  localtime_r(&tt, &tm);
#endif
  char buf[8];
  std::strftime(buf, sizeof buf, "%H:%M", &tm);
  return buf;
}

std::string FixLine(const Fix& f, const std::function<std::string(std::chrono::system_clock::time_point)>& timeText) {
  std::string line = f.typed + " \u2192 " + f.fixed + "  (";
  // Without a program the comma goes too: "teh → the  (14:03)".
  if (!f.program.empty()) line += f.program + ", ";
  return line + timeText(f.when) + ")";
}

Entry RecentMenu(const std::vector<Fix>& fixes, const config::Config& c, const RecentActions& act,
                 const std::function<std::string(std::chrono::system_clock::time_point)>& timeText) {
  Entry menu{Entry::Kind::Submenu, std::string(kRecentTitle), std::string(kRecentTip), false, true, {}, {}};
  if (fixes.empty()) {
    menu.items.push_back(Entry{Entry::Kind::Plain, std::string(kRecentNone), {}, false, false, {}, {}});
    return menu;
  }
  for (const Fix& f : fixes) {
    Entry one{Entry::Kind::Submenu, FixLine(f, timeText), {}, false, true, {}, {}};
    const bool kept = c.IsNeverCorrect(f.typed);
    // The closure owns copies of act and the word, since the references passed in may be gone by
    // the time of the click.
    one.items.push_back(Entry{Entry::Kind::Plain, "Never correct " + f.typed,
                              "Add the word to your exceptions: it is left as you type it", false, !kept,
                              kept ? std::function<void()>() : [act, w = f.typed] { if (act.neverCorrect) act.neverCorrect(w); },
                              {}});
    // A fix with no program has nothing to exclude, so its offer is disabled as well.
    const bool excluded = f.program.empty() || c.Ignored(f.program);
    one.items.push_back(Entry{Entry::Kind::Plain, "Don't fix in " + (f.program.empty() ? std::string("this program") : f.program),
                              "Exclude the program: nothing typed in it is inspected or changed", false, !excluded,
                              excluded ? std::function<void()>() : [act, p = f.program] { if (act.dontFixIn) act.dontFixIn(p); },
                              {}});
    menu.items.push_back(std::move(one));
  }
  return menu;
}

}  // namespace halvex::tray
