#!/usr/bin/env bash
# Checks what a user installs: builds the Debian package (scripts/package.sh),
# installs the same build into a staging folder and checks its file list, the
# desktop file, the AppStream metadata, the manual pages and the one version;
# then checks the package's contents and control fields with dpkg-deb.
# Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/package.sh
out=build-package

failures=0
fail() { echo "check-package: $*" >&2; failures=$((failures + 1)); }

. scripts/scratch-folder.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrane-package.XXXXXX")
# As root the folder is a tmpfs of its own, gone when unmounted; otherwise the
# staged and the unpacked files are removed by the names they should have, and
# anything else in there stays to be looked at.
scratch_mount "$work" || true
cleanup() {
  local names=() file
  for file in ${expected_files:-}; do
    names+=("stage/$file" "unpacked/$file")
  done
  scratch_end "$work" "${names[@]}" stage/ unpacked/
}
trap cleanup EXIT

# The version as project() states it: every other version must agree with it.
version=$(sed -n 's/^project(Kestrane VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "check-package: no version in CMakeLists.txt" >&2; exit 1; }
echo "== Version $version"

appstream_id=example.kestrane.Kestrane
expected_files="\
usr/bin/kestrane
usr/bin/kestrane-scan
usr/share/applications/kestrane.desktop
usr/share/doc/kestrane/changelog.gz
usr/share/doc/kestrane/copyright
usr/share/icons/hicolor/256x256/apps/kestrane.png
usr/share/icons/hicolor/scalable/apps/kestrane.svg
usr/share/man/man1/kestrane-scan.1.gz
usr/share/man/man1/kestrane.1.gz
usr/share/metainfo/$appstream_id.metainfo.xml"

echo "== Staged installation"
stage=$work/stage
DESTDIR=$stage cmake --install "$out" --prefix /usr >/dev/null
staged_files=$(cd "$stage" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [[ $staged_files != "$expected_files" ]]; then
  fail "the installation does not hold the expected files:"
  diff <(echo "$expected_files") <(echo "$staged_files") >&2 || true
fi

expect_type() {  # FILE PATTERN: `file` must describe FILE so
  local description
  description=$(file -b "$stage/$1")
  [[ $description =~ $2 ]] || fail "$1 is \"$description\", not /$2/"
}
expect_type usr/bin/kestrane '^ELF 64-bit LSB pie executable'
expect_type usr/bin/kestrane-scan '^ELF 64-bit LSB pie executable'
expect_type usr/share/icons/hicolor/256x256/apps/kestrane.png '^PNG image data, 256 x 256,'
expect_type usr/share/icons/hicolor/scalable/apps/kestrane.svg '^SVG Scalable Vector Graphics image'

echo "== desktop-file-validate"
desktop-file-validate "$stage/usr/share/applications/kestrane.desktop" || fail "the desktop file is not valid"

echo "== appstreamcli validate"
metainfo=$stage/usr/share/metainfo/$appstream_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "the AppStream metadata is not valid"
# The metadata and the desktop file, icon and programs it names, as installed.
appstreamcli validate-tree --no-net "$stage" || fail "the installed tree does not pass AppStream's checks"

echo "== Manual pages"
for page in kestrane-scan kestrane; do
  file=$stage/usr/share/man/man1/$page.1.gz
  gzip -t "$file" || { fail "$page.1.gz is not a good gzip file"; continue; }
  warnings=$(gzip -dc "$file" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1) || fail "groff failed on $page.1"
  [[ -z $warnings ]] || fail "groff warns about $page.1: $warnings"
  grep -q "^\.TH .* \"Kestrane $version\"" <(gzip -dc "$file") || fail "$page.1 does not name version $version"
done
# Every option that a program's --help lists has an entry in its manual page.
check_options_documented() {  # PAGE
  local page_text options option
  page_text=$(gzip -dc "$stage/usr/share/man/man1/$1.1.gz")
  options=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$stage/usr/bin/$1" --help |
    sed -n '/^Options:/,/^$/p' | grep -oE '(^|[ ,])--?[[:alnum:]][-[:alnum:]]*' | sed 's/^[ ,]*//')
  [[ -n $options ]] || fail "found no options in $1 --help"
  for option in $options; do
    grep -E '^\.(B|BR|TP) ' <<<"$page_text" | grep -F -- "${option//-/\\-}" >/dev/null ||
      fail "$1.1 does not describe $option"
  done
}
check_options_documented kestrane-scan
check_options_documented kestrane

echo "== One version"
expect_output() {  # EXPECTED COMMAND...
  local expected=$1 got
  shift
  got=$("$@" 2>&1) || fail "'$*' failed"
  [[ $got == "$expected" ]] || fail "'$*' printed \"$got\", not \"$expected\""
}
expect_output "kestrane-scan $version" "$stage/usr/bin/kestrane-scan" --version
# The window answers with no display to reach.
expect_output "kestrane $version" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$stage/usr/bin/kestrane" --version
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || fail "the AppStream release is not $version"

echo "== The package"
debs=("$out"/kestrane_*.deb)
arch=$(dpkg --print-architecture)
deb=$out/kestrane_${version}_$arch.deb
if [[ ${#debs[@]} -ne 1 || ${debs[0]} != "$deb" ]]; then
  fail "expected one package, $deb; found: ${debs[*]}"
fi
if [[ -f $deb ]]; then
  field() { dpkg-deb -f "$deb" "$1"; }
  expect_field() {  # NAME PATTERN
    local value
    value=$(field "$1")
    [[ $value =~ $2 ]] || fail "control field $1 is \"$value\", not /$2/"
  }
  dpkg-deb -I "$deb" control
  expect_field Package '^kestrane$'
  expect_field Version "^${version//./\\.}$"
  expect_field Architecture "^$arch$"
  expect_field Maintainer '^[^<>]+ <[^@<>]+@[^@<>]+>$'
  expect_field Homepage '^https://kestrane\.example/$'
  expect_field Section '^utils$'
  expect_field Priority '^optional$'
  expect_field Description '^find empty folders and remove them on request'

  # What the programs need to run, found by dpkg-shlibdeps, and nothing to build with.
  depends=$(field Depends)
  depends_names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g; /^$/d')
  for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6; do
    grep -qxF "$needed" <<<"$depends_names" || fail "Depends does not name $needed: $depends"
  done
  for name in $depends_names; do
    case $name in
      *-dev | *-dev:* | cmake | ninja-build | g++* | gcc* | qt6-*tools*) fail "Depends names a build tool or a -dev package: $name" ;;
    esac
  done

  # The same files as the staged installation, owned by root, with the usual modes.
  listing=$(dpkg-deb -c "$deb")
  packaged_files=$(echo "$listing" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)
  if [[ $packaged_files != "$expected_files" ]]; then
    fail "the package does not hold the expected files:"
    diff <(echo "$expected_files") <(echo "$packaged_files") >&2 || true
  fi
  echo "$listing" | awk '$2 != "root/root" {exit 1}' || fail "files in the package not owned by root: $listing"
  echo "$listing" | awk '$1 !~ /^d/ && $6 ~ /usr\/bin\// && $1 != "-rwxr-xr-x" {exit 1}' || fail "programs in the package are not 0755"
  echo "$listing" | awk '$1 !~ /^d/ && $6 !~ /usr\/bin\// && $1 != "-rw-r--r--" {exit 1}' || fail "data files in the package are not 0644"

  # The packaged (stripped) programs still run.
  dpkg-deb -x "$deb" "$work/unpacked"
  for program in kestrane kestrane-scan; do
    [[ $(file -b "$work/unpacked/usr/bin/$program") == *", stripped" ]] || fail "the packaged $program is not stripped"
  done
  expect_output "kestrane-scan $version" "$work/unpacked/usr/bin/kestrane-scan" --version
  expect_output "kestrane $version" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$work/unpacked/usr/bin/kestrane" --version
fi

if [[ $failures -ne 0 ]]; then
  echo "Package checks: $failures failed." >&2
  exit 1
fi
echo "Package checks passed."
