/* A tiny text editor for the end-to-end tests: one EDIT control filling a
 * top-level window. The test drives it through files beside OUT:
 *
 *   halvex_editor.exe OUT TITLE [password]
 *
 *   OUT.ready  written once the window is shown and the edit has the focus
 *   OUT.req    when it appears, the edit's text is written to OUT as UTF-8
 *              (through OUT.tmp and a rename) and OUT.req is deleted
 *   OUT.clear  when it appears, the edit is emptied and OUT.clear is deleted
 *   OUT.focus  when it appears, the window makes itself the foreground window
 *              with the focus in the edit, and OUT.focus is deleted
 *
 * "password" makes the edit a single-line ES_PASSWORD field. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static HWND g_edit;
static wchar_t g_out[MAX_PATH];

static void sibling(wchar_t* dst, const wchar_t* suffix) {
  wcscpy(dst, g_out);
  wcscat(dst, suffix);
}

static void touch(const wchar_t* path, const char* data) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  if (data != NULL) WriteFile(h, data, (DWORD)strlen(data), &n, NULL);
  CloseHandle(h);
}

static int exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

static void dumpText(void) {
  int len = GetWindowTextLengthW(g_edit);
  wchar_t* w = (wchar_t*)calloc((size_t)len + 1, sizeof(wchar_t));
  if (w == NULL) return;
  len = GetWindowTextW(g_edit, w, len + 1);
  int n = len > 0 ? WideCharToMultiByte(CP_UTF8, 0, w, len, NULL, 0, NULL, NULL) : 0;
  char* u = (char*)calloc((size_t)n + 1, 1);
  if (u != NULL) {
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, len, u, n, NULL, NULL);
    wchar_t tmp[MAX_PATH + 8];
    sibling(tmp, L".tmp");
    HANDLE h = CreateFileW(tmp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD done = 0;
      if (n > 0) WriteFile(h, u, (DWORD)n, &done, NULL);
      CloseHandle(h);
      MoveFileExW(tmp, g_out, MOVEFILE_REPLACE_EXISTING);
    }
    free(u);
  }
  free(w);
}

static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      if (g_edit != NULL) MoveWindow(g_edit, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (g_edit != NULL) SetFocus(g_edit);
      return 0;
    case WM_TIMER: {
      wchar_t p[MAX_PATH + 8];
      sibling(p, L".clear");
      if (exists(p)) {
        SetWindowTextW(g_edit, L"");
        DeleteFileW(p);
      }
      sibling(p, L".focus");
      if (exists(p)) {
        SetForegroundWindow(hwnd);
        SetFocus(g_edit);
        DeleteFileW(p);
      }
      sibling(p, L".req");
      if (exists(p)) {
        dumpText();
        DeleteFileW(p);
      }
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE prev, PWSTR cmd, int show) {
  (void)prev;
  (void)cmd;
  (void)show;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == NULL || argc < 3 || wcslen(argv[1]) >= MAX_PATH - 8) return 2;
  wcscpy(g_out, argv[1]);
  const int password = argc > 3 && wcscmp(argv[3], L"password") == 0;

  WNDCLASSEXW wc;
  memset(&wc, 0, sizeof wc);
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = L"HalvexE2EEditor";
  if (!RegisterClassExW(&wc)) return 1;

  HWND top = CreateWindowExW(0, wc.lpszClassName, argv[2], WS_OVERLAPPEDWINDOW, 60, 60, 640, 360, NULL,
                             NULL, inst, NULL);
  if (top == NULL) return 1;
  DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
  if (password) {
    style |= ES_PASSWORD;
  } else {
    style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL;
  }
  RECT rc;
  GetClientRect(top, &rc);
  g_edit = CreateWindowExW(0, L"EDIT", L"", style, 0, 0, rc.right, rc.bottom, top, (HMENU)1, inst, NULL);
  if (g_edit == NULL) return 1;
  SendMessageW(g_edit, EM_SETLIMITTEXT, 0, 0);
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);
  SetForegroundWindow(top);
  SetFocus(g_edit);
  SetTimer(top, 1, 25, NULL);

  wchar_t ready[MAX_PATH + 8];
  sibling(ready, L".ready");
  touch(ready, "ok\n");

  MSG m;
  while (GetMessageW(&m, NULL, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}
