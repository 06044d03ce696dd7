#!/usr/bin/env bash
# The Windows .zip as a user meets it: unpacked into a folder whose name has
# a space and a non-ASCII letter, it holds the programs, the README, the
# copyright file, the GPL's text, a note of where the source is (the source
# archive beside the zip, which holds the source tree without its builds,
# and the Debian source packages of the libraries linked in), libsndfile's,
# libxmp's and libsoxr's licences and copyright files, the example and the HTML
# manuals; run
# from there under Wine, with configuration files, XI files, folders and
# banks named in non-ASCII letters, each program gives the Linux build's
# output (line ends aside) and files, byte for byte.
#   windows_package_test.sh CMAKE CPACK BUILD_DIR SOURCE_DIR LINUX_DIR RUN_WINDOWS
set -euo pipefail
cmake=$1 cpack=$2 build=$3 source=$4 linux=$5 run_windows=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine reads its own command line in the host's character set: UTF-8.
export LC_ALL=C.UTF-8

fail() { echo "$*" >&2; exit 1; }

"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
zip=$(ls "$work"/packages/*.zip)
echo "package: $(basename "$zip")"
unpacked="$work/Bänke test"
mkdir "$unpacked"
(cd "$unpacked" && "$cmake" -E tar xf "$zip")
top="$unpacked/$(basename "$zip" .zip)"
[ -d "$top" ] || fail "the zip has no top folder $(basename "$top")"

programs=(fenwaro fenwaro-dump)
[ -f "$build/fenwaro-play.exe" ] && programs+=(fenwaro-play)
[ -f "$build/fenwaro-import.exe" ] && programs+=(fenwaro-import)
for program in "${programs[@]}"; do
  [ -f "$top/$program.exe" ] || fail "no $program.exe"
  [ -f "$top/manuals/$program.1.html" ] || fail "no manuals/$program.1.html"
done
for file in README.md doc/using.md doc/formats.md doc/building.md example/demo.ini example/xi/organ.xi example/xi/pad.xi example/xi/kit.xi; do
  [ -f "$top/$file" ] || fail "no $file"
  cmp "$top/$file" "$source/$file"
done
cmp "$top/copyright.txt" "$source/doc/copyright"
cmp "$top/COPYING.txt" "$source/COPYING"
version=$(basename "$zip" .zip)
version=${version#fenwaro-}
version=${version%-windows-x86_64}
grep -q "^The corresponding source of this zip is fenwaro-$version-Source.zip" "$top/SOURCE.txt" ||
  { cat "$top/SOURCE.txt" >&2; fail "SOURCE.txt does not name the source archive fenwaro-$version-Source.zip"; }
grep -q 'General Public License, version 2 or (at your option) any later version' "$top/SOURCE.txt" ||
  fail "SOURCE.txt does not name fenwaro's licence"
[ "$(grep -c $'\r$' "$top/SOURCE.txt")" = "$(wc -l <"$top/SOURCE.txt")" ] || fail "SOURCE.txt has lines without CR LF"
# A library the build fetched names Debian's source package and its version, as the .dsc beside it has them.
library() {  # NAME PACKAGE LICENCE-FILE
  local name=$1 package=$2 licence=$3 dsc
  grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$top/licences/$package-COPYING.txt" || fail "no $package licence"
  dsc=$(ls "$build/$name-source/${package}_"*.dsc 2>/dev/null | head -n 1)
  if [ -n "$dsc" ]; then
    local debian_version
    debian_version=$(basename "$dsc" .dsc)
    debian_version=${debian_version#${package}_}
    tr -d '\r' <"$top/SOURCE.txt" | grep -qx "    Debian's source package $package, version $debian_version" ||
      { cat "$top/SOURCE.txt" >&2; fail "SOURCE.txt does not name $package $debian_version"; }
    cmp "$top/licences/$package-copyright.txt" "$(dirname "$dsc")/$package-${debian_version%%-*}/debian/copyright"
    cmp "$top/licences/$package-COPYING.txt" "$(dirname "$dsc")/$package-${debian_version%%-*}/$licence"
    echo "$package: Debian's $debian_version, its licence and copyright file in the zip"
  fi
}
if [ -f "$build/fenwaro-dump.exe" ] && grep -q '^SNDFILE_FOUND:INTERNAL=1' "$build/CMakeCache.txt"; then
  library sndfile libsndfile COPYING
fi
if [ -f "$build/fenwaro-import.exe" ]; then
  library xmp libxmp docs/COPYING.LIB
  if grep -q '^SOXR_FOUND:INTERNAL=1' "$build/CMakeCache.txt"; then
    library soxr libsoxr COPYING.LGPL
  fi
fi

# The source archive beside the zip: the source tree with COPYING, without
# the build directories, Git's files or npm's.
"$cpack" --config "$build/CPackSourceConfig.cmake" -B "$work/source" >"$work/cpack-source.log" 2>&1 ||
  { cat "$work/cpack-source.log"; exit 1; }
archive=$work/source/fenwaro-$version-Source.zip
[ -f "$archive" ] || fail "no source archive fenwaro-$version-Source.zip: $(ls "$work/source")"
mkdir "$work/source/unpacked"
(cd "$work/source/unpacked" && "$cmake" -E tar xf "$archive")
source_top=$work/source/unpacked/fenwaro-$version-Source
for file in CMakeLists.txt CMakePresets.json COPYING doc/copyright src/host/version_text.cpp \
            cmake/toolchains/mingw-w64-x86_64.cmake cmake/source-libraries.cmake cmake/windows-source.txt.in; do
  cmp "$source_top/$file" "$source/$file" || fail "the source archive's $file is not the source tree's"
done
leftovers=$(cd "$source_top" && { ls -d build* out 2>/dev/null || true; find . -name .git -o -name node_modules; } | head -5)
[ -z "$leftovers" ] || fail "the source archive holds a build, Git's or npm's files: $leftovers"
echo "source archive: $(basename "$archive"), $(cd "$source_top" && find . -type f | wc -l) files"
# The studio page, when the build was given one, as it was built; else none.
if [ -n "${FENWARO_STUDIO_HTML:-}" ]; then
  cmp "$FENWARO_STUDIO_HTML" "$top/fenwaro-studio.html" || fail "no fenwaro-studio.html as built"
  echo "the studio page is in the zip"
else
  [ ! -e "$top/fenwaro-studio.html" ] || fail "a studio page that the build was not given"
fi
echo "contents: $(cd "$top" && find . -type f | sort | tr '\n' ' ')"

# One run of a program of the package, in the folder given, and of the Linux
# build's in its twin: exit code and console lines (CR LF counted as LF).
windows() {  # DIR PROGRAM ARGS...
  local dir=$1 program=$2
  shift 2
  local code=0
  (cd "$dir" && "$run_windows" "$top/$program.exe" "$@" </dev/null >"$dir.out" 2>&1) || code=$?
  tr -d '\r' <"$dir.out" >"$dir.txt"
  echo "$code" >"$dir.code"
}
linux() {  # DIR PROGRAM ARGS...
  local dir=$1 program=$2
  shift 2
  local code=0
  (cd "$dir" && "$linux/$program" "$@" </dev/null >"$dir.txt" 2>&1) || code=$?
  echo "$code" >"$dir.code"
}
# Both runs agree in exit code, console and the files named.
same() {  # WHAT WIN_DIR LINUX_DIR FILES...
  local what=$1 win=$2 lin=$3
  shift 3
  cmp "$win.code" "$lin.code" || fail "$what: exit code $(cat "$win.code") on Windows, $(cat "$lin.code") on Linux"
  cmp "$win.txt" "$lin.txt" || { diff "$win.txt" "$lin.txt" >&2 || true; fail "$what: the console lines differ"; }
  local file
  for file in "$@"; do
    [ -f "$win/$file" ] || { cat "$win.txt" >&2; fail "$what: Windows made no $file"; }
    cmp "$win/$file" "$lin/$file" || fail "$what: $file differs"
  done
  echo "$what: exit code $(cat "$win.code"), $(wc -l <"$win.txt") console lines and $# files as on Linux"
}

# The example, where the package puts it.
mkdir "$work/example-linux"
cp -r "$source/example" "$work/example-linux/"
windows "$top" fenwaro 'example\demo.ini' demo
linux "$work/example-linux" fenwaro 'example\demo.ini' demo
same "the example" "$top" "$work/example-linux" demo.fff demo.dat

# Non-ASCII names everywhere: the configuration file, its bank text, its XI
# folder and files (UTF-8, as an editor writes them today), the bank.
mkdir -p "$work/input/Klänge"
cp "$source/example/xi/organ.xi" "$work/input/Klänge/örgel.xi"
cp "$source/example/xi/pad.xi" "$work/input/Klänge/Pädchen.xi"
printf 'Bank text=Bänke für Öhrchen\r\nXI directory=Klänge\\ die Klänge\r\nMidi bank=1\r\n1 örgel.xi\r\n89 Pädchen.xi\r\n' \
  >"$work/input/bänk.ini"
cp -r "$work/input" "$top/Übung"
cp -r "$work/input" "$work/utf8-linux"
windows "$top/Übung" fenwaro bänk.ini bänk
linux "$work/utf8-linux" fenwaro bänk.ini bänk
same "UTF-8 names" "$top/Übung" "$work/utf8-linux" bänk.fff bänk.dat
grep -q 'Creating: bänk.fff' "$top/Übung.txt" || fail "no \"Creating: bänk.fff\" line"

# The same through absolute paths with the drive letter and backslashes.
cp -r "$work/input" "$top/Übung 2"
mkdir "$top/Übung 2/Bänke"
dos_top="Z:${top//\//\\}"
windows "$top/Übung 2" fenwaro "$dos_top\\Übung 2\\bänk.ini" "$dos_top\\Übung 2\\Bänke\\bänk"
[ "$(cat "$top/Übung 2.code")" = 0 ] || { cat "$top/Übung 2.txt" >&2; fail "absolute paths: exit code $(cat "$top/Übung 2.code")"; }
cmp "$top/Übung 2/Bänke/bänk.fff" "$work/utf8-linux/bänk.fff"
cmp "$top/Übung 2/Bänke/bänk.dat" "$work/utf8-linux/bänk.dat"
echo "absolute DOS paths: the same bank"

# A configuration file made under DOS: the same bank text, folder and names
# in code page 437 (a umlaut 84, o umlaut 94); the same XI files are found,
# and the bank is the Linux build's from a file that differs only in the
# encoding of those names.
mkdir -p "$top/Übung 437" "$work/437-linux"
cp -r "$work/input/Klänge" "$top/Übung 437/"
cp -r "$work/input/Klänge" "$work/437-linux/"
printf 'Bank text=B\x84nke\r\nXI directory=Kl\x84nge\\ \r\nMidi bank=1\r\n1 \x94rgel.xi\r\n89 P\x84dchen.xi\r\n' \
  >"$top/Übung 437/dos.ini"
printf 'Bank text=B\x84nke\r\nXI directory=Klänge\\ \r\nMidi bank=1\r\n1 örgel.xi\r\n89 Pädchen.xi\r\n' \
  >"$work/437-linux/dos.ini"
windows "$top/Übung 437" fenwaro dos.ini bänk
linux "$work/437-linux" fenwaro dos.ini bänk
[ "$(cat "$top/Übung 437.code")" = 0 ] || { cat "$top/Übung 437.txt" >&2; fail "code page 437: exit code"; }
! grep -q ERROR "$top/Übung 437.txt" || { cat "$top/Übung 437.txt" >&2; fail "code page 437: an XI file not found"; }
# The progress lines print the names' bytes as the file has them, right-aligned in 11.
grep -qF "$(printf '      \x94rgel.xi ----->  MidiPrg:  1')" "$top/Übung 437.txt" || fail "no progress line for \\x94rgel.xi"
grep -qF "$(printf '    P\x84dchen.xi ----->  MidiPrg: 89')" "$top/Übung 437.txt" || fail "no progress line for P\\x84dchen.xi"
cmp "$top/Übung 437/bänk.fff" "$work/437-linux/bänk.fff"
cmp "$top/Übung 437/bänk.dat" "$work/437-linux/bänk.dat"
echo "code page 437 names: the same bank"

# The inspector and the player on the bank of non-ASCII names.
cp -r "$top/Übung" "$top/Prüfung"
cp -r "$work/utf8-linux" "$work/check-linux"
windows "$top/Prüfung" fenwaro-dump bänk.fff
linux "$work/check-linux" fenwaro-dump bänk.fff
same "fenwaro-dump bänk.fff" "$top/Prüfung" "$work/check-linux"
grep -q 'the bank is consistent' "$top/Prüfung.txt" || fail "fenwaro-dump does not find the bank consistent"
windows "$top/Prüfung" fenwaro-dump --json bänk.fff
linux "$work/check-linux" fenwaro-dump --json bänk.fff
same "fenwaro-dump --json bänk.fff" "$top/Prüfung" "$work/check-linux"
if [[ " ${programs[*]} " == *" fenwaro-play "* ]]; then
  # The WAV file is written through the programs' own file calls, so its name may hold any letter too.
  windows "$top/Prüfung" fenwaro-play bänk.fff Örgel.wav -p 1 -k 48,60 -d 0.5 -r 0.5
  linux "$work/check-linux" fenwaro-play bänk.fff Örgel.wav -p 1 -k 48,60 -d 0.5 -r 0.5
  same "fenwaro-play bänk.fff Örgel.wav" "$top/Prüfung" "$work/check-linux" Örgel.wav
fi
if [[ " ${programs[*]} " == *" fenwaro-import "* ]]; then
  # A module, recordings and a SoundFont, made by the Linux side, imported into a folder
  # of non-ASCII letters, and the bank of what came out.
  mkdir "$top/Stücke" "$work/import-linux"
  "$linux/tests/write_import_inputs" "$work/import-linux"
  cp -r "$work/import-linux/." "$top/Stücke/"
  windows "$top/Stücke" fenwaro-import song.xm sine.wav wide.aiff Bänke
  linux "$work/import-linux" fenwaro-import song.xm sine.wav wide.aiff Bänke
  same "fenwaro-import song.xm sine.wav wide.aiff Bänke" "$top/Stücke" "$work/import-linux" \
    Bänke/song.ini Bänke/01piano.xi Bänke/02string.xi Bänke/01sine.xi Bänke/01wide.xi
  windows "$top/Stücke" fenwaro-import tune.s3m lead.it bass.mod Module
  linux "$work/import-linux" fenwaro-import tune.s3m lead.it bass.mod Module
  same "fenwaro-import tune.s3m lead.it bass.mod Module" "$top/Stücke" "$work/import-linux" \
    Module/tune.ini Module/01organ.xi Module/01lead.xi Module/01bass.xi
  windows "$top/Stücke" fenwaro-import font.sf2 Klänge
  linux "$work/import-linux" fenwaro-import font.sf2 Klänge
  same "fenwaro-import font.sf2 Klänge" "$top/Stücke" "$work/import-linux" Klänge/font.ini Klänge/01organ.xi Klänge/06flute.xi Klänge/k36low.xi Klänge/k38tone.xi
  windows "$top/Stücke" fenwaro 'Bänke\song.ini' lied
  linux "$work/import-linux" fenwaro 'Bänke\song.ini' lied
  same "fenwaro on the imported files" "$top/Stücke" "$work/import-linux" lied.fff lied.dat
  windows "$top/Stücke" fenwaro-import notes.txt Rest
  linux "$work/import-linux" fenwaro-import notes.txt Rest
  same "fenwaro-import notes.txt" "$top/Stücke" "$work/import-linux"
  [ "$(cat "$top/Stücke.code")" = 2 ] || fail "fenwaro-import notes.txt: exit code $(cat "$top/Stücke.code"), not 2"
fi
