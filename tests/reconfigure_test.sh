#!/usr/bin/env bash
# A build configured with every library it finds, then configured again with
# one of them turned off (-DFENWARO_USE_SOXR=OFF and the like), leaves that
# library out, and takes it again once it is turned back on. A library this
# machine lacks is passed over; with none to try the test is skipped (77).
#   reconfigure_test.sh SOURCE_DIR GENERATOR
set -euo pipefail
source=$1 generator=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
configure() { cmake -S "$source" -B "$work" -G "$generator" -DFENWARO_TESTS=OFF "$@" 2>&1; }

declare -A missing=(
  [SNDFILE]='libsndfile not found'
  [XMP]='libxmp or libsndfile not found'
  [SOXR]='libsoxr not found'
)
first=$(configure) || { echo "$first"; exit 1; }
tried=0
for library in SNDFILE XMP SOXR; do
  if grep -qF "${missing[$library]}" <<<"$first"; then continue; fi
  tried=$((tried + 1))
  off=$(configure "-DFENWARO_USE_$library=OFF") || { echo "-DFENWARO_USE_$library=OFF failed:"; echo "$off"; exit 1; }
  grep -qF "${missing[$library]}" <<<"$off" || { echo "-DFENWARO_USE_$library=OFF did not leave it out:"; echo "$off"; exit 1; }
  on=$(configure "-DFENWARO_USE_$library=ON") || { echo "-DFENWARO_USE_$library=ON failed:"; echo "$on"; exit 1; }
  if grep -qF "${missing[$library]}" <<<"$on"; then echo "-DFENWARO_USE_$library=ON did not take it again:"; echo "$on"; exit 1; fi
done
[ "$tried" -gt 0 ] || exit 77
echo "$tried libraries turned off and on again in a configured build"
