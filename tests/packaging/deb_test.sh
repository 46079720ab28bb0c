#!/usr/bin/env bash
# The Debian package of a built tree: made with CPack, unpacked into a
# scratch root with dpkg -x, its programs run from there, then lintian.
#   tests/packaging/deb_test.sh BUILD_DIR
# Exit 77 (skipped) only when lintian is not installed.
set -euo pipefail

build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/frpkgXXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
mkdir -p "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== building the package"
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
debs=("$scratch"/out/vodcert_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single vodcert_*.deb in $scratch/out"
deb=${debs[0]}
echo "$(basename "$deb")"

echo "== control fields"
field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
echo "Depends: $depends"
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libcups2 zlib1g \
           libjpeg62-turbo libfontconfig1 fonts-liberation2 fonts-wine; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done
for f in Maintainer Section Priority Description; do
  [ -n "$(field "$f")" ] || fail "control field $f is empty"
done

echo "== contents"
root="$scratch/root"
dpkg -x "$deb" "$root"
for f in usr/bin/vodcert usr/bin/frx \
         usr/share/vodcert/layouts/certificate.fr3 usr/share/vodcert/layouts/template.fr3 \
         usr/share/applications/vodcert.desktop \
         usr/share/icons/hicolor/16x16/apps/vodcert.png usr/share/icons/hicolor/48x48/apps/vodcert.png \
         usr/share/icons/hicolor/256x256/apps/vodcert.png usr/share/icons/hicolor/scalable/apps/vodcert.svg \
         usr/share/man/man1/frx.1.gz usr/share/man/man1/vodcert.1.gz \
         usr/share/doc/vodcert/copyright usr/share/doc/vodcert/changelog.gz; do
  [ -f "$root/$f" ] || fail "the package has no $f"
done
desktop="$root/usr/share/applications/vodcert.desktop"
for line in 'Exec=vodcert' 'Icon=vodcert' 'Categories=Office;' 'Name=Свидетельство водителя' \
            'Comment=Печать свидетельств о профессии водителя на бланках'; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry has no line $line"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
# The manual page is the tool's own help: every command has a section.
man=$(zcat "$root/usr/share/man/man1/frx.1.gz")
for cmd in $("$build/tools/frx/frx" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]*\) .*/\1/p'); do
  grep -qx "\.SS $cmd" <<<"$man" || fail "frx.1 has no section for $cmd"
done
for b in vodcert frx; do
  if ldd "$root/usr/bin/$b" | grep -q "not found"; then
    ldd "$root/usr/bin/$b"; fail "$b needs a library that is not installed"
  fi
done

echo "== the installed frx"
frx="$root/usr/bin/frx"
touch "$scratch/before"
version=$("$frx" --version)
[ "$version" = "frx $(dpkg-deb -f "$deb" Version)" ] || fail "frx --version printed '$version'"
"$frx" draw "$root/usr/share/vodcert/layouts/certificate.fr3" "$scratch/certificate.png" ||
  fail "frx draw of the installed certificate layout"
[ -s "$scratch/certificate.png" ] || fail "frx draw wrote no picture"
"$frx" draw "$root/usr/share/vodcert/layouts/template.fr3" "$scratch/template.pdf" ||
  fail "frx draw of the installed template layout"

# A roster printed by the installed tool reads the installed layout: one
# that lacks a text object the tool fills is named and passed over.
printf 'edit_1,edit_2,edit_3,edit_4,edit_5,edit_6,date1\nГИБДД,71 АА,№ 1,B,Инспектор,Иванов И.И.,09.12.2014\n' \
  > "$scratch/roster.csv"
"$frx" certificates "$scratch/roster.csv" "$scratch/roster.pdf" 2> "$scratch/err1" ||
  { cat "$scratch/err1"; fail "frx certificates with the installed layout"; }
grep -q "built-in layout" "$scratch/err1" && fail "the installed layout was passed over: $(cat "$scratch/err1")"
layout="$root/usr/share/vodcert/layouts/certificate.fr3"
sed -i 's/Name="Memo3"/Name="MemoX"/' "$layout"
"$frx" certificates "$scratch/roster.csv" "$scratch/roster2.pdf" 2> "$scratch/err2" ||
  { cat "$scratch/err2"; fail "frx certificates with a broken installed layout"; }
grep -qF "$layout: it has no text object Memo3; the built-in layout is used" "$scratch/err2" ||
  fail "no word of the broken installed layout: $(cat "$scratch/err2")"

# Nothing was written beside the programs or into the installed tree.
written=$(find "$root" -type f -newer "$scratch/before" ! -path "$layout")
[ -z "$written" ] || fail "files written into the installed tree: $written"

echo "== lintian"
if ! command -v lintian >/dev/null; then
  echo "lintian is not installed (scripts/common.sh installs it): skipped"
  exit 77
fi
lintian --tag-display-limit 0 "$deb" > "$scratch/lintian.log" 2>&1 || true
cat "$scratch/lintian.log"
if grep -q '^E:' "$scratch/lintian.log"; then
  fail "lintian reports errors"
fi
echo "OK"
