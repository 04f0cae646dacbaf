/* What a low-level keyboard hook receives, and what an edit control types,
 * for the keys pressed while it runs (tests/e2e/altgr.sh presses AltGr
 * chords through the X server).
 *
 *   halvex_keyprobe OUT MS
 *
 * Shows a focused window holding an edit control, logs every hook event to
 * OUT as one line "vk=XX scan=XXX flags=XX msg=XXXX extra=X", and after MS
 * milliseconds appends "layout=XXXXXXXX altgr=N" (the foreground thread's
 * layout, and whether some key types a character with Ctrl+Alt under it),
 * then "text=" and the edit control's text in UTF-8, and ends. Prints
 * "ready" on stdout once the hook is in and the edit has the focus. */
#include <windows.h>
#include <stdio.h>

static FILE *out;

static LRESULT CALLBACK keyProc(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    const KBDLLHOOKSTRUCT *k = (const KBDLLHOOKSTRUCT *)lp;
    fprintf(out, "vk=%02lX scan=%03lX flags=%02lX msg=%04X extra=%lX\n", (unsigned long)k->vkCode,
            (unsigned long)k->scanCode, (unsigned long)k->flags, (unsigned)wp, (unsigned long)k->dwExtraInfo);
    fflush(out);
  }
  return CallNextHookEx(NULL, code, wp, lp);
}

/* Some key types a character with Ctrl+Alt (and maybe Shift) under the layout. */
static int hasAltGr(HKL hkl) {
  BYTE state[256];
  int shift, vk;
  for (shift = 0; shift < 2; ++shift) {
    memset(state, 0, sizeof state);
    state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_MENU] = state[VK_RMENU] = 0x80;
    if (shift) state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
    for (vk = 0x30; vk <= 0xE2; ++vk) {
      WCHAR buf[4];
      int n;
      if (vk > 0x5A && vk < 0xBA) continue;
      n = ToUnicodeEx((UINT)vk, MapVirtualKeyExW((UINT)vk, MAPVK_VK_TO_VSC, hkl), state, buf, 4, 0x4, hkl);
      if (n < 0 || (n > 0 && buf[0] >= 0x20 && buf[0] != 0x7F)) return 1;
    }
  }
  return 0;
}

int wmain(int argc, wchar_t **argv) {
  HWND win, edit;
  HHOOK hook;
  DWORD end;
  MSG m;
  WCHAR text[1024];
  char utf8[4096];
  int n;
  if (argc < 3) return 2;
  out = _wfopen(argv[1], L"w");
  if (out == NULL) return 1;
  win = CreateWindowExW(0, L"STATIC", L"keyprobe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 200, NULL, NULL,
                        GetModuleHandleW(NULL), NULL);
  edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 580, 40, win, NULL,
                         GetModuleHandleW(NULL), NULL);
  SetForegroundWindow(win);
  SetFocus(edit);
  hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyProc, GetModuleHandleW(NULL), 0);
  if (hook == NULL) return 1;
  printf("ready\n");
  fflush(stdout);
  end = GetTickCount() + (DWORD)_wtoi(argv[2]);
  while ((LONG)(end - GetTickCount()) > 0) {
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(5);
  }
  UnhookWindowsHookEx(hook);
  {
    const HKL hkl = GetKeyboardLayout(GetWindowThreadProcessId(edit, NULL));
    fprintf(out, "layout=%08lX altgr=%d\n", (unsigned long)(ULONG_PTR)hkl, hasAltGr(hkl));
  }
  n = GetWindowTextW(edit, text, 1024);
  n = WideCharToMultiByte(CP_UTF8, 0, text, n, utf8, sizeof utf8 - 1, NULL, NULL);
  utf8[n > 0 ? n : 0] = 0;
  fprintf(out, "text=%s\n", utf8);
  fclose(out);
  return 0;
}
