#!/usr/bin/env bash
# The README as a newcomer follows it: in a fresh copy of the source tree, the
# first command of its first block builds every program and converts the
# example, and each line of its examples runs as written, one after another,
# from the same directory. The second command, the whole test run, is not run
# here (it runs this test); it must be there and executable. Every program
# with a manual page is named in the first paragraph and run by an example,
# and every relative link of the README and of doc/*.md leads to a file that
# is there, and to a heading of it where it names one.
#   readme_test.sh SOURCE_DIR BUILT_FENWARO PROGRAM...
# PROGRAM...: the programs this build makes; an example that needs another one
# is skipped (exit code 77): a build without libsndfile or libxmp lacks them
# by design, under CI too.
set -euo pipefail
export LC_ALL=C.UTF-8
source=$1 built=$2
shift 2
programs=" $* "
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readme=$source/README.md

fail() { echo "README: $*" >&2; exit 1; }

# The lines of the Nth ```sh block of a Markdown file, or of the first one
# after the heading HEADING.
sh_block() {  # FILE N [HEADING]
  awk -v n="$2" -v heading="${3:-}" '
    heading != "" && !fence && $0 == heading { found = 1; next }
    /^```/ {
      if (fence) { fence = 0; inside = 0 }
      else { fence = 1; if ($0 == "```sh" && (heading == "" || found)) { count++; inside = (count == n) } }
      next
    }
    inside' "$1"
}

# Links first: they need no build.
# GitHub's anchor of a heading: lower case, no punctuation, a hyphen for each space.
anchors() {  # FILE
  awk '/^```/ { fence = !fence; next } !fence && /^#+ /' "$1" |
    sed -E 's/^#+ +//' | tr '[:upper:]' '[:lower:]' | sed -E 's/[^[:alnum:] _-]//g; s/ /-/g'
}
links=0
for page in "$readme" "$source"/doc/*.md; do
  # Links outside code: the code blocks' text is not Markdown.
  while IFS= read -r target; do
    case $target in http://* | https://* | mailto:*) continue ;; esac
    path=${target%%#*}
    fragment=
    [[ $target == *"#"* ]] && fragment=${target#*#}
    file=$page
    [ -z "$path" ] || file=$(dirname "$page")/$path
    [ -e "$file" ] || fail "${page#"$source"/} links to $target, which is not there"
    if [ -n "$fragment" ]; then
      anchors "$file" | grep -qxF -- "$fragment" ||
        fail "${page#"$source"/} links to $target: ${file#"$source"/} has no heading of that anchor"
    fi
    links=$((links + 1))
  done < <(awk '/^```/ { fence = !fence; next } !fence' "$page" | grep -oE '\]\([^)]+\)' | sed -E 's/^\]\((.*)\)$/\1/')
done
echo "links: $links, every one leads to its file and heading"

quick=$(sh_block "$readme" 1)
[ "$(wc -l <<<"$quick")" -eq 2 ] || fail "the first block is not two lines:"$'\n'"$quick"
build_command=$(sed -n 1p <<<"$quick")
test_command=$(sed -n 2p <<<"$quick")
[ "$(awk 'NF { print; exit }' <(sed -n '2,$p' "$readme"))" = '```sh' ] ||
  fail "the two commands are not the README's first lines after its title"
[ "$test_command" = tools/test-all ] || fail "the first block's second line is \"$test_command\", not tools/test-all"
[ -x "$source/tools/test-all" ] || fail "tools/test-all is not there or not executable"

examples=$(sh_block "$readme" 1 "## One example of each program")
[ -n "$examples" ] || fail "no sh block under \"## One example of each program\""

# Each program with a manual page: in the first paragraph after the two
# commands, and run by the first command or an example.
paragraph=$(awk 'done { exit } /^```/ { fence = !fence; next } !fence && NF && !/^#/ { text = 1; print; next }
                 text && !NF { done = 1 }' "$readme")
for page in "$source"/doc/man/*.1; do
  program=$(basename "$page" .1)
  grep -qE "\`$program\`" <<<"$paragraph" || fail "the first paragraph does not name $program"
  grep -qE "(^| )build/$program( |$)" <<<"$build_command"$'\n'"$examples" || fail "no example runs $program"
done
grep -qi "studio page" <<<"$paragraph" || fail "the first paragraph does not name the studio page"

# A fresh copy of the source tree: the files git knows (and new ones it does not
# ignore), or, outside a checkout, the tree without its build directories.
copy=$work/fenwaro
mkdir "$copy"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    tar -C "$source" --null -T - --ignore-failed-read -cf - | tar -C "$copy" -xf -
else
  tar -C "$source" --exclude='./build*' --exclude=node_modules -cf - . | tar -C "$copy" -xf -
fi
[ ! -e "$copy/build" ] || fail "the copy of the source tree holds a build directory"

# A plain "-j" lets make start every job at once; the load limit keeps that
# from swamping a machine that runs other tests beside this one.
export MAKEFLAGS="-l ${FENWARO_README_LOAD:-8}"
run() {  # COMMAND
  echo "\$ $1"
  (cd "$copy" && bash -eo pipefail -c "$1") </dev/null >"$work/out" 2>&1 || {
    status=$?
    tail -n 40 "$work/out"
    fail "\"$1\" ended with exit code $status"
  }
  tail -n 3 "$work/out"
}
run "$build_command"
for program in $programs; do
  [ -x "$copy/build/$program" ] || fail "the first command did not build $program"
done
# The example's bank, as this build's converter makes it.
mkdir "$work/reference"
cp -r "$source/example" "$work/reference/"
(cd "$work/reference" && "$built" example/demo.ini demo </dev/null >/dev/null)
for file in demo.fff demo.dat; do
  cmp "$copy/build/$file" "$work/reference/$file" || fail "build/$file is not the example's bank"
done

skipped=()
# The programs a line runs that this build does not make, each after a space.
missing_programs() {  # LINE
  local program
  for program in $(grep -oE '(^| )build/fenwaro[a-z-]*' <<<"$1" | sed 's/^ //; s|^build/||' | sort -u); do
    [[ $programs == *" $program "* ]] || printf ' %s' "$program"
  done
}
while IFS= read -r line; do
  [ -n "$line" ] || continue
  missing=$(missing_programs "$line")
  if [ -n "$missing" ]; then
    skipped+=("$line (this build has no$missing)")
    echo "skipped, this build has no$missing: $line"
    continue
  fi
  run "$line"
done <<<"$examples"

# The General MIDI bank: each line whose SoundFont is installed (Debian's
# packages); a line without its font, or on the bank of one, is only named.
gm=$(sh_block "$readme" 1 "## A General MIDI bank from a SoundFont")
[ -n "$gm" ] || fail "no sh block under \"## A General MIDI bank from a SoundFont\""
absent=()
while IFS= read -r line; do
  [ -n "$line" ] || continue
  font=$(grep -oE '/usr/share/sounds/sf2/[^ ]+' <<<"$line" || true)
  # The bank a line would make, in the directory it names first (build/gm/).
  made=$(grep -oE 'build/[a-z]+/' <<<"$line" | head -n 1 || true)
  missing=$(missing_programs "$line")
  if [ -n "$missing" ]; then
    skipped+=("$line (this build has no$missing)")
    echo "skipped, this build has no$missing: $line"
    [ -z "$font" ] || absent+=("$made")
    continue
  fi
  unmade=
  for dir in "${absent[@]}"; do [[ $line != *"$dir"* ]] || unmade=$dir; done
  if { [ -n "$font" ] && [ ! -f "$font" ]; } || [ -n "$unmade" ]; then
    [ -z "$font" ] || absent+=("$made")
    echo "not run, no ${unmade:-$font} here: $line"
    continue
  fi
  run "$line"
done <<<"$gm"

if [ ${#skipped[@]} -gt 0 ]; then
  printf 'not run: %s\n' "${skipped[@]}"
  exit 77
fi
echo "the first command and $(grep -c . <<<"$examples") examples ran as written"
