/* Reads and empties the text control of another program's window (Wine's
 * Notepad, Wine's WordPad) for the end-to-end scripts, through the messages
 * any program may send to a window of another process.
 *
 *   halvex_textof wait CLASS SECONDS   succeeds once a visible top-level window
 *                                      of this class holds a text control
 *   halvex_textof gone CLASS SECONDS   succeeds once no such window is left
 *   halvex_textof get CLASS OUT        writes the control's text to OUT as UTF-8,
 *                                      byte for byte (WM_GETTEXT)
 *   halvex_textof clear CLASS          empties the control (WM_SETTEXT)
 *   halvex_textof front CLASS          makes the window the foreground window
 *   halvex_textof list                 prints every top-level window: class, title
 *
 * The text control is the window's first child of class Edit or RichEdit*. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static HWND g_found;

static BOOL CALLBACK findText(HWND h, LPARAM lp) {
  (void)lp;
  wchar_t cls[64];
  if (GetClassNameW(h, cls, 64) == 0) return TRUE;
  if (_wcsicmp(cls, L"Edit") == 0 || _wcsnicmp(cls, L"RichEdit", 8) == 0) {
    g_found = h;
    return FALSE;
  }
  return TRUE;
}

static HWND top(const char *cls) {
  wchar_t w[128];
  if (MultiByteToWideChar(CP_UTF8, 0, cls, -1, w, 128) == 0) return NULL;
  HWND h = FindWindowW(w, NULL);
  return h != NULL && IsWindowVisible(h) ? h : NULL;
}

static HWND textControl(const char *cls) {
  HWND h = top(cls);
  if (h == NULL) return NULL;
  g_found = NULL;
  EnumChildWindows(h, findText, 0);
  return g_found;
}

static int waitFor(const char *cls, int present, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if ((textControl(cls) != NULL) == present) return 0;
    Sleep(50);
  }
  fprintf(stderr, "halvex_textof: a window of class %s %s\n", cls, present ? "never appeared" : "is still there");
  return 1;
}

static int get(const char *cls, const char *out) {
  HWND e = textControl(cls);
  if (e == NULL) {
    fprintf(stderr, "halvex_textof: no text control in a window of class %s\n", cls);
    return 1;
  }
  LRESULT len = SendMessageW(e, WM_GETTEXTLENGTH, 0, 0);
  wchar_t *w = (wchar_t *)calloc((size_t)len + 1, sizeof(wchar_t));
  if (w == NULL) return 1;
  len = SendMessageW(e, WM_GETTEXT, (WPARAM)len + 1, (LPARAM)w);
  int n = len > 0 ? WideCharToMultiByte(CP_UTF8, 0, w, (int)len, NULL, 0, NULL, NULL) : 0;
  char *u = (char *)calloc((size_t)n + 1, 1);
  if (u == NULL) return 1;
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, (int)len, u, n, NULL, NULL);
  FILE *f = fopen(out, "wb");
  if (f == NULL) {
    fprintf(stderr, "halvex_textof: cannot write %s\n", out);
    return 1;
  }
  const int ok = fwrite(u, 1, (size_t)n, f) == (size_t)n;
  return fclose(f) == 0 && ok ? 0 : 1;
}

static BOOL CALLBACK listOne(HWND h, LPARAM lp) {
  (void)lp;
  wchar_t cls[128], title[256];
  char c8[512], t8[1024];
  if (!IsWindowVisible(h)) return TRUE;
  GetClassNameW(h, cls, 128);
  GetWindowTextW(h, title, 256);
  WideCharToMultiByte(CP_UTF8, 0, cls, -1, c8, sizeof c8, NULL, NULL);
  WideCharToMultiByte(CP_UTF8, 0, title, -1, t8, sizeof t8, NULL, NULL);
  printf("%s\t%s\n", c8, t8);
  return TRUE;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: halvex_textof wait|gone|get|clear|front|list ...\n");
    return 2;
  }
  const char *verb = argv[1];
  if (strcmp(verb, "list") == 0) return EnumWindows(listOne, 0) ? 0 : 1;
  if (argc < 3) return 2;
  const char *cls = argv[2];
  if (strcmp(verb, "wait") == 0) return waitFor(cls, 1, argc > 3 ? atoi(argv[3]) : 30);
  if (strcmp(verb, "gone") == 0) return waitFor(cls, 0, argc > 3 ? atoi(argv[3]) : 30);
  if (strcmp(verb, "get") == 0 && argc > 3) return get(cls, argv[3]);
  if (strcmp(verb, "clear") == 0) {
    HWND e = textControl(cls);
    return e != NULL && SendMessageW(e, WM_SETTEXT, 0, (LPARAM)L"") ? 0 : 1;
  }
  if (strcmp(verb, "front") == 0) {
    HWND h = top(cls);
    return h != NULL && SetForegroundWindow(h) ? 0 : 1;
  }
  fprintf(stderr, "halvex_textof: unknown verb %s\n", verb);
  return 2;
}
