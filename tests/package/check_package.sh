#!/usr/bin/env bash
# Quillmere installed like a desktop application: `cmake --install` into a throw-away prefix
# gives the programs, their files, a valid menu entry and AppStream metainfo, the icon in the
# theme's sizes and readable manual pages; the Debian package holds the same, declares its
# dependencies, passes lintian without errors, is built hardened, and installs with dpkg into
# a throw-away root where its programs start and tell the one version.
# Usage: check_package.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

prefix=$work/prefix/usr
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
app=$prefix/lib/quillmere
for file in quillmere quillmere-rtfprint quillmere-batch MSG2RTF HAND-M.CUR drag.ico \
            quillmere.png moveup.png movedown.png x/o.cjs; do
  [ -e "$app/$file" ] || fail "missing lib/quillmere/$file"
done
ls "$app"/Samples/*.msg >/dev/null 2>&1 || fail "no sample messages"
# Every program with a manual page is on the command path; MSG2RTF under a Linux name.
for link in quillmere:quillmere quillmere-batch:quillmere-batch \
            quillmere-rtfprint:quillmere-rtfprint quillmere-msg2rtf:MSG2RTF; do
  [ "$(readlink "$prefix/bin/${link%%:*}")" = "../lib/quillmere/${link#*:}" ] || fail "bin/${link%%:*} link"
done
for page in "$prefix"/share/man/man1/*; do
  name=$(basename "$page" .1.gz)
  [ -e "$prefix/bin/$name" ] || fail "manual page $name has no program on the path"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for program in quillmere quillmere-batch quillmere-rtfprint quillmere-msg2rtf; do
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --version 2>&1)
  [ "$got" = "$program $version" ] || [ "$got" = "MSG2RTF $version" ] ||
    fail "$program --version: '$got', not the version $version"
done
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/example.tarnwick.Quillmere.metainfo.xml" ||
  fail "the AppStream release list lacks $version"
grep -q '^Exec=quillmere %F$' "$prefix/share/applications/example.tarnwick.Quillmere.desktop" ||
  fail "the menu entry does not pass files to quillmere"
grep -q '^MimeType=application/vnd.ms-outlook;' "$prefix/share/applications/example.tarnwick.Quillmere.desktop" ||
  fail "the menu entry does not declare the message type"
grep -q 'glob pattern="\*.msg"' "$prefix/share/mime/packages/example.tarnwick.Quillmere.xml" ||
  fail "no MIME type for .msg files"
desktop=$prefix/share/applications/example.tarnwick.Quillmere.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/example.tarnwick.Quillmere.metainfo.xml" \
    >/dev/null || fail "appstreamcli validate"
fi
for size in 16 22 24 32 48 64 128 256; do
  [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/quillmere.png" ] || fail "icon ${size}"
done
for page in "$prefix"/share/man/man1/*; do
  man -l -Tutf8 "$page" >/dev/null 2>"$work/man.err" && [ ! -s "$work/man.err" ] ||
    fail "manual page $(basename "$page"): $(cat "$work/man.err")"
done
for page in quillmere quillmere-batch quillmere-rtfprint quillmere-msg2rtf; do
  [ -e "$prefix/share/man/man1/$page.1.gz" ] || fail "no $page(1)"
done
# The batch program starts from the installed tree through its bin link, without a display.
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/quillmere-batch" --help >"$work/batch-help.txt" 2>&1 &&
  grep -q "Usage: quillmere-batch" "$work/batch-help.txt" ||
  fail "installed quillmere-batch --help: $(head -c 300 "$work/batch-help.txt")"

if ! command -v dpkg-deb >/dev/null || ! command -v cpack >/dev/null; then
  echo "no dpkg-deb or cpack: the package is not checked"
  exit $status
fi
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack"
}
deb=$(ls "$work"/deb/quillmere_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
  fail "no .deb was made"
  exit $status
fi
contents=$(dpkg-deb -c "$deb")
for path in ./usr/lib/quillmere/quillmere ./usr/lib/quillmere/MSG2RTF ./usr/bin/quillmere \
            ./usr/lib/quillmere/quillmere-batch ./usr/bin/quillmere-batch \
            ./usr/share/applications/example.tarnwick.Quillmere.desktop \
            ./usr/share/icons/hicolor/48x48/apps/quillmere.png ./usr/share/man/man1/quillmere.1.gz \
            ./usr/share/man/man1/quillmere-batch.1.gz ./usr/share/doc/quillmere/copyright \
            ./usr/share/doc/quillmere/changelog.gz ./usr/bin/quillmere-msg2rtf; do
  grep -q " $path\( \|$\)" <<<"$contents" || fail "package lacks $path"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6webenginecore6 libqt6webenginecore6-bin qt6-image-formats-plugins \
    libcups2 libstdc++6; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# The fonts mail is printed in; without them text in those scripts, and emoji, print as blanks.
recommends=$(dpkg-deb -f "$deb" Recommends)
for wanted in fonts-liberation2 fonts-noto-cjk fonts-noto-color-emoji; do
  grep -q "$wanted" <<<"$recommends" || fail "Recommends lacks $wanted: $recommends"
done

# lintian: no errors (the warnings that stay are explained in docs/lintian.md).
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$work/lintian.txt" 2>&1
  if grep -q '^E: ' "$work/lintian.txt"; then
    fail "lintian errors: $(grep '^E: ' "$work/lintian.txt")"
  fi
else
  echo "no lintian: the package's policy is not checked"
fi
# Built hardened with Debian 12's flags: stack protector, fortified calls, full RELRO with
# immediate binding, PIE. (Control-flow protection is not among Debian 12's flags.) The print
# program and MSG2RTF are compiled fortified too, but every call of theirs the compiler could
# check was proven safe (and MSG2RTF's linked-in C++ runtime is not built fortified), so
# hardening-check finds no checked call in them to count.
if command -v hardening-check >/dev/null; then
  for program in quillmere quillmere-batch quillmere-rtfprint:--nofortify MSG2RTF:--nofortify; do
    options=(--nocfprotection)
    [ "${program#*:}" != "$program" ] && options+=("${program#*:}")
    program=${program%%:*}
    hardening-check "${options[@]}" "$app/$program" >"$work/hardening.txt" 2>&1 ||
      fail "hardening-check $program: $(grep -v ': yes' "$work/hardening.txt" | tr '\n' ' ')"
  done
else
  echo "no hardening-check: the hardening flags are not checked"
fi

# Into a throw-away root: dpkg's database there starts empty, so dependencies are the host's.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless \
  --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log"
  fail "dpkg -i"
}
"$root/usr/lib/quillmere/MSG2RTF" >"$work/usage.txt" 2>&1
[ $? -eq 1 ] && grep -q "Usage: MSG2RTF" "$work/usage.txt" || fail "installed MSG2RTF does not start"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/quillmere-batch" --help >"$work/batch-usage.txt" 2>&1
[ $? -eq 0 ] && grep -q "Usage: quillmere-batch" "$work/batch-usage.txt" ||
  fail "installed quillmere-batch does not start: $(head -c 300 "$work/batch-usage.txt")"
exit $status
