/* Drives the tray icon of a running HalvexAutoCorrect through the messages
 * of its hidden window (class "HalvexAutoCorrectTray"), as the shell and the
 * popup menu would. Built and used by tests/wine/check_tray.sh.
 *
 *   tray_send wait SECONDS   succeeds once the window exists
 *   tray_send open           the icon's right-button release: opens the menu
 *   tray_send menu SECONDS   succeeds once a popup menu is on the screen
 *   tray_send keys K...      key presses for the open menu (up, down, return, escape)
 *   tray_send command ID     WM_COMMAND with a menu item's id
 *   tray_send gone SECONDS   succeeds once the window has gone
 *   tray_send window SECONDS TITLE   succeeds once a top-level window has this title
 *   tray_send close TITLE    asks the window with this title to close
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#define TRAY_ICON_MESSAGE (WM_APP + 1)

static HWND tray(void) { return FindWindowW(L"HalvexAutoCorrectTray", NULL); }

static int waitFor(int present, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if ((tray() != NULL) == present) return 0;
    Sleep(50);
  }
  fprintf(stderr, "tray_send: the tray window %s\n", present ? "never appeared" : "is still there");
  return 1;
}

static int waitMenu(int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    HWND m = FindWindowW(L"#32768", NULL);
    if (m != NULL && IsWindowVisible(m)) return 0;
    Sleep(50);
  }
  fprintf(stderr, "tray_send: no popup menu appeared\n");
  return 1;
}

static HWND titled(const char *title) {
  wchar_t w[512];
  if (MultiByteToWideChar(CP_UTF8, 0, title, -1, w, 512) == 0) return NULL;
  return FindWindowW(NULL, w);
}

static int waitWindow(int seconds, const char *title) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (titled(title) != NULL) return 0;
    Sleep(50);
  }
  fprintf(stderr, "tray_send: no window titled %s\n", title);
  return 1;
}

static int key(HWND h, const char *name) {
  WPARAM vk;
  if (strcmp(name, "up") == 0) vk = VK_UP;
  else if (strcmp(name, "down") == 0) vk = VK_DOWN;
  else if (strcmp(name, "return") == 0) vk = VK_RETURN;
  else if (strcmp(name, "escape") == 0) vk = VK_ESCAPE;
  else {
    fprintf(stderr, "tray_send: unknown key %s\n", name);
    return 1;
  }
  UINT scan = MapVirtualKeyW((UINT)vk, MAPVK_VK_TO_VSC);
  PostMessageW(h, WM_KEYDOWN, vk, 1 | (scan << 16));
  PostMessageW(h, WM_KEYUP, vk, 1 | (scan << 16) | (1u << 30) | (1u << 31));
  Sleep(100);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tray_send wait|open|menu|keys|command|gone|window|close ...\n");
    return 2;
  }
  const char *verb = argv[1];
  if (strcmp(verb, "wait") == 0) return waitFor(1, argc > 2 ? atoi(argv[2]) : 30);
  if (strcmp(verb, "gone") == 0) return waitFor(0, argc > 2 ? atoi(argv[2]) : 30);
  if (strcmp(verb, "menu") == 0) return waitMenu(argc > 2 ? atoi(argv[2]) : 30);
  if (strcmp(verb, "window") == 0 && argc > 3) return waitWindow(atoi(argv[2]), argv[3]);
  if (strcmp(verb, "close") == 0 && argc > 2) {
    HWND w = titled(argv[2]);
    return w != NULL && PostMessageW(w, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  HWND h = tray();
  if (h == NULL) {
    fprintf(stderr, "tray_send: no tray window\n");
    return 1;
  }
  if (strcmp(verb, "open") == 0) return PostMessageW(h, TRAY_ICON_MESSAGE, 1, WM_RBUTTONUP) ? 0 : 1;
  if (strcmp(verb, "keys") == 0) {
    for (int i = 2; i < argc; ++i) {
      if (key(h, argv[i]) != 0) return 1;
    }
    return 0;
  }
  if (strcmp(verb, "command") == 0 && argc > 2) {
    return PostMessageW(h, WM_COMMAND, (WPARAM)atoi(argv[2]), 0) ? 0 : 1;
  }
  fprintf(stderr, "tray_send: unknown request %s\n", verb);
  return 2;
}
