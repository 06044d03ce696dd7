#!/usr/bin/env bash
# The .deb as a user gets it: unpacked with dpkg -x, it holds the README, the
# copyright file in Debian's machine-readable form, which puts fenwaro under
# the GPL version 2 or later and names the source archive beside the package,
# and the example; the source archive holds the source tree without its
# builds, and builds a converter that makes the same bank; its
# fenwaro converts the installed example to the same bytes as the build's own
# does the source tree's, its manual pages format without a warning, and its
# dependencies are declared.
#   package_test.sh CPACK BUILD_DIR SOURCE_DIR BUILT_FENWARO [EMULATOR...]
set -euo pipefail
cpack=$1 build=$2 source=$3 built=$4
shift 4
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
package=$(ls "$work"/packages/*.deb)
echo "package: $(basename "$package")"

description=$(dpkg-deb -f "$package" Description)
echo "Description: $description"
# Two CMake strings joined as a list leave a ";" stuck to the next word.
! [[ $description =~ \;[^[:space:]] ]] || { echo "a stray \";\" in the description" >&2; exit 1; }
[[ $description == *"FastTracker 2 XI instruments"* ]] || { echo "the description lost its text" >&2; exit 1; }

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6; do
  [[ $depends == *"$library "* || $depends == *"$library," ]] || { echo "no dependency on $library" >&2; exit 1; }
done
if dpkg-deb -c "$package" | grep '/usr/bin/fenwaro-play$' >/dev/null; then
  echo "fenwaro-play is in the package"
  [[ $depends == *libsndfile1* ]] || { echo "fenwaro-play without a dependency on libsndfile1" >&2; exit 1; }
fi

if dpkg-deb -c "$package" | grep '/usr/bin/fenwaro-import$' >/dev/null; then
  echo "fenwaro-import is in the package"
  [[ $depends == *libxmp4* ]] || { echo "fenwaro-import without a dependency on libxmp4" >&2; exit 1; }
fi

dpkg -x "$package" "$work/root"
for program in fenwaro fenwaro-dump; do
  [ -x "$work/root/usr/bin/$program" ] || { echo "no /usr/bin/$program" >&2; exit 1; }
done

# The studio page, when the build was given one (FENWARO_STUDIO_HTML), as it was built; else none.
studio=$work/root/usr/share/fenwaro/fenwaro-studio.html
if [ -n "${FENWARO_STUDIO_HTML:-}" ]; then
  cmp "$FENWARO_STUDIO_HTML" "$studio" || { echo "no /usr/share/fenwaro/fenwaro-studio.html as built" >&2; exit 1; }
  echo "the studio page is in the package"
else
  [ ! -e "$studio" ] || { echo "a studio page that the build was not given" >&2; exit 1; }
fi

# The documentation: the README and the example as in the source tree, the
# copyright file with the fields of Debian's format.
doc=$work/root/usr/share/doc/fenwaro
for file in README.md doc/using.md doc/formats.md doc/building.md example/demo.ini example/xi/organ.xi example/xi/pad.xi example/xi/kit.xi; do
  [ -f "$doc/$file" ] || { echo "no /usr/share/doc/fenwaro/$file" >&2; exit 1; }
  cmp "$doc/$file" "$source/$file"
done
diff -r "$doc/example" "$source/example"
[ -f "$doc/copyright" ] || { echo "no /usr/share/doc/fenwaro/copyright" >&2; exit 1; }
[ "$(head -n 1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  { echo "copyright: not in Debian's machine-readable format" >&2; exit 1; }
for field in "Upstream-Name: fenwaro" "Files: \*" "Copyright: ." "License: ."; do
  grep -q "^$field" "$doc/copyright" || { echo "copyright: no \"$field\" field" >&2; exit 1; }
done
# Every licence that a Files paragraph names ("A and B", "A or B") has its
# text there or in a License paragraph of its own.
awk -v RS= '
  { license = ""; text = 0
    n = split($0, lines, "\n")
    for (i = 1; i <= n; i++) {
      if (lines[i] ~ /^License:/) { license = lines[i]; sub(/^License: */, "", license); text = (i < n && lines[i + 1] ~ /^ /) }
      else if (license != "" && lines[i] !~ /^ /) break
    }
    if (license == "") next
    if ($0 ~ /^Files:/) { if (!text) wanted[license] = 1 } else if (text) { defined[license] = 1 }
  }
  END {
    for (expression in wanted) {
      count = split(expression, names, / (and|or) /)
      for (i = 1; i <= count; i++) if (!(names[i] in defined)) { print "copyright: no text for the licence " names[i]; bad = 1 }
    }
    exit bad
  }' "$doc/copyright" >&2
# fenwaro's own files, under the GPL version 2 or later, and where their source is.
[ "$(grep -A2 -x 'Files: \*' "$doc/copyright")" = $'Files: *\nCopyright: 2026 the fenwaro authors\nLicense: GPL-2+' ] ||
  { echo "copyright: fenwaro's files are not under GPL-2+" >&2; exit 1; }
grep -q '^License: GPL-2+$' "$doc/copyright" && grep -q 'any later version' "$doc/copyright" ||
  { echo "copyright: no text of GPL-2+" >&2; exit 1; }
grep -q '^Source: .*source archive' "$doc/copyright" || { echo "copyright: no Source field naming the source archive" >&2; exit 1; }
grep -q 'fenwaro-VERSION-Source.tar.gz beside the .deb' "$doc/copyright" ||
  { echo "copyright: the .deb's source archive is not named" >&2; exit 1; }
echo "documentation: $(cd "$doc" && find . -type f | sort | tr '\n' ' ')"

# The installed example, copied where the user may write, against the
# source tree's; its XI directory is relative to the directory that holds it.
mkdir "$work/installed" "$work/built"
cp -r "$doc/example" "$work/installed/"
cp -r "$source/example" "$work/built/"
(cd "$work/installed" && "${emulator[@]}" "$work/root/usr/bin/fenwaro" example/demo.ini demo </dev/null >../installed.out)
(cd "$work/built" && "${emulator[@]}" "$built" example/demo.ini demo </dev/null >../built.out)
for line in "Creating: demo.fff" "organ.xi ----->  MidiPrg:  1" "pad.xi ----->  MidiPrg: 89" "kit.xi ----->  MidiPrg:117"; do
  grep -q "$line" "$work/installed.out" || { echo "no line \"$line\"" >&2; cat "$work/installed.out"; exit 1; }
done
cmp "$work/installed.out" "$work/built.out"
for file in demo.fff demo.dat; do
  cmp "$work/installed/$file" "$work/built/$file"
done
echo "installed fenwaro: $(stat -c %s "$work/installed/demo.fff") + $(stat -c %s "$work/installed/demo.dat") bytes, as built"

for page in "$work"/root/usr/share/man/man1/*.1; do
  name=$(basename "$page" .1)
  MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/page.err"
  if [ -s "$work/page.err" ]; then cat "$work/page.err" >&2; exit 1; fi
  for heading in NAME SYNOPSIS OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -q "^$heading" "$work/page.txt" || { echo "$name(1) has no $heading" >&2; exit 1; }
  done
  echo "man -l $name.1: $(wc -l <"$work/page.txt") lines"
done
[ -f "$work/root/usr/share/man/man1/fenwaro.1" ] || { echo "no fenwaro.1" >&2; exit 1; }
[ -f "$work/root/usr/share/man/man1/fenwaro-dump.1" ] || { echo "no fenwaro-dump.1" >&2; exit 1; }

# The source archive, as the copyright file names it for this version: the
# source tree with COPYING and the copyright file, without the build
# directories, Git's files or npm's; unpacked, it configures and builds the
# converter, which makes the example bank as the build's own does.
"$cpack" --config "$build/CPackSourceConfig.cmake" -B "$work/source" >"$work/cpack-source.log" 2>&1 ||
  { cat "$work/cpack-source.log"; exit 1; }
version=$(dpkg-deb -f "$package" Version)
archive=$work/source/fenwaro-$version-Source.tar.gz
[ -f "$archive" ] || { echo "no source archive fenwaro-$version-Source.tar.gz: $(ls "$work/source")" >&2; exit 1; }
tar -tzf "$archive" >"$work/source.list"
echo "source archive: $(basename "$archive"), $(grep -vc '/$' "$work/source.list") files"
top=fenwaro-$version-Source
for file in CMakeLists.txt CMakePresets.json COPYING doc/copyright src/host/version_text.cpp src/driver/main.cpp \
            cmake/packaging.cmake tests/package_test.sh example/demo.ini; do
  grep -qx "$top/$file" "$work/source.list" || { echo "the source archive has no $file" >&2; exit 1; }
done
if grep -E "^$top/(build[^/]*|out)(/|\$)|/\.git(/|\$)|/node_modules(/|\$)" "$work/source.list" | head -5 >&2; then
  echo "the source archive holds a build, Git's or npm's files" >&2; exit 1
fi
mkdir "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
cmp "$work/unpacked/$top/COPYING" "$source/COPYING"
cmp "$work/unpacked/$top/doc/copyright" "$doc/copyright"
if [ ${#emulator[@]} -eq 0 ]; then
  cmake=$(dirname "$cpack")/cmake
  "$cmake" -S "$work/unpacked/$top" -B "$work/unpacked/build" -DFENWARO_TESTS=OFF >"$work/source-build.log" 2>&1 &&
    "$cmake" --build "$work/unpacked/build" --target fenwaro -j 2 >>"$work/source-build.log" 2>&1 ||
    { tail -30 "$work/source-build.log"; exit 1; }
  mkdir "$work/from-source"
  cp -r "$source/example" "$work/from-source/"
  (cd "$work/from-source" && "$work/unpacked/build/fenwaro" example/demo.ini demo </dev/null >../from-source.out)
  cmp "$work/from-source.out" "$work/built.out"
  for file in demo.fff demo.dat; do
    cmp "$work/from-source/$file" "$work/built/$file"
  done
  echo "the source archive builds a fenwaro that makes the example bank as built"
fi
