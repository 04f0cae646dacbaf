/* Lists what Windows Installer has installed for one upgrade code, a line
 * each: "{PRODUCT-CODE} VERSION". Built and used by tests/wine/check_install.sh.
 *   msi_products {UPGRADE-CODE}
 */
#include <stdio.h>
#include <windows.h>
#include <msi.h>

int wmain(int argc, wchar_t **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: msi_products {UPGRADE-CODE}\n");
    return 2;
  }
  wchar_t code[39];
  for (DWORD i = 0; MsiEnumRelatedProductsW(argv[1], 0, i, code) == ERROR_SUCCESS; ++i) {
    wchar_t version[64];
    DWORD n = 64;
    if (MsiGetProductInfoW(code, L"VersionString", version, &n) != ERROR_SUCCESS) {
      wcscpy(version, L"?");
    }
    printf("%ls %ls\n", code, version);
  }
  return 0;
}
