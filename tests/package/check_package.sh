#!/usr/bin/env bash
# Builds the Debian package from the build tree with cpack into a temporary
# folder and checks it as apt and dpkg see it: the control fields, the
# dependencies dpkg-shlibdeps found, every file at its place with its mode,
# one version throughout, and lintian without an error.
set -u

usage="usage: check_package.sh BUILD_DIR VERSION RELEASE_DATE"
build=${1:?$usage}
version=${2:?$usage}
release_date=${3:?$usage}

step() { E2E_STEP=$*; echo "step: $*"; }
fail() { echo "FAIL in step \"$E2E_STEP\": $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-parsechangelog lintian readelf file; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "cpack builds the package"
# cpack first brings the tree up to date; done here under the usual umask,
# so that a tree changed since the build is not relinked root-only under the
# programs that other tests run.
cmake --build "$build" >"$work/build.log" 2>&1 || fail "the build failed: $(tail -n 20 "$work/build.log")"
# A builder's umask that would make the folders root-only must not reach them.
umask 077
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$work/out/horalind_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"), only: $(ls "$work/out")"

step "the control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = horalind ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is \"$(field Architecture)\""
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | head -1)" = "Arbeitszeit für Projekte erfassen" ] ||
  fail "the synopsis is \"$(field Description | head -1)\""

# One dependency per line, "name" or "name (>= version)".
list_field() { field "$1" | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -v '^$'; }
depends=$(list_field Depends)
recommends=$(list_field Recommends)
echo "Depends: $(field Depends)"
echo "Recommends: $(field Recommends)"
grep -qx 'qt6-translations-l10n' <<<"$recommends" || fail "qt6-translations-l10n is not recommended"
grep -qx 'qt6-qpa-plugins' <<<"$depends" || fail "the Qt platform plugins are no dependency"

step "the files at their places"
# Regular files and their modes; every entry belongs to root.
dpkg-deb --contents "$deb" >"$work/contents"
awk '$2 != "root/root" {print}' "$work/contents" | grep -q . &&
  fail "entries not owned by root: $(awk '$2 != "root/root"' "$work/contents")"
actual=$(awk '$1 ~ /^-/ {sub(/^\.\//, "/", $6); print $1, $6}' "$work/contents" | sort)
expected=$(
  {
    echo "-rwxr-xr-x /usr/bin/horalind"
    echo "-rwxr-xr-x /usr/bin/horalind-report"
    echo "-rw-r--r-- /usr/share/applications/de.horalind.Horalind.desktop"
    echo "-rw-r--r-- /usr/share/metainfo/de.horalind.Horalind.metainfo.xml"
    echo "-rw-r--r-- /usr/share/icons/hicolor/scalable/apps/de.horalind.Horalind.svg"
    for size in 16 22 24 32 48 64 128 256; do
      echo "-rw-r--r-- /usr/share/icons/hicolor/${size}x${size}/apps/de.horalind.Horalind.png"
    done
    echo "-rw-r--r-- /usr/share/man/man1/horalind.1.gz"
    echo "-rw-r--r-- /usr/share/man/man1/horalind-report.1.gz"
    echo "-rw-r--r-- /usr/share/doc/horalind/copyright"
    echo "-rw-r--r-- /usr/share/doc/horalind/changelog.gz"
  } | sort)
[ "$actual" = "$expected" ] ||
  fail "the files differ from the expected ones:$(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]')"

# Every folder 0755.
odd=$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print $1, $6}' "$work/contents")
[ -z "$odd" ] || fail "folders with other modes: $odd"
for dir in /usr/share/doc/horalind /usr/share/applications /usr/share/metainfo /usr/share/man/man1; do
  grep -q "^drwxr-xr-x .* \.$dir/\$" "$work/contents" || fail "no folder $dir"
done

root=$work/root
dpkg-deb -x "$deb" "$root"

step "the dependencies come from the libraries the binaries load"
# Every shared library a program needs is provided by a package that
# Depends names with a minimum version, as dpkg-shlibdeps writes it.
for bin in horalind horalind-report; do
  file -b "$root/usr/bin/$bin" | grep -q ', stripped' || fail "$bin is not stripped: $(file -b "$root/usr/bin/$bin")"
  ! readelf -S "$root/usr/bin/$bin" | grep -Eq '\.comment|\.note ' || fail "$bin keeps the .comment or .note section"
  for soname in $(readelf -d "$root/usr/bin/$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v so="$soname" '$1 == so {print $NF; exit}')
    [ -n "$path" ] || fail "$soname, needed by $bin, is not on this system"
    pkg=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$pkg" ] || pkg=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$pkg" ] || fail "no package holds $path"
    awk -v p="$pkg" '$1 == p {found = 1} END {exit !found}' <<<"$depends" ||
      fail "$bin needs $soname of $pkg; Depends lacks it"
  done
done
for qt in libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -Eq "^$qt \(>= 6\.[^)]+\)$" <<<"$depends" || fail "Depends has no minimum version of $qt"
done

step "one version throughout"
out=$("$root/usr/bin/horalind-report" --version) || fail "the packaged horalind-report does not run"
[ "$out" = "horalind-report $version" ] || fail "--version says \"$out\""
metainfo=$root/usr/share/metainfo/de.horalind.Horalind.metainfo.xml
grep -q "<release version=\"$version\" date=\"$release_date\"/>" "$metainfo" ||
  fail "the metainfo's release is $(grep '<release ' "$metainfo")"
for page in horalind horalind-report; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .* \"$release_date\" \"Horalind $version\"" ||
    fail "$page(1) carries another version: $(zcat "$root/usr/share/man/man1/$page.1.gz" | grep '^\.TH')"
done
zcat "$root/usr/share/doc/horalind/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's latest entry is $(dpkg-parsechangelog -l "$work/changelog" -S Version)"
[ "$(date -u -d "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" +%F)" = "$release_date" ] ||
  fail "the changelog's latest entry is of $(dpkg-parsechangelog -l "$work/changelog" -S Date), the release of $release_date"

step "lintian finds no error"
# Root is warned about but allowed; the tags are shown either way.
lintian --fail-on error --no-tag-display-limit "$deb" 2>&1 | grep -v '^running with root privileges' | tee "$work/lintian"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors"

echo "PASS: $(basename "$deb") with $(wc -l <<<"$actual") files, Version $version"
