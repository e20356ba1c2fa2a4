#!/usr/bin/env bash
# The Debian package: built with CPack from this build, unpacked into a scratch root, and the
# installed program asked for its version and its check report.
#   package_e2e.sh BUILD-DIR
set -euo pipefail
trap 'echo "package_e2e.sh: a command failed at line $LINENO" >&2' ERR
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" -G DEB >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(tail -5 "$work/cpack.log")"
package=$(ls "$work"/out/tavrin_*.deb)
depends=$(dpkg-deb -f "$package" Depends)
# What a Wayland session and GNOME need is named, so that a package manager brings or offers it.
[ "$(dpkg-deb -f "$package" Recommends)" = qt6-wayland ] || fail "qt6-wayland is not recommended"
[[ $(dpkg-deb -f "$package" Suggests) == *gnome-shell-extension-appindicator* ]] ||
  fail "the AppIndicator extension is not suggested"
# (Qt Network and OpenSSL are the nearby module's, which the package's program loads.)
for library in libqt6widgets6 libqt6dbus6 libqt6network6 libssl3 libc6; do
  [[ $depends == *"$library"* ]] || fail "no $library in Depends: $depends"
done
dpkg -x "$package" "$work/root"
for file in usr/bin/tavrin usr/lib/tavrin/tavrin-desktop usr/lib/tavrin/tavrin-nearby.so \
  usr/share/applications/tavrin.desktop \
  usr/share/icons/hicolor/scalable/apps/tavrin.svg usr/share/tavrin/icon-multi.png \
  usr/share/tavrin/sizes/icon-single-16.png usr/share/icons/hicolor/22x22/apps/tavrin-multi.png \
  usr/share/icons/hicolor/48x48/apps/tavrin-single.png usr/share/icons/hicolor/16x16/apps/tavrin.png \
  usr/share/man/man1/tavrin.1.gz; do
  [ -e "$work/root/$file" ] || fail "$file is not in the package"
done
[ -x "$work/root/usr/lib/tavrin/tavrin-desktop" ] || fail "the application is not executable"
# The man page as man reads it: compressed, the page itself.
cmp -s <(zcat "$work/root/usr/share/man/man1/tavrin.1.gz") "$(dirname "$0")/../../resources/tavrin.1" ||
  fail "the man page is not the page"
# The package's documents, and Debian's own check of the package.
for file in usr/share/doc/tavrin/copyright usr/share/doc/tavrin/changelog.gz; do
  [ -s "$work/root/$file" ] || fail "$file is not in the package"
done
lintian --fail-on error "$package" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$work/lintian.log" | head -10)"
# What puts Tavrin in the application menu.
desktop-file-validate "$work/root/usr/share/applications/tavrin.desktop" ||
  fail "the menu entry is not valid"
# The translations, where the installed program looks for them, and in the menu entry.
for language in de fr; do
  [ -s "$work/root/usr/share/locale/$language/LC_MESSAGES/tavrin.mo" ] ||
    fail "no $language catalogue in the package"
  grep -q "^Comment\[$language\]=." "$work/root/usr/share/applications/tavrin.desktop" ||
    fail "the menu entry has no $language comment"
  # The manual page in the language, where man looks for it (its name line is what
  # whatis and apropos show).
  page=$work/root/usr/share/man/$language/man1/tavrin.1.gz
  [ -s "$page" ] || fail "no $language manual page in the package"
  name=$(zcat "$page" | sed -n '/^\.SH /{n;p;q}')
  [[ $name == "tavrin \\- "* ]] && ! grep -qF "recent screenshots" <<<"$name" ||
    fail "the $language manual page is not translated: $name"
done

home=$work/home
mkdir -p "$home/Shots"
mkdir -p "$home/.local/share/Pelmora"
echo "$home/Shots" >"$home/.local/share/Pelmora/folder.txt"
printf png >"$home/Shots/Screenshot 1.png"
version=$("$work/root/usr/bin/tavrin" --version)
[[ $version == "tavrin "* ]] || fail "--version said: $version"
report=$(env -i HOME="$home" "$work/root/usr/bin/tavrin" --check)
expected="Screenshot folder: $home/Shots
Mode: batch
Batch sends new screenshots from the last 5 minutes
Ready to send now: 1"
[ "$report" = "$expected" ] || fail "the installed program reported: $report"
# Scripts read the report: it stays English in every language.
report=$(env -i HOME="$home" LANGUAGE=de LANG=C.UTF-8 "$work/root/usr/bin/tavrin" --check)
[ "$report" = "$expected" ] || fail "in German the installed program reported: $report"
echo "1 passed, 0 failed"
