#!/usr/bin/env bash
# Open Cubic Player's FFF loader on the banks this build makes. OCP read FFF
# banks in its old MIDI player, playgmi/gmifff.c (drum key k from program
# 128 + k); its releases since 2016 play MIDI through TiMidity++ and read no
# FFF at all (Debian's opencubicplayer 0.2.101 has no loader), so the loader
# is taken from an OCP source tree: FENWARO_OCP_PLAYGMI names its playgmi
# directory (gmifff.c and gmifff-internals.h, as the last OCP revision that
# has them holds them). Without it the check is skipped.
#
#   ocp_fff_check.sh SOURCE_DIR FENWARO FENWARO_DUMP [FENWARO_IMPORT]
#
# Built with ocp_fff_load.c, the loader opens each bank and is asked, as a
# song would ask it, for every program with every key and for every drum key;
# what it got is compared with the bank's own records as fenwaro-dump prints
# them. The banks: the bundled example; where Debian's SoundFonts and
# fenwaro-import are there, the README's two General MIDI banks (TimGM6mb
# whole, FluidR3_GM with --fit 8M); and the example with the envelope count
# that older banks carry (the key range count, with one record), which the
# loader must refuse. A difference fails the check. What the loader misreads
# in every bank of the format, whoever made it, is counted and printed, not
# failed: it reads a range's highKey as the first key past the range, so that
# key plays the program's first sample, and it fills its 128-key map from
# lowKey to highKey, past its end where the last range ends at key 255.
set -euo pipefail
export LC_ALL=C
source=$1 fenwaro=$2 dump=$3 import=${4:-}
playgmi=${FENWARO_OCP_PLAYGMI:-}
if [ -z "$playgmi" ] || [ ! -f "$playgmi/gmifff.c" ] || [ ! -f "$playgmi/gmifff-internals.h" ]; then
  echo "skipped: set FENWARO_OCP_PLAYGMI to the playgmi directory of an Open Cubic Player source tree" \
    "that holds gmifff.c and gmifff-internals.h (Debian's opencubicplayer has no FFF loader)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "ocp_fff_check.sh: line $LINENO failed: $BASH_COMMAND" >&2' ERR
here=$(dirname "$0")

# OCP's file as it is: its own #warning lines and old-style code are not ours to mend.
${CC:-cc} -std=gnu11 -O1 -w -I"$here/ocp" -I"$playgmi" -o "$work/ocp_fff_load" \
  "$here/ocp_fff_load.c" "$playgmi/gmifff.c" -lm

# The bank's records, one line per wave: kind number lowKey highKey waveSize loopStartPos loopEndPos waveFormat pitchRatio.
records() {  # BANK
  "$dump" "$1" | awk '
    / PTCH @/ { ptch = 1; next }
    ptch && /programNumber/ {
      match($0, /programNumber [0-9]+/); p = substr($0, RSTART + 14, RLENGTH - 14) + 0
      kind = p < 128 ? "program" : "drum"; number = p < 128 ? p : p - 128
      print "P", kind, number; ptch = 0; next
    }
    /^ +recordCode 0x04/ {
      n = split($0, part, ", ")
      for (i = 1; i <= n; i++) { split(part[i], kv, " "); value[kv[1]] = kv[2] }
      print "W", kind, number, value["lowKey"], value["highKey"], value["waveSize"], value["loopStartPos"],
        value["loopEndPos"], value["waveFormat"], value["pitchRatio"]
    }'
}

# Compares the loader's output with the records; prints the differences and a summary, fails on a difference.
compare() {  # NAME RECORDS LOADED
  awk -v name="$1" '
    function fail(text) { print name ": " text; failures++ }
    NR == FNR {
      if ($1 == "P") { programs[$2, $3] = 1; count[$2, $3] = 0; want[$2] += 1 }
      else { j = count[$2, $3]++; low[$2, $3, j] = $4; high[$2, $3, j] = $5; size[$2, $3, j] = $6
             loopa[$2, $3, j] = int($7 / 16); loopb[$2, $3, j] = int($8 / 16); format[$2, $3, j] = $9; ratio[$2, $3, j] = $10 }
      next
    }
    /^(program|drum) [0-9]+: not found/ { n = $2 + 0; if (($1, n) in programs) fail($1 " " n " not found"); next }
    /^(program|drum) [0-9]+ "/ {
      kind = $1; number = $2 + 0; found[kind]++; key = kind SUBSEP number
      match($0, /: [0-9]+ samples$/); samples = substr($0, RSTART + 2) + 0
      if (!(key in programs)) { fail(kind " " number " found, which the bank lacks"); next }
      # a drum key asks for the one wave that plays that key; a program for every wave of more than one key,
      # since the loader leaves out a range whose lowKey is its highKey
      taken = 0
      for (j = 0; j < count[key]; j++)
        if (kind == "drum" ? low[key, j] <= number && number <= high[key, j] : low[key, j] < high[key, j]) wave[taken++] = j
      single_keys += kind == "drum" ? 0 : count[key] - taken
      if (samples != taken) fail(kind " " number ": " samples " samples, the bank has " taken " for the loader")
      loaded_samples += samples
      for (k = 0; k < 128; k++) map[k] = -1
      next
    }
    /^  sample / {
      split($0, part, ", "); i = part[1]; sub(/^  sample /, "", i); sub(/:.*/, "", i); i += 0
      j = wave[i]
      keys = part[1]; sub(/.*keys /, "", keys)
      got = part[2] "|" part[3] "|" part[4]
      fmt = format[key, j]
      wanted = "length " size[key, j] "|loop " loopa[key, j] " to " loopb[key, j] "|" \
        (int(fmt / 1) % 2 ? "8-bit" : "16-bit") " " (int(fmt / 2) % 2 ? "signed" : "unsigned") " " \
        (int(fmt / 8) % 2 ? "loop" : "no loop") (int(fmt / 16) % 2 ? " bidi" : "")
      if (got != wanted) fail(kind " " number " sample " i ": " got " where the bank has " wanted)
      # the bank plays a sample at pitchRatio at key 69 at 440 Hz x 1024 x 44100 / pitchRatio samples a second;
      # the loader pins it to its note 69 x 256, which its pitch tables put at 220 Hz
      rate = part[5]; sub(/^rate /, "", rate)
      expected_rate = int(440 / 2 * 1024 * 44100 / ratio[key, j])
      if (rate - expected_rate > 1 || expected_rate - rate > 1) fail(kind " " number " sample " i ": rate " rate ", the bank gives " expected_rate)
      n = split(keys, span, ",")
      for (s = 1; s <= n; s++) { split(span[s], ends, "-"); last = (2 in ends) ? ends[2] : ends[1]
        for (k = span[s] + 0; k <= last + 0; k++) map[k] = i }
      if (kind == "drum") { if (map[number] != 0) fail("drum " number ": its key plays no sample"); next }
      if (i == taken - 1)
        for (k = 0; k < 128; k++) {
          for (w = 0; w < count[key] && !(low[key, w] <= k && k <= high[key, w]); w++) ;
          for (t = 0; t < taken && wave[t] != w; t++) ;
          if (map[k] == t) continue
          if (k == high[key, w] && map[k] == 0) { top_keys++; continue }
          fail("program " number " key " k ": sample " map[k] ", the bank plays sample " t)
        }
      next
    }
    /^  loaded / { fail(key " " $0) }
    /^past the key map/ { past++ }
    END {
      if (found["program"] + 0 != want["program"] + 0 || found["drum"] + 0 != want["drum"] + 0)
        fail("found " found["program"] + 0 " programs and " found["drum"] + 0 " drum keys of " want["program"] + 0 " and " want["drum"] + 0)
      printf "%s: %d of %d programs and %d of %d drum keys found, %d samples as the bank holds them", name,
        found["program"], want["program"], found["drum"], want["drum"], loaded_samples
      printf "; the loader'"'"'s own misreadings: %d keys at the top of a range (%d of them single-key ranges it leaves out) played by the program'"'"'s first sample, %d programs filled its key map past key 127\n",
        top_keys, single_keys, past
      exit failures > 0
    }' "$2" "$3"
}

status=0
check() {  # NAME BANK
  local name=$1 bank=$2
  records "$bank" >"$work/$name.records"
  if ! "$work/ocp_fff_load" "$bank" >"$work/$name.loaded" 2>"$work/$name.stderr"; then
    echo "$name: refused by OCP's loader:"
    grep -v -E '^(skipping|loading) ' "$work/$name.stderr" | sed 's/^/  /'
    status=1
    return
  fi
  compare "$name" "$work/$name.records" "$work/$name.loaded" || status=1
}

# The example's XI directory is relative to the source tree.
(cd "$source" && "$fenwaro" example/demo.ini "$work/demo" </dev/null >/dev/null)
check example "$work/demo.fff"

# Older banks' envelope count: the key range count in ENVP byte 4, where one record follows. The loader reads as
# many records as the count says and stops at the chunk's end.
cp "$work/demo.fff" "$work/oldcount.fff"
cp "$work/demo.dat" "$work/oldcount.dat"
"$dump" "$work/demo.fff" | awk '
  / ENVP @/ { split($2, at, "@"); envp = at[2] }
  /waveCount [0-9]+/ { match($0, /waveCount [0-9]+/); n = substr($0, RSTART + 10, RLENGTH - 10) + 0
                       if (n > 1) print envp + 12, n }' |
  while read -r offset ranges; do
    printf "$(printf '\\%03o' "$ranges")" | dd of="$work/oldcount.fff" bs=1 seek="$offset" conv=notrunc status=none
  done
if "$work/ocp_fff_load" "$work/oldcount.fff" >/dev/null 2>"$work/oldcount.stderr"; then
  echo "older envelope count: the loader took a bank whose ENVP count promises records it does not hold"
  status=1
elif ! grep -q 'ENVP (record) chunk truncated' "$work/oldcount.stderr"; then
  echo "older envelope count: refused, but not for its envelope records:"
  sed 's/^/  /' "$work/oldcount.stderr"
  status=1
else
  echo "older envelope count: refused by OCP's loader ([FFF]: ENVP (record) chunk truncated), as strict readers do"
fi

fonts=/usr/share/sounds/sf2
if [ -n "$import" ] && [ -f "$fonts/TimGM6mb.sf2" ]; then
  "$import" "$fonts/TimGM6mb.sf2" "$work/gm/" >/dev/null
  "$fenwaro" "$work/gm/TimGM6mb.ini" "$work/gm/timgm6mb" >/dev/null
  check TimGM6mb "$work/gm/timgm6mb.fff"
else
  echo "TimGM6mb: not checked (needs fenwaro-import and Debian's timgm6mb-soundfont)"
fi
if [ -n "$import" ] && [ -f "$fonts/FluidR3_GM.sf2" ]; then
  if "$import" --fit 8M "$fonts/FluidR3_GM.sf2" "$work/fluid/" >"$work/fluid.log" 2>&1; then
    "$fenwaro" "$work/fluid/FluidR3_GM.ini" "$work/fluid/fluidr3g" >/dev/null
    check "FluidR3_GM --fit 8M" "$work/fluid/fluidr3g.fff"
  elif grep -q 'not in this build' "$work/fluid.log"; then
    echo "FluidR3_GM --fit 8M: not checked (this build has no libsoxr)"
  else
    cat "$work/fluid.log"
    status=1
  fi
else
  echo "FluidR3_GM --fit 8M: not checked (needs fenwaro-import and Debian's fluid-soundfont-gm)"
fi
exit "$status"
