// The settings window on Windows: a top-level window of standard controls
// built from code, laid out in 96-DPI units and scaled to the monitor's DPI
// (again on WM_DPICHANGED). Keyboard use goes through IsDialogMessage: Tab
// and Shift+Tab walk the controls in creation order, Alt with an underlined
// letter jumps to the control after that label (accessKey), Enter in a field adds what
// it holds, Delete in a list removes the selected entry, Esc closes.
//
// The three lists are owner-drawn so that each line gets its own reading
// order: Persian entries right to left and right-aligned, the rest left to
// right. The input fields switch the same way as their text changes.
#include "tray/settings_window.hpp"

#ifndef UNICODE
#define UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/win32.hpp"
#include "text/text.hpp"
#include "tray/recent.hpp"
#include "tray/settings_model.hpp"

namespace halvex::tray {

namespace {

// ShowSettings registers this class name on first use; a later opening finds it still registered
// and goes on, so the class is not removed when the window closes.
constexpr wchar_t kClass[] = L"HalvexAutoCorrectSettings";
constexpr wchar_t kTitle[] = L"Halvex AutoCorrect settings";

// The on/off settings: the rows of config::kSettings that have a title.
constexpr std::size_t kToggleCount = config::kToggles.size();

// The modes in the order the list shows them, with their names.
struct ModeName {
  const char* name;
  const wchar_t* label;
};
// The place in this array is also the index in the combo box: build adds the labels in this order,
// show selects by it and command turns the chosen index back into a name. The box is created
// without sorting, so the two cannot drift apart.
constexpr ModeName kModes[] = {
    {"fluent", L"Fluent - fix everything"},
    {"direct", L"Direct - phone style"},
    {"balanced", L"Balanced (default)"},
    {"careful", L"Careful"},
};

// Control identifiers; the numbers within a group follow each other.
constexpr int kIdMode = 1000;
constexpr int kIdModeLabel = 1001;
constexpr int kIdStartup = 1002;
// command recognises a toggle by the range from 1100 up to 1100 plus kToggleCount, before its
// switch. The next group begins at 1200, so there is room for 100 toggles before the identifiers
// would collide.
constexpr int kIdToggle = 1100;  // + the place in config::kToggles
constexpr int kIdWordsLabel = 1200;
constexpr int kIdWords = 1201;
constexpr int kIdWordEdit = 1202;
constexpr int kIdWordAdd = 1203;
constexpr int kIdWordRemove = 1204;
constexpr int kIdWordMsg = 1205;
constexpr int kIdProgsLabel = 1300;
constexpr int kIdProgs = 1301;
constexpr int kIdProgEdit = 1302;
constexpr int kIdProgAdd = 1303;
constexpr int kIdProgRunning = 1304;
constexpr int kIdProgRemove = 1305;
constexpr int kIdProgMsg = 1306;
constexpr int kIdRepsLabel = 1400;
constexpr int kIdReps = 1401;
constexpr int kIdTypedLabel = 1402;
constexpr int kIdTyped = 1403;
constexpr int kIdWithLabel = 1404;
constexpr int kIdWith = 1405;
constexpr int kIdRepAdd = 1406;
constexpr int kIdRepUpdate = 1407;
constexpr int kIdRepRemove = 1408;
constexpr int kIdRepMsg = 1409;
constexpr int kIdStatus = 1500;
constexpr int kIdRecent = 1501;
// These identifiers come back as the return value of TrackPopupMenuEx and do not pass through
// command. They start well above 0, because 0 is what that call returns when the menu is
// dismissed.
constexpr int kIdRunningFirst = 2000;  // the menu of running programs: + the place in it
constexpr int kIdRecentFirst = 3000;   // the menu of recent corrections: + the place of the action

// Where each control goes, in 96-DPI units.
struct Place {
  int id;
  int x, y, w, h;
};
// The client area, without caption and frame. The height is fixed while places() grows with the
// toggles: the bottom row ends at 572 + 24 per toggle row, so four rows end at 668 and leave 14
// units of margin, and a fifth would end at 692, beyond 682. Adding a row means raising kHeight.
constexpr int kWidth = 600;
constexpr int kHeight = 682;

// Everything the open window works with. It lives on the stack of ShowSettings, and windowProc
// reaches it through a pointer kept in the window's user data, so it must not move and must
// outlive the window.
struct Window {
  SettingsHooks hooks;
  SettingsModel model{config::Config{}};
  // Set only once CreateWindowExW has returned, so it is still empty during the first messages;
  // emptied again in WM_DESTROY. Item() depends on it.
  win32::Window hwnd;
  // WM_SETFONT does not hand the font over to the control, so it is kept here for as long as the
  // controls draw with it.
  win32::Font font;
  win32::Brush errorBrush;
  int dpi = 96;
  std::vector<std::string> running;  // the last "Running…" menu's names
  // Set in WM_DESTROY; ends the message loop in ShowSettings without ending the thread's other
  // windows.
  bool done = false;

  HWND Hwnd() const { return hwnd.get(); }
  HWND Item(int id) const { return GetDlgItem(hwnd.get(), id); }
  // MulDiv rounds to the nearest pixel: 20 units are 25 pixels at 120 DPI and 30 at 144, and 15
  // units at 120 DPI (18.75) become 19.
  int Px(int units) const { return MulDiv(units, dpi, 96); }
};

// Points at the local Window of the running ShowSettings call, so it is cleared before that call
// returns. It is what lets a second call, made from the tray while the loop runs, find the open
// window.
Window* gOpen = nullptr;  // the open window, while ShowSettings runs

std::wstring textOf(HWND w) {
  const int n = GetWindowTextLengthW(w);
  // One character more than the length, because GetWindowTextW also writes a terminating null and
  // counts it in the size it is given; the resize below drops it again.
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(w, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

std::string itemText(const Window& w, int id) { return win32::Narrow(textOf(w.Item(id))); }

void setText(const Window& w, int id, std::string_view s) { SetWindowTextW(w.Item(id), win32::Widen(s).c_str()); }

// The reading order of a field follows its text.
void followReadingOrder(HWND edit) {
  const bool rtl = RightToLeft(win32::Narrow(textOf(edit)));
  const LONG_PTR ex = GetWindowLongPtrW(edit, GWL_EXSTYLE);
  // Only the two reading-order bits change; the others, such as the sunken edge, are kept.
  // Comparing with the old value avoids a repaint at every keystroke that leaves the direction
  // alone.
  const LONG_PTR want = rtl ? (ex | WS_EX_RTLREADING | WS_EX_RIGHT) : (ex & ~(WS_EX_RTLREADING | WS_EX_RIGHT));
  if (want != ex) {
    SetWindowLongPtrW(edit, GWL_EXSTYLE, want);
    InvalidateRect(edit, nullptr, TRUE);
  }
}

// ------------------------------------------------------------------ layout

std::vector<Place> places() {
  // The 200 given to the mode box is the height with its list dropped down, not that of the closed
  // field, which is why it may overlap the rows below.
  std::vector<Place> p = {
      {kIdModeLabel, 12, 15, 140, 20},
      {kIdMode, 156, 12, 220, 200},
  };
  for (std::size_t k = 0; k < kToggleCount; ++k) {
    // Two columns, filled row by row: k = 3 gives column 1 and row 1, so x = 12 + 294 = 306 and y
    // = 44 + 24 = 68.
    const int col = static_cast<int>(k % 2);
    const int row = static_cast<int>(k / 2);
    p.push_back({kIdToggle + static_cast<int>(k), 12 + col * 294, 44 + row * 24, 286, 22});
  }
  // The row count is rounded up so that an odd last toggle still gets its row: five toggles take
  // three rows, and what follows starts from 44 + 72 = 116.
  const int afterToggles = 44 + static_cast<int>((kToggleCount + 1) / 2) * 24;
  p.push_back({kIdStartup, 12, afterToggles + 2, 400, 22});
  const int y = afterToggles + 36;
  // Words on the left, programs on the right.
  p.insert(p.end(), {
                        {kIdWordsLabel, 12, y, 280, 20},
                        {kIdWords, 12, y + 20, 280, 130},
                        {kIdWordEdit, 12, y + 156, 170, 24},
                        {kIdWordAdd, 188, y + 155, 104, 26},
                        {kIdWordRemove, 188, y + 185, 104, 26},
                        {kIdWordMsg, 12, y + 186, 170, 48},
                        {kIdProgsLabel, 306, y, 280, 20},
                        {kIdProgs, 306, y + 20, 280, 130},
                        {kIdProgEdit, 306, y + 156, 170, 24},
                        {kIdProgAdd, 482, y + 155, 104, 26},
                        {kIdProgRunning, 482, y + 185, 104, 26},
                        {kIdProgRemove, 482, y + 215, 104, 26},
                        {kIdProgMsg, 306, y + 186, 170, 48},
                    });
  // Clears both columns above: the word message ends at y + 234 and the remove button for programs
  // at y + 241.
  const int r = y + 248;
  p.insert(p.end(), {
                        {kIdRepsLabel, 12, r, 574, 20},
                        {kIdReps, 12, r + 20, 574, 110},
                        {kIdTypedLabel, 12, r + 139, 52, 20},
                        {kIdTyped, 66, r + 136, 130, 24},
                        {kIdWithLabel, 204, r + 139, 64, 20},
                        {kIdWith, 270, r + 136, 316, 24},
                        {kIdRepAdd, 270, r + 166, 120, 26},
                        {kIdRepUpdate, 396, r + 166, 90, 26},
                        {kIdRepRemove, 492, r + 166, 94, 26},
                        {kIdRepMsg, 12, r + 166, 250, 48},
                        {kIdRecent, 12, r + 218, 176, 26},
                        {kIdStatus, 196, r + 222, 290, 22},
                        {IDCANCEL, 492, r + 218, 94, 26},
                    });
  return p;
}

// The message font at the window's DPI, and every control placed for it.
void layout(Window& w) {
  // Runs after build, and again whenever w.dpi changes; it reads w.dpi but does not set it.
  // SystemParametersInfoForDpi needs cbSize filled in to know which layout of the structure is
  // meant.
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0, static_cast<UINT>(w.dpi))) {
    w.font.reset(CreateFontIndirectW(&ncm.lfMessageFont));
  }
  // If no font could be made for this DPI, the system's stock font stands in, so the controls are
  // still given one.
  const HFONT f = w.font ? w.font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const Place& p : places()) {
    const HWND c = w.Item(p.id);
    if (c == nullptr) continue;
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
    // SWP_NOZORDER matters: the order of the children is the Tab order, and also the order in
    // which accessKey searches for the control after a label.
    SetWindowPos(c, nullptr, w.Px(p.x), w.Px(p.y), w.Px(p.w), w.Px(p.h), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // A list with rows of fixed height asks for it through WM_MEASUREITEM only when it is created,
  // so a later change of DPI has to set the height here.
  for (const int id : {kIdWords, kIdProgs, kIdReps}) SendMessageW(w.Item(id), LB_SETITEMHEIGHT, 0, w.Px(20));
  InvalidateRect(w.Hwnd(), nullptr, TRUE);
}

// ------------------------------------------------------------------ content

void fillList(const Window& w, int id, const std::vector<std::string>& lines) {
  const HWND list = w.Item(id);
  // The selection is kept by position, not by text, and pulled back to the last line if the list
  // got shorter: with the last of five entries removed, min(4, 3) selects the new last one, so
  // Delete can be pressed again.
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& s : lines) {
    const std::wstring t = win32::Widen(s);
    // The lists do not sort, so a line's position equals its position in the vector passed in. The
    // remove functions and selectedReplacement rely on this when they use the selected index on
    // the model's lists.
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  if (sel != LB_ERR && !lines.empty()) {
    // LB_SETCURSEL sends no LBN_SELCHANGE, so refilling the list does not call pickReplacement and
    // overwrite what is being typed in the fields.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(std::min<LRESULT>(sel, static_cast<LRESULT>(lines.size()) - 1)), 0);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// Shows the model's record in every control.
void show(Window& w) {
  // Setting a check box or the combo box from code sends no click or selection notice back, so
  // show can be called from within a change without starting another one.
  const config::Config& c = w.model.Record();
  for (std::size_t k = 0; k < std::size(kModes); ++k) {
    if (c.Mode == kModes[k].name) SendMessageW(w.Item(kIdMode), CB_SETCURSEL, k, 0);
  }
  for (std::size_t k = 0; k < kToggleCount; ++k) {
    CheckDlgButton(w.Hwnd(), kIdToggle + static_cast<int>(k),
                   w.model.Toggle(config::kToggles[k].key) ? BST_CHECKED : BST_UNCHECKED);
  }
  // Start at sign-in is not part of the record: it is asked from the hook each time, and shown as
  // off where there is no hook.
  CheckDlgButton(w.Hwnd(), kIdStartup, w.hooks.startupOn && w.hooks.startupOn() ? BST_CHECKED : BST_UNCHECKED);
  fillList(w, kIdWords, w.model.Exceptions());
  fillList(w, kIdProgs, w.model.Excluded());
  std::vector<std::string> reps;
  for (const auto& [typed, with] : w.model.Replacements()) reps.push_back(ReplacementLine(typed, with));
  fillList(w, kIdReps, reps);
}

// The status line after a change: what apply said, or that it is saved.
void applyModel(Window& w) {
  // Takes the whole record as the model now has it. When apply reports a problem, the model goes
  // back to the settings in force, so the controls filled by show do not keep displaying a change
  // that was refused. Without an apply hook the change counts as done.
  std::string problem = w.hooks.apply ? w.hooks.apply(w.model.Record()) : std::string();
  if (!problem.empty()) {
    if (w.hooks.current) w.model.Reset(w.hooks.current());
    setText(w, kIdStatus, problem);
  } else {
    setText(w, kIdStatus, "Saved.");
  }
  show(w);
}

// An edit's outcome: its message beside the field, or the change applied.
bool settle(Window& w, int msgId, const std::string& message) {
  // Callers pass the result of a model edit, so the record has already changed when an empty
  // message arrives here. Writing the empty message also clears the last complaint. True means the
  // model took the edit, even if apply then reported a problem in the status line; callers use it
  // to empty their fields.
  setText(w, msgId, message);
  if (!message.empty()) {
    MessageBeep(MB_ICONWARNING);
    return false;
  }
  applyModel(w);
  return true;
}

int selected(const Window& w, int id) {
  // With nothing selected the answer is -1, which callers test before using the index on the
  // model's own list.
  const LRESULT i = SendMessageW(w.Item(id), LB_GETCURSEL, 0, 0);
  return i == LB_ERR ? -1 : static_cast<int>(i);
}

void addWord(Window& w) {
  if (settle(w, kIdWordMsg, w.model.AddException(itemText(w, kIdWordEdit)))) setText(w, kIdWordEdit, "");
}

void removeWord(Window& w) {
  const int i = selected(w, kIdWords);
  const std::vector<std::string> words = w.model.Exceptions();
  if (i < 0 || static_cast<std::size_t>(i) >= words.size()) {
    // A ready-made message takes settle's path for bad input: it is shown with a beep, and nothing
    // is applied.
    settle(w, kIdWordMsg, "Pick a word in the list first.");
    return;
  }
  settle(w, kIdWordMsg, w.model.RemoveException(words[static_cast<std::size_t>(i)]));
}

void addProgram(Window& w) {
  if (settle(w, kIdProgMsg, w.model.AddExcluded(itemText(w, kIdProgEdit)))) setText(w, kIdProgEdit, "");
}

void removeProgram(Window& w) {
  const int i = selected(w, kIdProgs);
  const std::vector<std::string>& progs = w.model.Excluded();
  if (i < 0 || static_cast<std::size_t>(i) >= progs.size()) {
    settle(w, kIdProgMsg, "Pick a program in the list first.");
    return;
  }
  // progs refers to the record's own list, so the name is copied first; otherwise the argument
  // would point into the very vector the removal changes.
  settle(w, kIdProgMsg, w.model.RemoveExcluded(std::string(progs[static_cast<std::size_t>(i)])));
}

// The replacement selected in the list, by its word; "" for none.
std::string selectedReplacement(const Window& w) {
  const int i = selected(w, kIdReps);
  const auto reps = w.model.Replacements();
  if (i < 0 || static_cast<std::size_t>(i) >= reps.size()) return {};
  // The word itself is returned rather than the index, because it is the key by which the model
  // edits and removes. An empty string stands for no selection, and callers test for it.
  return reps[static_cast<std::size_t>(i)].first;
}

void addReplacement(Window& w) {
  if (settle(w, kIdRepMsg, w.model.AddReplacement(itemText(w, kIdTyped), itemText(w, kIdWith)))) {
    setText(w, kIdTyped, "");
    setText(w, kIdWith, "");
  }
}

void updateReplacement(Window& w) {
  const std::string old = selectedReplacement(w);
  if (old.empty()) {
    settle(w, kIdRepMsg, "Pick a replacement in the list first.");
    return;
  }
  // The old word comes from the list and the new pair from the fields, so the word itself can be
  // changed too. The fields keep their text afterwards, unlike after adding or removing.
  settle(w, kIdRepMsg, w.model.EditReplacement(old, itemText(w, kIdTyped), itemText(w, kIdWith)));
}

void removeReplacement(Window& w) {
  const std::string old = selectedReplacement(w);
  if (old.empty()) {
    settle(w, kIdRepMsg, "Pick a replacement in the list first.");
    return;
  }
  if (settle(w, kIdRepMsg, w.model.RemoveReplacement(old))) {
    setText(w, kIdTyped, "");
    setText(w, kIdWith, "");
  }
}

// The selected replacement goes into the fields for editing.
void pickReplacement(Window& w) {
  const std::string old = selectedReplacement(w);
  if (old.empty()) return;
  const config::Config& c = w.model.Record();
  setText(w, kIdTyped, old);
  // at() finds its entry because old was just taken from the same record. Filling the fields
  // raises EN_CHANGE, which only adjusts their reading order and leaves the record, and so the
  // reference c, untouched.
  setText(w, kIdWith, c.Replacements.at(old));
}

void setStartup(Window& w) {
  // The box is an automatic one and has already flipped when the click is reported, so its state
  // is what the user wants, not what is in force.
  const bool on = IsDlgButtonChecked(w.Hwnd(), kIdStartup) == BST_CHECKED;
  if (!w.hooks.setStartup) return;
  if (Status st = w.hooks.setStartup(on); !st) {
    setText(w, kIdStatus, st.error().message());
  } else {
    setText(w, kIdStatus, on ? "Starts at sign-in." : "Will not start at sign-in.");
  }
  // Asks again instead of trusting the click: if the change failed or was declined, the box
  // returns to the real state.
  CheckDlgButton(w.Hwnd(), kIdStartup, w.hooks.startupOn && w.hooks.startupOn() ? BST_CHECKED : BST_UNCHECKED);
}

// The process names of the running programs, once each, sorted.
std::vector<std::string> systemPrograms() {
  // The set both sorts and removes repeats: names are lowercased first, so two processes called
  // Editor.exe and editor.exe give one entry.
  std::set<std::string> names;
  win32::Kernel snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return {};
  PROCESSENTRY32W pe{};
  // Process32FirstW fails unless the size is filled in beforehand.
  pe.dwSize = sizeof pe;
  for (BOOL ok = Process32FirstW(snap.get(), &pe); ok; ok = Process32NextW(snap.get(), &pe)) {
    std::string name = text::ToLower(win32::Narrow(pe.szExeFile));
    if (!name.empty() && name != "[system process]" && name != "system") names.insert(std::move(name));
  }
  return {names.begin(), names.end()};
}

// "Running…": a menu of the running programs not excluded yet, under the
// button; the chosen one goes into the field and is added.
void chooseRunning(Window& w) {
  std::vector<std::string> all = w.hooks.runningPrograms ? w.hooks.runningPrograms() : systemPrograms();
  // The list is rebuilt on every click, because a menu item's number is only an index into it:
  // 2002 means running[2].
  w.running.clear();
  for (std::string& n : all) {
    if (!w.model.Record().Ignored(n)) w.running.push_back(std::move(n));
  }
  win32::Menu menu(CreatePopupMenu());
  if (!menu) return;
  // The greyed line only explains the empty menu; it cannot be chosen, and its id 0 would be
  // turned away below anyway.
  if (w.running.empty()) AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, 0, L"No other programs are running");
  for (std::size_t i = 0; i < w.running.size(); ++i) {
    AppendMenuW(menu.get(), MF_STRING, kIdRunningFirst + i, win32::Widen(w.running[i]).c_str());
  }
  RECT r{};
  GetWindowRect(w.Item(kIdProgRunning), &r);
  const UINT id = TrackPopupMenuEx(menu.get(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON,
                                   r.left, r.bottom, w.Hwnd(), nullptr);
  // 0 means the menu was dismissed. The lower bound is tested first, since the subtraction is
  // unsigned and would wrap round for a smaller id.
  if (id < kIdRunningFirst || id - kIdRunningFirst >= w.running.size()) return;
  setText(w, kIdProgEdit, w.running[id - kIdRunningFirst]);
  // Going through the field gives the chosen name the same checks and message as a typed one; if
  // it is refused, it stays in the field.
  addProgram(w);
}

// A popup menu of entries; the actions of its items join actions, their
// command ids numbered from kIdRecentFirst.
HMENU popupOf(const std::vector<Entry>& items, std::vector<std::function<void()>>& actions) {
  // The caller owns the top menu; destroying it destroys the submenus attached to it as well.
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  for (const Entry& e : items) {
    const std::wstring text = win32::Widen(e.title);
    if (e.kind == Entry::Kind::Separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else if (e.kind == Entry::Kind::Submenu) {
      // The submenu shares the same actions vector, so numbers run on through all levels: a
      // submenu with two actions followed by a plain item gives 3000, 3001 and 3002.
      AppendMenuW(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(popupOf(e.items, actions)), text.c_str());
    } else {
      // The id is taken from the vector's size just before the action is added, so it equals the
      // action's index. Greyed items add theirs too, which keeps the numbering in step.
      AppendMenuW(menu, MF_STRING | (e.enabled ? MF_ENABLED : MF_GRAYED), kIdRecentFirst + actions.size(),
                  text.c_str());
      actions.push_back(e.action);
    }
  }
  return menu;
}

// "Recent corrections…": the last fixes under the button, each offering to
// never correct its word or to leave its program alone.
void chooseRecent(Window& w) {
  const std::vector<Fix> fixes = w.hooks.recent ? w.hooks.recent() : std::vector<Fix>();
  // The actions hold w by reference and are run before this function returns. They go through
  // settle like the buttons do, so their messages appear beside the word or program field.
  const RecentActions act{
      [&w](const std::string& word) { settle(w, kIdWordMsg, w.model.AddException(word)); },
      [&w](const std::string& program) { settle(w, kIdProgMsg, w.model.AddExcluded(program)); },
  };
  const Entry menu = RecentMenu(fixes, w.model.Record(), act);
  std::vector<std::function<void()>> actions;
  win32::Menu popup(popupOf(menu.items, actions));
  if (!popup) return;
  RECT r{};
  GetWindowRect(w.Item(kIdRecent), &r);
  // The menu's bottom edge is put at the button's top, so it opens upwards from the last row of
  // the window.
  const UINT id = TrackPopupMenuEx(popup.get(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON,
                                   r.left, r.top, w.Hwnd(), nullptr);
  if (id < kIdRecentFirst || id - kIdRecentFirst >= actions.size() || !actions[id - kIdRecentFirst]) return;
  actions[id - kIdRecentFirst]();
}

// Enter: adds what the focused field holds.
void enter(Window& w) {
  // IsDialogMessageW turns Enter into an IDOK command, which does not say where it was pressed;
  // hence the look at the focus. In a control not listed here, IDOK does nothing.
  const int id = GetDlgCtrlID(GetFocus());
  switch (id) {
    case kIdWordEdit: addWord(w); break;
    case kIdProgEdit: addProgram(w); break;
    case kIdTyped:
    case kIdWith:
      // With an entry picked and its word unchanged, Enter saves the edit.
      if (!selectedReplacement(w).empty() && text::LookupKey(text::TrimSpace(itemText(w, kIdTyped))) == selectedReplacement(w)) {
        updateReplacement(w);
      } else {
        // A changed word becomes a new entry and the picked one stays; it is the Update button
        // that replaces the picked entry under a new word.
        addReplacement(w);
      }
      break;
    default: break;
  }
}

// Alt with a label's underlined letter: the label leads to the next control
// Tab would reach, a button or check box is pressed. Done here rather than
// left to IsDialogMessage, which gives a window that is not a dialog no
// access keys everywhere (Wine's ignores them).
bool accessKey(const Window& w, wchar_t key) {
  const wchar_t want = static_cast<wchar_t>(towlower(key));
  for (HWND c = GetWindow(w.Hwnd(), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c) || !IsWindowEnabled(c)) continue;
    const std::wstring t = textOf(c);
    // A doubled ampersand is a literal one and is skipped: in "Fish && &Chips" the search steps
    // from 5 to 8 and the letter is C. The first control with a matching letter wins, so the
    // letters have to differ across the window.
    std::size_t amp = t.find(L'&');
    while (amp != std::wstring::npos && amp + 1 < t.size() && t[amp + 1] == L'&') amp = t.find(L'&', amp + 2);
    if (amp == std::wstring::npos || amp + 1 >= t.size() || towlower(t[amp + 1]) != want) continue;
    wchar_t cls[16] = {};
    GetClassNameW(c, cls, static_cast<int>(std::size(cls)));
    if (lstrcmpiW(cls, L"Button") == 0) {
      SetFocus(c);
      // Acts like a mouse click: a check box flips, and the parent gets its WM_COMMAND, so command
      // needs no separate path for access keys.
      SendMessageW(c, BM_CLICK, 0, 0);
      return true;
    }
    for (HWND n = GetWindow(c, GW_HWNDNEXT); n != nullptr; n = GetWindow(n, GW_HWNDNEXT)) {
      // Labels have no WS_TABSTOP and are passed over, so Alt+R on the replacements heading skips
      // the next label and lands in the field for the typed word.
      if ((GetWindowLongPtrW(n, GWL_STYLE) & WS_TABSTOP) == 0 || !IsWindowEnabled(n)) continue;
      SetFocus(n);
      wchar_t next[16] = {};
      GetClassNameW(n, next, static_cast<int>(std::size(next)));
      if (lstrcmpiW(next, L"Edit") == 0) SendMessageW(n, EM_SETSEL, 0, -1);  // its text selected, as a dialog does
      return true;
    }
    return false;
  }
  return false;
}

// ------------------------------------------------------------------ the window

void drawItem(const Window& w, const DRAWITEMSTRUCT& d) {
  // A list sends this id when it has no item to draw, for instance when it is empty but has the
  // focus.
  if (d.itemID == static_cast<UINT>(-1)) return;
  const bool sel = (d.itemState & ODS_SELECTED) != 0;
  FillRect(d.hDC, &d.rcItem, GetSysColorBrush(sel ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  const LRESULT n = SendMessageW(d.hwndItem, LB_GETTEXTLEN, d.itemID, 0);
  // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence the extra
  // character. An error is -1 and is treated as an empty text.
  std::wstring t(static_cast<std::size_t>(std::max<LRESULT>(n, 0)) + 1, L'\0');
  SendMessageW(d.hwndItem, LB_GETTEXT, d.itemID, reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
  RECT r = d.rcItem;
  InflateRect(&r, -w.Px(4), 0);
  SetBkMode(d.hDC, TRANSPARENT);
  SetTextColor(d.hDC, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  // DT_NOPREFIX shows an ampersand in an entry as it is instead of underlining the letter after
  // it.
  UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  fmt |= RightToLeft(win32::Narrow(t)) ? (DT_RIGHT | DT_RTLREADING) : DT_LEFT;
  DrawTextW(d.hDC, t.c_str(), static_cast<int>(t.size()), &r, fmt);
  if ((d.itemState & ODS_FOCUS) != 0) DrawFocusRect(d.hDC, &d.rcItem);
}

HWND make(Window& w, const wchar_t* cls, const wchar_t* text, DWORD style, int id, DWORD ex = 0) {
  // Position and size are placeholders until layout runs. The id goes in through the menu
  // parameter, as Windows expects for child windows, and is how Item() finds the control later.
  return CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, w.Hwnd(),
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

// The controls, in Tab order.
void build(Window& w) {
  // LBS_HASSTRINGS makes the owner-drawn lists keep their text for drawItem to read back,
  // LBS_WANTKEYBOARDINPUT brings the WM_VKEYTOITEM behind the Delete key, and LBS_NOTIFY the
  // selection change behind pickReplacement. LBS_NOINTEGRALHEIGHT keeps the height that layout
  // gives.
  constexpr DWORD kList =
      WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_WANTKEYBOARDINPUT |
      LBS_NOINTEGRALHEIGHT;
  constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;
  constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;
  make(w, L"STATIC", L"Correction &strength:", SS_LEFT, kIdModeLabel);
  const HWND mode = make(w, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, kIdMode);
  for (const ModeName& m : kModes) SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.label));
  for (std::size_t k = 0; k < kToggleCount; ++k) {
    const std::wstring label = win32::Widen(config::kToggles[k].box.title);
    make(w, L"BUTTON", label.c_str(), WS_TABSTOP | BS_AUTOCHECKBOX | (k == 0 ? WS_GROUP : 0), kIdToggle + static_cast<int>(k));
  }
  make(w, L"BUTTON", L"Start at sign-&in", WS_TABSTOP | BS_AUTOCHECKBOX, kIdStartup);

  // Each list's label leads to its field (Alt+letter, then type and Enter);
  // Tab goes on to the add button, the list and its remove button.
  make(w, L"STATIC", L"&Words never corrected:", SS_LEFT, kIdWordsLabel);
  make(w, L"EDIT", L"", kEdit, kIdWordEdit, WS_EX_CLIENTEDGE);
  make(w, L"BUTTON", L"&Add word", kButton, kIdWordAdd);
  make(w, L"LISTBOX", L"", kList, kIdWords, WS_EX_CLIENTEDGE);
  make(w, L"BUTTON", L"Remove word", kButton, kIdWordRemove);
  make(w, L"STATIC", L"", SS_LEFT, kIdWordMsg);

  make(w, L"STATIC", L"&Programs left alone:", SS_LEFT, kIdProgsLabel);
  make(w, L"EDIT", L"", kEdit, kIdProgEdit, WS_EX_CLIENTEDGE);
  make(w, L"BUTTON", L"Add pro&gram", kButton, kIdProgAdd);
  make(w, L"BUTTON", L"R&unning\u2026", kButton, kIdProgRunning);
  make(w, L"LISTBOX", L"", kList, kIdProgs, WS_EX_CLIENTEDGE);
  make(w, L"BUTTON", L"Remove program", kButton, kIdProgRemove);
  make(w, L"STATIC", L"", SS_LEFT, kIdProgMsg);

  make(w, L"STATIC", L"&Replacements (what you type \u2192 what it becomes):", SS_LEFT, kIdRepsLabel);
  make(w, L"STATIC", L"T&yped:", SS_LEFT, kIdTypedLabel);
  make(w, L"EDIT", L"", kEdit, kIdTyped, WS_EX_CLIENTEDGE);
  make(w, L"STATIC", L"&Becomes:", SS_LEFT, kIdWithLabel);
  make(w, L"EDIT", L"", kEdit, kIdWith, WS_EX_CLIENTEDGE);
  make(w, L"BUTTON", L"Add repla&cement", kButton, kIdRepAdd);
  make(w, L"BUTTON", L"Up&date", kButton, kIdRepUpdate);
  make(w, L"LISTBOX", L"", kList, kIdReps, WS_EX_CLIENTEDGE);
  make(w, L"BUTTON", L"Remove", kButton, kIdRepRemove);
  make(w, L"STATIC", L"", SS_LEFT, kIdRepMsg);

  make(w, L"BUTTON", L"Rece&nt corrections\u2026", kButton, kIdRecent);
  make(w, L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, kIdStatus);
  // Esc arrives as the same IDCANCEL from IsDialogMessageW, so key and button share one case in
  // command.
  make(w, L"BUTTON", L"Close", kButton, IDCANCEL);
  // The limit counts UTF-16 units while the model's limits count code points, and a code point can
  // take two units: 48 code points need up to 96. The field is thus never stricter than the model,
  // which makes the real check.
  SendMessageW(w.Item(kIdWordEdit), EM_SETLIMITTEXT, kMaxWordLen * 2, 0);
  SendMessageW(w.Item(kIdTyped), EM_SETLIMITTEXT, kMaxWordLen * 2, 0);
  SendMessageW(w.Item(kIdWith), EM_SETLIMITTEXT, kMaxReplacementLen * 2, 0);
  SendMessageW(w.Item(kIdProgEdit), EM_SETLIMITTEXT, kMaxProgramLen * 2, 0);
}

void command(Window& w, int id, int code) {
  if (id >= kIdToggle && id < kIdToggle + static_cast<int>(kToggleCount)) {
    const std::size_t k = static_cast<std::size_t>(id - kIdToggle);
    // The automatic check box has already flipped, so its state is the new value. There is nothing
    // to validate, and the change goes straight to applyModel without settle.
    w.model.SetToggle(config::kToggles[k].key, IsDlgButtonChecked(w.Hwnd(), id) == BST_CHECKED);
    applyModel(w);
    return;
  }
  switch (id) {
    case IDOK: enter(w); return;
    // DestroyWindow runs WM_DESTROY before it returns, so w.hwnd is empty afterwards; nothing here
    // may use the controls after it.
    case IDCANCEL: DestroyWindow(w.Hwnd()); return;
    case kIdMode:
      // The combo box also reports opening, closing and focus; only a changed selection alters the
      // record.
      if (code == CBN_SELCHANGE) {
        const LRESULT k = SendMessageW(w.Item(kIdMode), CB_GETCURSEL, 0, 0);
        if (k >= 0 && static_cast<std::size_t>(k) < std::size(kModes)) {
          w.model.SetMode(kModes[k].name);
          applyModel(w);
        }
      }
      return;
    case kIdStartup: setStartup(w); return;
    case kIdWordAdd: addWord(w); return;
    case kIdWordRemove: removeWord(w); return;
    case kIdProgAdd: addProgram(w); return;
    case kIdProgRunning: chooseRunning(w); return;
    case kIdRecent: chooseRecent(w); return;
    case kIdProgRemove: removeProgram(w); return;
    case kIdRepAdd: addReplacement(w); return;
    case kIdRepUpdate: updateReplacement(w); return;
    case kIdRepRemove: removeReplacement(w); return;
    case kIdReps:
      if (code == LBN_SELCHANGE) pickReplacement(w);
      return;
    case kIdWordEdit:
    case kIdProgEdit:
    case kIdTyped:
    case kIdWith:
      // Text set from code raises EN_CHANGE as well, so a field filled by pickReplacement or
      // emptied after an edit also gets its reading order from here.
      if (code == EN_CHANGE) followReadingOrder(w.Item(id));
      return;
    default: return;
  }
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    // WM_NCCREATE carries the last argument of CreateWindowExW, the Window of ShowSettings. It
    // then goes on to DefWindowProcW, whose answer lets the creation continue. Messages that come
    // earlier find no pointer and get default handling.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (w == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_COMMAND:
      command(*w, LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // Sent while build creates the lists, so ShowSettings must have set dpi before calling it.
      m->itemHeight = static_cast<UINT>(w->Px(20));
      return TRUE;
    }
    case WM_DRAWITEM:
      drawItem(*w, *reinterpret_cast<DRAWITEMSTRUCT*>(lp));
      return TRUE;
    case WM_VKEYTOITEM:
      // Delete in a list removes its selected entry.
      if (LOWORD(wp) == VK_DELETE) {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
        if (id == kIdWords) removeWord(*w);
        if (id == kIdProgs) removeProgram(*w);
        if (id == kIdReps) removeReplacement(*w);
        // -2 tells the list that the key has been dealt with; -1 below leaves other keys, such as
        // the arrows, to its default handling.
        return -2;
      }
      return -1;
    case WM_CTLCOLORSTATIC: {
      // The messages beside the fields in the error colour.
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
      if (id == kIdWordMsg || id == kIdProgMsg || id == kIdRepMsg) {
        const auto dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, RGB(0xB0, 0x00, 0x20));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // The control paints its background with the returned brush. It belongs to the system and
        // is not to be deleted.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      return DefWindowProcW(hwnd, msg, wp, lp);
    }
    case WM_DPICHANGED: {
      // The new DPI is stored first because layout scales with it. Windows suggests a rectangle
      // for the new monitor, and taking it as given keeps the window in place under the cursor
      // while it is dragged across.
      w->dpi = HIWORD(wp);
      const RECT* r = reinterpret_cast<RECT*>(lp);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      layout(*w);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Gives up the handle without destroying it, since that is already under way. No quit
      // message is posted: the thread may also serve the tray, so only done ends the loop of
      // ShowSettings.
      w->hwnd.release();  // being destroyed
      w->done = true;
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

// Creates the window hidden, learns its DPI, builds and places the controls, fills them from the
// model and only then shows it. After that it runs the thread's messages until the window is gone.
Status ShowSettings(const SettingsHooks& hooks) {
  if (gOpen != nullptr) {
    // SW_RESTORE brings back a minimised window. This second call returns at once, while the first
    // goes on running the loop.
    ShowWindow(gOpen->Hwnd(), SW_RESTORE);
    SetForegroundWindow(gOpen->Hwnd());
    return {};
  }
  const HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = inst;
  wc.lpszClassName = kClass;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
  // The class outlives the window, so from the second opening on it already exists, which is no
  // failure.
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Fail("settings window: window class: " + win32::SystemText(GetLastError()));
  }

  Window w;
  w.hooks = hooks;
  w.model.Reset(hooks.current ? hooks.current() : config::Defaults());

  // Centred on the monitor under the cursor, at that monitor's DPI.
  POINT pt{};
  GetCursorPos(&pt);
  const HMONITOR mon = MonitorFromPoint(pt, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(mon, &mi);
  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
  // Placed at the corner of the chosen monitor so that GetDpiForWindow reports that monitor's DPI.
  // The 100 by 100 size is provisional, since the real one depends on the DPI.
  w.hwnd.reset(CreateWindowExW(kExStyle, kClass, kTitle, kStyle, mi.rcWork.left, mi.rcWork.top, 100, 100, nullptr,
                               nullptr, inst, &w));
  if (!w.hwnd) return Fail("settings window: " + win32::SystemText(GetLastError()));
  w.dpi = static_cast<int>(GetDpiForWindow(w.Hwnd()));
  if (w.dpi <= 0) w.dpi = 96;
  build(w);
  layout(w);
  // The rectangle starts as the client area, 900 by 1023 pixels at 144 DPI, and is widened by the
  // frame. Its left and top become negative, so the size is taken as a difference.
  RECT r{0, 0, w.Px(kWidth), w.Px(kHeight)};
  AdjustWindowRectExForDpi(&r, kStyle, FALSE, kExStyle, static_cast<UINT>(w.dpi));
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  // A window larger than the work area would get a negative offset; 0 keeps its left edge and,
  // below, its title bar on the screen. The work area's own origin is added because a second
  // monitor does not start at 0.
  const int x = mi.rcWork.left + std::max<int>(0, ((mi.rcWork.right - mi.rcWork.left) - width) / 2);
  const int y = mi.rcWork.top + std::max<int>(0, ((mi.rcWork.bottom - mi.rcWork.top) - height) / 2);
  SetWindowPos(w.Hwnd(), nullptr, x, y, width, height, SWP_NOZORDER);
  show(w);
  ShowWindow(w.Hwnd(), SW_SHOW);
  SetForegroundWindow(w.Hwnd());
  SetFocus(w.Item(kIdMode));

  gOpen = &w;
  MSG msg;
  bool quit = false;
  while (!w.done) {
    // No window filter, so messages for the thread's other windows are served too. The result is 0
    // for WM_QUIT and -1 for an error; both leave the loop, but only the first is passed on.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      quit = got == 0;
      break;
    }
    // Must come before IsDialogMessageW, which would otherwise consume the key. Messages for other
    // windows on the thread are left out, so their Alt keys do not act here.
    if (w.hwnd && msg.message == WM_SYSCHAR && (msg.hwnd == w.Hwnd() || IsChild(w.Hwnd(), msg.hwnd)) &&
        accessKey(w, static_cast<wchar_t>(msg.wParam))) {
      continue;
    }
    // True means the message has been fully handled, translation and dispatch included, so it must
    // not be dispatched a second time.
    if (w.hwnd && IsDialogMessageW(w.Hwnd(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  gOpen = nullptr;
  // After a normal close the handle is already empty. If the loop ended by WM_QUIT or an error,
  // the window still exists and is destroyed here, while the Window that windowProc uses is still
  // alive.
  w.hwnd.reset();
  // The thread's loop was told to end meanwhile: it still has to hear it.
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
  return {};
}

}  // namespace halvex::tray
