# The release files of scripts/package and the per-user installer.
#   1. scripts/package with a throw-away certificate made here: the .exe, the
#      .com and the installer carry signatures that verify; the zip holds the
#      five files, SHA256SUMS matches, the winget manifests point at the
#      installer with its hash, its product code and the project version.
#   2. Under Wine: msiexec /i puts the files and the Start-menu shortcut in
#      place, the program starts from the shortcut (tray window, "engine live"
#      in the log) and answers "version"; a higher version replaces it (one
#      product left), a lower one is refused; "startup on" from the installed
#      copy (the Run value, or with require_admin the scheduled task), then
#      msiexec /x removes the files, the shortcut, the Run value and the task
#      and leaves the settings folder. A silent install with START_AT_SIGNIN=1
#      registers the start at sign-in and starts nothing; an install with the
#      full interface starts the program.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

# No desktop menu entries outside the prefix for the shortcut.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
t=$(mktemp -d "${HALVEX_WINE_WORK:-/tmp}/install.XXXXXX")
user=${USER:-$(id -un)}
inst="$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/HalvexAutoCorrect"
lnk="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Halvex AutoCorrect.lnk"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
log="$CFG_DIR/autocorrect.log"

fail() {
  echo "  FAIL $1"
  fails=$((fails + 1))
}
cleanup() {
  # A program still running from a failed step, and whatever is installed.
  if timeout 20 wine "$t/tray_send.exe" wait 1 >/dev/null 2>&1; then
    timeout 20 wine taskkill /f /im HalvexAutoCorrect.exe >/dev/null 2>&1
  fi
  for m in "$t/next.msi" "$msi"; do
    [ -d "$inst" ] && [ -f "$m" ] && timeout 60 wine msiexec /x "$(winepath -w "$m" | tr -d '\r')" /qn >/dev/null 2>&1
  done
  rm -rf "$t"
}
msi=""
trap cleanup EXIT

# The version as project() in CMakeLists.txt writes it.
version=$(sed -n 's/^project(HalvexAutoCorrect VERSION \([0-9.]*\).*/\1/p' "$HALVEX_ROOT/CMakeLists.txt")
[ -n "$version" ] || { echo "  FAIL no project version in CMakeLists.txt"; exit 1; }
name=HalvexAutoCorrect-$version-x64

# --- 1. the release files -----------------------------------------------------
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Halvex throw-away test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$t/key.pem" -out "$t/cert.pem" >/dev/null 2>&1 ||
  { echo "  FAIL cannot make a test certificate"; exit 1; }

# Half a certificate is an error, before anything is built.
rc=0
HALVEX_SIGN_CERT="$t/cert.pem" "$HALVEX_ROOT/scripts/package" --out "$t/half" "$HALVEX_BUILD" >"$t/half.log" 2>&1 || rc=$?
expect_eq "certificate without a key: exit" 2 "$rc"
[ -z "$(ls -A "$t/half" 2>/dev/null)" ] || fail "certificate without a key still wrote files"

dist="$t/dist"
if ! HALVEX_SIGN_CERT="$t/cert.pem" HALVEX_SIGN_KEY="$t/key.pem" \
  "$HALVEX_ROOT/scripts/package" --out "$dist" "$HALVEX_BUILD" >"$t/package.log" 2>&1; then
  echo "  FAIL scripts/package"
  sed 's/^/    /' "$t/package.log"
  exit 1
fi
msi="$dist/$name.msi"
manifests="$dist/winget/manifests/h/Halvex/AutoCorrect/$version"
expect_eq "files in dist" \
  "$(printf '%s\n' "$name.msi" "$name.zip" SHA256SUMS winget | sort)" "$(ls "$dist" | sort)"

# Signatures: the unsigned build does not pass, the packaged files do.
verify() { osslsigncode verify -CAfile "$t/cert.pem" -in "$1" >"$t/verify.log" 2>&1; }
verify "$HALVEX_EXE" && fail "an unsigned program passes verification"
mkdir -p "$t/zip"
(cd "$t/zip" && unzip -q "$dist/$name.zip") || fail "the zip does not extract"
for f in "$msi" "$t/zip/HalvexAutoCorrect.exe" "$t/zip/HalvexAutoCorrect.com"; do
  verify "$f" || { fail "signature of ${f#"$t"/}"; sed 's/^/    /' "$t/verify.log"; }
done

# The zip: exactly the five files, the texts as in the tree.
expect_eq "zip entries" "HalvexAutoCorrect.com HalvexAutoCorrect.exe LICENSE.txt NOTICE.txt README.md" \
  "$(unzip -Z1 "$dist/$name.zip" | sort | tr '\n' ' ' | sed 's/ $//')"
for pair in README.md:README.md LICENSE.txt:LICENSE NOTICE.txt:NOTICE; do
  cmp -s "$t/zip/${pair%%:*}" "$HALVEX_ROOT/${pair#*:}" || fail "zip ${pair%%:*} differs from ${pair#*:}"
done

# The sums cover the installer and the zip and match them.
expect_eq "SHA256SUMS names" "$name.msi $name.zip" "$(awk '{print $2}' "$dist/SHA256SUMS" | tr '\n' ' ' | sed 's/ $//')"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) >/dev/null 2>&1 || fail "SHA256SUMS does not match"

# The installer's own version and codes, as Windows Installer will read them.
msi_property() { msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' -v p="$1" '$1 == p { print $2 }'; }
expect_eq "installer ProductVersion" "$version" "$(msi_property ProductVersion)"
upgrade_code=$(msi_property UpgradeCode)
product_code=$(msi_property ProductCode)

# The winget manifests.
yaml() { sed -n "s/^ *$2: *'\{0,1\}\([^']*\)'\{0,1\} *\$/\1/p" "$manifests/Halvex.AutoCorrect.$1yaml" | head -1; }
expect_eq "winget files" \
  "Halvex.AutoCorrect.installer.yaml Halvex.AutoCorrect.locale.en-US.yaml Halvex.AutoCorrect.yaml" \
  "$(ls "$manifests" 2>/dev/null | sort | tr '\n' ' ' | sed 's/ $//')"
for part in "" installer. locale.en-US.; do
  expect_eq "winget ${part}PackageVersion" "$version" "$(yaml "$part" PackageVersion)"
  expect_eq "winget ${part}PackageIdentifier" "Halvex.AutoCorrect" "$(yaml "$part" PackageIdentifier)"
done
expect_eq "winget InstallerSha256" "$(sha256sum "$msi" | cut -d' ' -f1 | tr a-f A-F)" "$(yaml installer. InstallerSha256)"
expect_eq "winget ProductCode" "$product_code" "$(yaml installer. ProductCode)"
expect_eq "winget UpgradeCode" "$upgrade_code" "$(yaml installer. UpgradeCode)"
expect_eq "winget Scope" "user" "$(yaml installer. Scope)"
expect_eq "winget InstallerType" "msi" "$(yaml installer. InstallerType)"
case $(yaml installer. InstallerUrl) in
  https://*/"$name.msi") ;;
  *) fail "winget InstallerUrl does not name $name.msi: $(yaml installer. InstallerUrl)" ;;
esac
grep -n '@[A-Z_]*@' "$manifests"/*.yaml && fail "a template field is left unfilled"

# --- 2. install, upgrade, uninstall under Wine ----------------------------------
x86_64-w64-mingw32-gcc -O1 -static "$here/tray_send.c" -o "$t/tray_send.exe" -luser32 &&
  x86_64-w64-mingw32-gcc -O1 -static -municode "$here/msi_products.c" -o "$t/msi_products.exe" -lmsi ||
  { echo "  FAIL cannot build the helpers"; exit 1; }
send() { timeout 60 wine "$t/tray_send.exe" "$@"; }
products() { timeout 60 wine "$t/msi_products.exe" "$upgrade_code" | tr -d '\r'; }
msi_run() { run_cmd "$t/out" "$t/err" "$t/rc" -- wine msiexec "$1" "$(winepath -w "$2" | tr -d '\r')" /qn; cat "$t/rc"; }
answers_version() {
  run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$inst/$1" version
  expect_eq "installed $1 version" "HalvexAutoCorrect $version" "$(cat "$t/out")"
}
run_value() {
  timeout 60 wine reg query "$run_key" /v HalvexAutoCorrect 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *HalvexAutoCorrect *REG_SZ *\(.*\)$/\1/p'
}
log_has() { [ -f "$log" ] && grep -qF -- "$1" "$log"; }
installed_files() { ls "$inst" 2>/dev/null | sort | tr '\n' ' ' | sed 's/ $//'; }
want_files="HalvexAutoCorrect.com HalvexAutoCorrect.exe LICENSE.txt NOTICE.txt README.md"

expect_eq "nothing installed before" "" "$(products)"
expect_eq "msiexec /i exit" 0 "$(msi_run /i "$msi")"
expect_eq "installed product" "$product_code $version" "$(products)"
expect_eq "installed files" "$want_files" "$(installed_files)"
[ -f "$lnk" ] || fail "no Start-menu shortcut"
verify "$inst/HalvexAutoCorrect.exe" || fail "the installed program is not the signed one"
answers_version HalvexAutoCorrect.com
answers_version HalvexAutoCorrect.exe

# Started from the Start-menu shortcut, the installed program runs in the tray.
write_config
timeout 60 wine start "$(winepath -w "$lnk" | tr -d '\r')" >/dev/null 2>&1 || fail "start from the shortcut"
if send wait 60 >/dev/null 2>&1; then
  wait_for 60 log_has "engine live" || fail "the installed program's engine never went live"
  send open
  send menu 20 >/dev/null 2>&1 || fail "the tray menu did not open"
  send keys up return # the last item: Quit
  send gone 60 >/dev/null 2>&1 || fail "the installed program did not quit"
else
  fail "no tray window from the shortcut"
fi

# A higher version replaces the installed one; a lower one is then refused.
IFS=. read -r major minor patch <<<"$version"
next="$major.$minor.$((patch + 1))"
"$HALVEX_ROOT/packaging/msi/build" "$next" "$HALVEX_BUILD" "$t/next.msi" || fail "cannot build the $next installer"
expect_eq "upgrade exit" 0 "$(msi_run /i "$t/next.msi")"
expect_eq "one product after the upgrade" "$next" "$(products | cut -d' ' -f2 | tr '\n' ' ' | sed 's/ $//')"
expect_eq "files after the upgrade" "$want_files" "$(installed_files)"
[ -f "$lnk" ] || fail "no Start-menu shortcut after the upgrade"
answers_version HalvexAutoCorrect.com
[ "$(msi_run /i "$msi")" != 0 ] || fail "the older installer ran over the newer product"
expect_eq "products after the refused downgrade" "$next" "$(products | cut -d' ' -f2 | tr '\n' ' ' | sed 's/ $//')"

# Start at sign-in from the installed copy. (Wine does not tell the older
# product's removal that it is part of an upgrade, so there the upgrade clears
# the value too; it is set here, after it.)
# Wine's user is an administrator and runs elevated. The per-user copy lives
# where the user may write, so even with require_admin it gets the Run value:
# a task would start a program anyone could replace with administrator
# rights. A copy under Program Files makes the task, and the uninstall
# removes it too.
set_require_admin() { sed -i "s/\"require_admin\": [a-z]*/\"require_admin\": $1/" "$CFG_DIR/config.json"; }
tasks="$WINEPREFIX/drive_c/windows/system32/tasks"
task_count() { find "$tasks" -maxdepth 1 -iname 'HalvexAutoCorrect*' 2>/dev/null | wc -l; }
inst_win=$(winepath -w "$inst/HalvexAutoCorrect.exe" | tr -d '\r')
set_require_admin false
run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$inst/HalvexAutoCorrect.exe" startup on
expect_eq "startup on from the installed copy" "starts at sign-in" "$(cat "$t/out")"
expect_eq "Run value" "\"$inst_win\" --sign-in" "$(run_value)"
set_require_admin true
run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$inst/HalvexAutoCorrect.exe" startup on
expect_eq "startup on with require_admin, per-user copy" "starts at sign-in" "$(cat "$t/out")"
expect_eq "no task for the per-user copy" 0 "$(task_count)"
pf="$WINEPREFIX/drive_c/Program Files/HalvexAutoCorrect"
mkdir -p "$pf" && cp "$inst/HalvexAutoCorrect.exe" "$pf/HalvexAutoCorrect.exe"
run_cmd "$t/out" "$t/err" "$t/rc" -- wine "$pf/HalvexAutoCorrect.exe" startup on
expect_eq "startup on with require_admin, under Program Files" "starts at sign-in with administrator rights (scheduled task)" "$(cat "$t/out")"
expect_eq "the task made" 1 "$(task_count)"
rm -rf "$pf"
# A Run value beside it (left by hand): the uninstall removes both.
timeout 60 wine reg add "$run_key" /v HalvexAutoCorrect /t REG_SZ /d "\"$inst_win\" --sign-in" /f >/dev/null 2>&1

# Uninstall: program, shortcut, Run value and task gone; the settings stay.
expect_eq "msiexec /x exit" 0 "$(msi_run /x "$t/next.msi")"
expect_eq "products after uninstall" "" "$(products)"
[ -e "$inst" ] && fail "the program folder is still there: $(installed_files)"
[ -e "$lnk" ] && fail "the Start-menu shortcut is still there"
expect_eq "Run value after uninstall" "" "$(run_value)"
expect_eq "task after uninstall" 0 "$(task_count)"

# START_AT_SIGNIN=1 on a silent install registers the start at sign-in, and a
# silent install starts nothing.
set_require_admin false
run_cmd "$t/out" "$t/err" "$t/rc" -- wine msiexec /i "$(winepath -w "$msi" | tr -d '\r')" /qn START_AT_SIGNIN=1
expect_eq "silent install with START_AT_SIGNIN exit" 0 "$(cat "$t/rc")"
expect_eq "Run value from START_AT_SIGNIN" "\"$inst_win\" --sign-in" "$(run_value)"
send wait 3 >/dev/null 2>&1 && fail "a silent install started the program"
expect_eq "msiexec /x after START_AT_SIGNIN exit" 0 "$(msi_run /x "$msi")"
expect_eq "Run value after that uninstall" "" "$(run_value)"

# An install with its full interface starts the program when it is done.
run_cmd "$t/out" "$t/err" "$t/rc" -- timeout 120 wine msiexec /i "$(winepath -w "$msi" | tr -d '\r')"
expect_eq "interactive install exit" 0 "$(cat "$t/rc")"
expect_eq "no start at sign-in without START_AT_SIGNIN" "" "$(run_value)"
if send wait 60 >/dev/null 2>&1; then
  wait_for 60 log_has "engine live" || fail "the engine of the program the installer started never went live"
  send open
  send menu 20 >/dev/null 2>&1 || fail "the tray menu did not open"
  send keys up return # the last item: Quit
  send gone 60 >/dev/null 2>&1 || fail "the program started by the installer did not quit"
else
  fail "an interactive install did not start the program"
fi
expect_eq "msiexec /x after the interactive install exit" 0 "$(msi_run /x "$msi")"
timeout 60 wine reg query 'HKCU\Software\HalvexAutoCorrect\Installer' >/dev/null 2>&1 &&
  fail "the installer's registry values are still there"
[ -f "$CFG_DIR/config.json" ] || fail "the settings folder went with the program"

finish
