#!/usr/bin/env bash
# Times our search against GNU grep and ripgrep on generated corpora.
#
#   bench/run_benchmarks.sh [--build DIR] [--baseline DIR] [--quick] [--runs N] [--cold | --share]
#
# --build DIR  build folder holding bench/search_driver (default: build-release,
#              else build, in the source tree); measure a Release build.
# --baseline DIR  another build (an earlier commit, say) timed side by side
#              with ours as "base", and against ours in back-to-back pairs on
#              (a), (b) and (d0).
# --quick      small corpora for a smoke run.
# --runs N     timed runs per tool and corpus (default 5).
# --cold       corpus (a) only, with the page cache dropped before every run
#              (as root; where it may not be dropped the script says so and
#              stops).
# --share      corpus (e) on a share only (see below).
#
# Ours runs twice: through the ring ("ours") and with plain calls ("sync"),
# each process making several runs as keystrokes do: the table gives the
# first run and the median of the later ones. Then ours with one worker
# against two, back to back, on (b) and (d0), and against two one-worker
# processes side by side (what the machine gives two workers at most); the
# resident size over 2000 runs in one process.
# Corpus (b16) is (b) in UTF-16 with a byte order mark, which GNU grep
# cannot read as text. Then the encodings: ours with an ASCII text and with
# a text of umlauts of the same length, neither in the corpora, back to back
# on (a), (b) and (d0); and (b16) against (b).
# Then the stalls: our run over a FUSE file system (faultfs, built with the
# tests) whose open hangs 5 s, and whose reads take 2 s each, with the
# longest gap without a pass of pending messages and the time a cancel
# takes to end the run.
# Then typing on, as the window runs (search_driver --stdin): after a run for
# "Rechnungsn", the runs for "Rechnungsnu" and for the backspace back to
# "Rechnungsn", each against the median run that reads every entry (--runs),
# back to back on (a) and (d0); typing "Rechnungsnummer-4711" into (d0) at
# 30 ms a letter, the time from the last letter to its run's end, against
# the same typing where every run reads every entry (--full); the resident
# size after that typing's 20 texts, one run each, with and without what
# the runs remember.
# Last the share: corpus (e), 2,000 files of 8 KiB (21 with the text), behind
# faultfs's latency rule, every call waiting 0.5 ms and then 2 ms as on a
# LAN, served on 128 threads. Ours against rg with 2, 8 and 32 threads, and
# the file system's calls per file of each (faultfs counts them; its
# attribute timeouts are 0, so every stat is a round trip); and at 0.5 ms
# typing on as above.
#
# The corpora are written to a temporary folder (fixed seeds, the same bytes
# on every run) and removed at the end. Ours is timed by the run_ms the
# driver reports: the handler alone, which is what a user waits for after a
# keystroke. A peer is timed by its whole wall time less its median wall time
# on an empty folder, its start-up. Every tool has to list the same set of
# base names as the generator wrote before anything is timed.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=""
BASELINE=""
QUICK=""
RUNS=5
COLD=""
SHARE_ONLY=""
while [ $# -gt 0 ]; do
    case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --baseline) BASELINE=$2; shift 2 ;;
    --quick) QUICK=--quick; shift ;;
    --runs) RUNS=$2; shift 2 ;;
    --cold) COLD=1; shift ;;
    --share) SHARE_ONLY=1; shift ;;
    *) echo "usage: $0 [--build DIR] [--baseline DIR] [--quick] [--runs N] [--cold | --share]" >&2; exit 2 ;;
    esac
done
if [ -z "$BUILD" ]; then
    for candidate in "$ROOT/build-release" "$ROOT/build"; do
        if [ -x "$candidate/bench/search_driver" ]; then BUILD=$candidate; break; fi
    done
fi
DRIVER=$BUILD/bench/search_driver
if [ ! -x "$DRIVER" ]; then
    echo "no search_driver in '${BUILD:-build-rel or build}': build the project first (Release)" >&2
    exit 2
fi
BASE_DRIVER=""
if [ -n "$BASELINE" ]; then
    BASE_DRIVER=$BASELINE/bench/search_driver
    [ -x "$BASE_DRIVER" ] || { echo "no search_driver in '$BASELINE'" >&2; exit 2; }
fi

# The peers and GNU time come from Debian packages.
missing=""
command -v rg >/dev/null || missing="$missing ripgrep"
[ -x /usr/bin/time ] || missing="$missing time"
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
    else
        echo "missing packages:$missing (apt-get install$missing)" >&2
        exit 2
    fi
fi

NEEDLE=Doppelbuchung
# Of the same length, in none of the corpora: an ASCII text and one with umlauts.
ABSENT_ASCII=Doppelbuchunq
ABSENT_UMLAUT=Doppelbüchüng
CORPORA=(many large large16 oneline hits nohits)
drop_caches() { :; }
if [ -n "$COLD" ]; then
    CORPORA=(many)
    if ! { [ -w /proc/sys/vm/drop_caches ] && sync && echo 3 > /proc/sys/vm/drop_caches; } 2>/dev/null; then
        echo "--cold: the page cache cannot be dropped here (needs root and a writable /proc/sys/vm/drop_caches)" >&2
        exit 2
    fi
    drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }
fi
[ -z "$SHARE_ONLY" ] || CORPORA=()
declare -A LABEL=(
    [many]="(a) 20000 x 4 KiB, 1 % hits" [large]="(b) 100 x 8 MiB, 10 hits" [large16]="(b16) (b) in UTF-16LE"
    [oneline]="(c) 1 GiB, one line" [hits]="(d) 100000 small, all hit" [nohits]="(d0) same, no hit")
if [ -n "$QUICK" ]; then
    LABEL=([many]="(a) quick: 2000 x 4 KiB" [large]="(b) quick: 10 x 1 MiB" [large16]="(b16) quick: in UTF-16LE"
        [oneline]="(c) quick: 64 MiB, one line" [hits]="(d) quick: 10000, all hit" [nohits]="(d0) quick: same, no hit")
fi

# Room for the corpora: about 4.5 GB (quick: 0.2 GB) plus a margin.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/such-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
need_kib=5200000
[ -z "$QUICK" ] || need_kib=400000
free_kib=$(df -Pk "$WORK" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
    echo "not enough room in $WORK: $((free_kib / 1024)) MiB free, $((need_kib / 1024)) MiB needed" >&2
    exit 2
fi

echo "generating corpora in $WORK ..." >&2
mkdir "$WORK/empty"
for c in "${CORPORA[@]}"; do
    python3 "$ROOT/bench/make_corpus.py" "$c" "$WORK/$c" "$NEEDLE" $QUICK | LC_ALL=C sort > "$WORK/$c.expected"
done
echo "warming the page cache ..." >&2
for c in "${CORPORA[@]}"; do
    find "$WORK/$c" -maxdepth 1 -type f -print0 | xargs -0 cat > /dev/null
done

# Runs in one process of ours (one where the page cache is dropped).
OURS_RUNS=3
[ -z "$COLD" ] || OURS_RUNS=1
# Each tool as "run_TOOL FOLDER [TEXT]": writes its listing to $WORK/out.
run_ours() {
    "$DRIVER" --runs "$OURS_RUNS" "$1" "${2:-$NEEDLE}" > "$WORK/out" 2> "$WORK/err"
}
run_sync() {
    "$DRIVER" --sync --runs "$OURS_RUNS" "$1" "$NEEDLE" > "$WORK/out" 2> "$WORK/err"
}
run_base() {
    "$BASE_DRIVER" --runs "$OURS_RUNS" "$1" "${2:-$NEEDLE}" > "$WORK/out" 2> "$WORK/err"
}
run_one() {
    "$DRIVER" --workers 1 --runs "$OURS_RUNS" "$1" "$NEEDLE" > "$WORK/out" 2> "$WORK/err"
}
run_two() {
    "$DRIVER" --workers 2 --runs "$OURS_RUNS" "$1" "$NEEDLE" > "$WORK/out" 2> "$WORK/err"
}
# Two processes with one worker each, side by side: their later runs, as
# though one process had made them all.
run_pair() {
    local other
    "$DRIVER" --workers 1 --runs "$OURS_RUNS" "$1" "$NEEDLE" > /dev/null 2> "$WORK/err.pair" &
    other=$!
    "$DRIVER" --workers 1 --runs "$OURS_RUNS" "$1" "$NEEDLE" > "$WORK/out" 2> "$WORK/err" || return 1
    wait "$other" || return 1
    grep '^run_ms:' "$WORK/err.pair" | tail -n +2 >> "$WORK/err"
}
# Every *.xml entry (any case) of the folder, like ours; /dev/null keeps
# grep from reading its input when the folder has none, and never matches.
run_grep() {
    find "$1" -maxdepth 1 -iname '*.xml' -type f -print0 |
        LC_ALL=C xargs -0 grep -l -F -e "$NEEDLE" /dev/null > "$WORK/out" || [ $? -eq 123 ]
}
run_rg1() {
    rg -j1 -l -F -uuu --max-depth 1 --iglob '*.xml' -e "$NEEDLE" "$1" > "$WORK/out" || [ $? -eq 1 ]
}
run_rgN() {
    rg -l -F -uuu --max-depth 1 --iglob '*.xml' -e "$NEEDLE" "$1" > "$WORK/out" || [ $? -eq 1 ]
}
export -f run_ours run_sync run_base run_one run_two run_pair run_grep run_rg1 run_rgN
export DRIVER BASE_DRIVER NEEDLE WORK OURS_RUNS
TOOLS=(ours sync grep rg1 rgN)
[ -z "$BASELINE" ] || TOOLS+=(base)
declare -A TOOLNAME=([ours]="ours" [sync]="ours, plain calls" [grep]="GNU grep" [rg1]="rg -j1" [rgN]="rg -j$(nproc)"
    [base]="baseline" [one]="ours, one worker" [two]="ours, two workers" [pair]="ours, two processes")
# Whether a tool takes part on a corpus: GNU grep reads no UTF-16.
# GNU grep cannot read UTF-16 as text, nor a baseline from before the
# encodings counted.
takes_part() { ! { [ "$2" = large16 ] && { [ "$1" = grep ] || [ "$1" = base ]; }; }; }
ours_like() { [ "$1" = ours ] || [ "$1" = sync ] || [ "$1" = base ] || [ "$1" = one ] || [ "$1" = two ] || [ "$1" = pair ]; }

listed() {
    if ours_like "$1"; then
        sed '/^panel1: /,$d' "$WORK/out"
    else
        sed 's|.*/||' "$WORK/out"
    fi | LC_ALL=C sort
}

# One timed run: prints "wall_ms rss_kib", for ours "later_ms rss_kib
# max_gap_ms first_ms": the median of the runs after the first, and the first.
timed() {
    local tool=$1 folder=$2 text=${3:-} start end
    drop_caches
    start=${EPOCHREALTIME//[.,]/}
    if ! /usr/bin/time -f %M -o "$WORK/rss" bash -c "run_$tool \"\$1\" \"\$2\"" _ "$folder" "$text"; then
        echo "${TOOLNAME[$tool]} failed on $folder:" >&2
        cat "$WORK/err" >&2 2>/dev/null || true
        exit 1
    fi
    end=${EPOCHREALTIME//[.,]/}
    local rss
    rss=$(tail -n 1 "$WORK/rss")
    if ours_like "$tool"; then
        awk -v rss="$rss" '/^run_ms:/ { r[++n] = $2 } /^max_gap_ms:/ { g = $2 }
            END { m = 0
                  for (i = 2; i <= n; i++) {
                      v = r[i] + 0
                      for (j = ++m; j > 1 && l[j - 1] > v; j--) l[j] = l[j - 1]
                      l[j] = v
                  }
                  if (m == 0) later = r[1]
                  else later = (m % 2) ? l[(m + 1) / 2] : (l[m / 2] + l[m / 2 + 1]) / 2
                  print later, rss, g, r[1] }' "$WORK/err"
    else
        echo "$(( (end - start) / 1000 )).$(( (end - start) % 1000 / 100 )) $rss"
    fi
}

median() {
    LC_ALL=C sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "checking that every tool lists the same files ..." >&2
for c in "${CORPORA[@]}"; do
    for t in "${TOOLS[@]}"; do
        takes_part "$t" "$c" || continue
        timed "$t" "$WORK/$c" > /dev/null
        if ! listed "$t" | cmp -s - "$WORK/$c.expected"; then
            echo "${TOOLNAME[$t]} lists other files than expected in ${LABEL[$c]}:" >&2
            listed "$t" | diff - "$WORK/$c.expected" | head -20 >&2
            exit 1
        fi
    done
done

echo "start-up of the peers (empty folder) ..." >&2
declare -A STARTUP
for t in grep rg1 rgN; do
    for ((i = 0; i < RUNS; i++)); do timed "$t" "$WORK/empty"; done | cut -d' ' -f1 > "$WORK/startup"
    STARTUP[$t]=$(median < "$WORK/startup")
done

declare -A MS FIRST RSS GAP
for c in "${CORPORA[@]}"; do
    echo "timing ${LABEL[$c]} ..." >&2
    : > "$WORK/$c.times"
    for ((i = 0; i < RUNS; i++)); do
        # Alternate the tools, starting each round with another one.
        for ((k = 0; k < ${#TOOLS[@]}; k++)); do
            t=${TOOLS[$(((i + k) % ${#TOOLS[@]}))]}
            takes_part "$t" "$c" || continue
            result=$(timed "$t" "$WORK/$c")
            echo "$t $result" >> "$WORK/$c.times"
        done
    done
    for t in "${TOOLS[@]}"; do
        if ! takes_part "$t" "$c"; then
            MS[$c,$t]=-
            RSS[$c,$t]=-
            continue
        fi
        ms=$(awk -v t="$t" '$1 == t { print $2 }' "$WORK/$c.times" | median)
        FIRST[$c,$t]=$(awk -v t="$t" '$1 == t { print ($5 == "" ? $2 : $5) }' "$WORK/$c.times" | median)
        if ! ours_like "$t"; then
            ms=$(awk -v a="$ms" -v b="${STARTUP[$t]}" 'BEGIN { printf "%.1f", a - b }')
        fi
        MS[$c,$t]=$ms
        RSS[$c,$t]=$(awk -v t="$t" '$1 == t { print $3 }' "$WORK/$c.times" | median)
    done
    GAP[$c]=$(awk '$1 == "ours" { print $4 }' "$WORK/$c.times" | median)
done

# Two timings back to back, so that both see the same load on the machine:
# the ratio of tool $1 on folder $2 with text $3 (empty: the usual one) to
# tool $4 on folder $5 with text $6, once per pair, PAIRS pairs (default
# RUNS). For ours the ratio of the later runs.
paired_ratios() {
    local i a b
    for ((i = 0; i < ${PAIRS:-$RUNS}; i++)); do
        a=$(timed "$1" "$2" "$3")
        b=$(timed "$4" "$5" "$6")
        awk -v a="${a%% *}" -v b="${b%% *}" 'BEGIN { print a / b }'
    done
}
paired_ratio() { paired_ratios "$@" | median; }
# The median and the quartiles, "1.71 (1.52 to 1.80)".
spread() {
    LC_ALL=C sort -g | awk '{ v[NR] = $1 }
        function at(q,  i) { i = int(q * (NR - 1) + 1.5); return v[i] }
        END { printf "%.2f (%.2f to %.2f)", at(0.5), at(0.25), at(0.75) }'
}

# Listing every file against listing none: ours on (d) and (d0).
PAIRED=""
if [ -z "$COLD$SHARE_ONLY" ]; then
    echo "timing ours on (d) and (d0) in pairs ..." >&2
    PAIRED=$(paired_ratio ours "$WORK/hits" "" ours "$WORK/nohits" "")
fi

# Ours with one worker against two on (b) and (d0). More pairs than
# elsewhere: on a shared virtual machine either timing can double for a few
# seconds when a neighbour takes the host's core. Beside it the bound the
# machine sets: one process with one worker against two such processes side
# by side, which share nothing of ours (the work two cores do in the time
# one does it alone).
SCALING_PAIRS=$((3 * RUNS))
declare -A SCALING=() BOUND=()
if [ -z "$COLD$SHARE_ONLY" ]; then
    echo "timing ours with one worker and with two ..." >&2
    for c in large nohits; do
        SCALING[$c]=$(PAIRS=$SCALING_PAIRS paired_ratios one "$WORK/$c" "" two "$WORK/$c" "" | spread)
        BOUND[$c]=$(PAIRS=$SCALING_PAIRS paired_ratios one "$WORK/$c" "" pair "$WORK/$c" "" |
            awk '{ print 2 * $1 }' | spread)
    done
fi

# The resident size over many runs in one process, as a long session's
# keystrokes: after the tenth run and after the last.
RSS_RUNS=2000
[ -z "$QUICK" ] || RSS_RUNS=200
RSS_FLAT=""
if [ -z "$COLD$SHARE_ONLY" ]; then
    echo "ours, $RSS_RUNS runs in one process on ${LABEL[many]} ..." >&2
    "$DRIVER" --runs "$RSS_RUNS" "$WORK/many" "$NEEDLE" > /dev/null 2> "$WORK/err"
    RSS_FLAT=$(awk '/^rss_kib:/ { r[++n] = $2 } END { printf "%.0f MiB after run 10, %.0f MiB after run %d", r[10] / 1024, r[n] / 1024, n }' "$WORK/err")
fi

# The encodings, in back-to-back pairs: a text with umlauts against an
# ASCII one of the same length, neither found; (b16) against (b).
declare -A UMLAUT
UTF16=""
if [ -z "$COLD$SHARE_ONLY" ]; then
    echo "timing ours with a text of umlauts and in UTF-16 ..." >&2
    for c in many large nohits; do
        UMLAUT[$c]=$(paired_ratio ours "$WORK/$c" "$ABSENT_UMLAUT" ours "$WORK/$c" "$ABSENT_ASCII")
    done
    UTF16=$(paired_ratio ours "$WORK/large16" "" ours "$WORK/large" "")
fi

# Ours against the baseline, back to back.
declare -A BASEPAIR=()
if [ -n "$BASELINE" ] && [ -z "$COLD$SHARE_ONLY" ]; then
    echo "timing ours against the baseline in pairs ..." >&2
    for c in many large nohits; do
        BASEPAIR[$c]=$(PAIRS=$((3 * RUNS)) paired_ratios ours "$WORK/$c" "" base "$WORK/$c" "" | spread)
    done
fi

# Typing on: one process as the window types (--stdin), after a run for
# TYPED the runs for TYPED+"u" and back for TYPED, five times; one that reads
# every entry at every run (--runs). Prints the median later run of each
# kind in % of the median full one, then the three in ms.
TYPED=Rechnungsn
narrowed_pair() {
    { echo "$TYPED"; for _ in 1 2 3 4 5; do echo "${TYPED}u"; echo "$TYPED"; done; } |
        "$DRIVER" --stdin "$1" > "$WORK/typed" 2> /dev/null
    "$DRIVER" --runs 6 "$1" "$TYPED" > "$WORK/full" 2> "$WORK/full.err"
    # Every run lists what the full run lists.
    if [ "$(grep -c '^panel2: ' "$WORK/typed")" -ne 11 ] ||
        [ "$(grep '^panel2: ' "$WORK/typed" | sort -u | wc -l)" -ne 1 ] ||
        ! grep -qxF "$(grep '^panel2: ' "$WORK/full")" "$WORK/typed"; then
        echo "typing on lists other files than a full run in $1" >&2
        exit 1
    fi
    awk -v full="$(grep '^run_ms:' "$WORK/full.err" | tail -n +2 | awk '{ print $2 }' | median)" '
        /^run_ms:/ { r[++n] = $2 }
        function med(a, k,  i, j, v) { for (i = 1; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { v = a[j]; a[j] = a[j - 1]; a[j - 1] = v }
                                       return (k % 2) ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
        END { for (i = 2; i <= n; i += 2) u[++a] = r[i]; for (i = 3; i <= n; i += 2) b[++c] = r[i]
              printf "%.3f %.3f %.3f %.3f %.3f\n", 100 * med(u, a) / full, 100 * med(b, c) / full, med(u, a), med(b, c), full }' "$WORK/typed"
}
# Both in % of a full run as the median and quartiles of PAIRS pairs, and
# the medians in ms.
narrowed_spread() {
    local i
    : > "$WORK/pairs"
    for ((i = 0; i < ${PAIRS:-$RUNS}; i++)); do narrowed_pair "$1" >> "$WORK/pairs"; done
    printf '%s | %s | %s ms, %s ms, %s ms\n' "$(cut -d' ' -f1 "$WORK/pairs" | spread)" \
        "$(cut -d' ' -f2 "$WORK/pairs" | spread)" "$(cut -d' ' -f3 "$WORK/pairs" | median)" \
        "$(cut -d' ' -f4 "$WORK/pairs" | median)" "$(cut -d' ' -f5 "$WORK/pairs" | median)"
}
declare -A NARROWED=()
TYPING=""
MEMORY=""
if [ -z "$COLD$SHARE_ONLY" ]; then
    echo "timing typing on ..." >&2
    for c in many nohits; do
        NARROWED[$c]=$(narrowed_spread "$WORK/$c")
    done
    WORD=Rechnungsnummer-4711
    "$DRIVER" --runs 1 "$WORK/nohits" "$WORD" > "$WORK/word" 2> /dev/null
    : > "$WORK/typing"
    for ((i = 0; i < RUNS; i++)); do
        for mode in "" --full; do
            "$DRIVER" $mode --type 30 "$WORK/nohits" "$WORD" > "$WORK/typed" 2> "$WORK/typed.err"
            if ! cmp -s "$WORK/typed" "$WORK/word"; then
                echo "typing $WORD lists other files than a full run:" >&2
                diff "$WORK/typed" "$WORK/word" | head -20 >&2
                exit 1
            fi
            echo "${mode:-on} $(awk '/^last_key_ms:/ { print $2 }' "$WORK/typed.err")" >> "$WORK/typing"
        done
    done
    TYPING="$(awk '$1 == "on" { print $2 }' "$WORK/typing" | median) ms, every run reading every entry $(awk '$1 == "--full" { print $2 }' "$WORK/typing" | median) ms"
    # The resident size after the typing's texts, one run each.
    texts() { local k; for ((k = 1; k <= ${#WORD}; k++)); do echo "${WORD:0:k}"; done; }
    for mode in "" --full; do
        texts | "$DRIVER" $mode --stdin "$WORK/nohits" 2> /dev/null | awk '/^rss_kib:/ { r = $2 } END { print r }' > "$WORK/rss.${mode:-on}"
    done
    MEMORY=$(awk -v on="$(cat "$WORK/rss.on")" -v full="$(cat "$WORK/rss.--full")" \
        'BEGIN { printf "%.1f MiB with what the runs remember, %.1f MiB without: %+.1f MiB", on / 1024, full / 1024, (on - full) / 1024 }')
fi

# Stalls: a FUSE mirror of a few files whose open hangs, or whose every
# read takes long; the run through the ring, and a cancel in the middle.
FAULTFS=$BUILD/tests/support/faultfs/faultfs
STALLS=()
if [ -z "$COLD$SHARE_ONLY" ] && [ -x "$FAULTFS" ] && [ -e /dev/fuse ]; then
    mkdir "$WORK/stall"
    for i in 1 2 3; do printf '<a>%s</a>\n' "$NEEDLE" > "$WORK/stall/f$i.xml"; done
    stall() { # label rules [driver options]
        local label=$1 rules=$2
        shift 2
        mkdir -p "$WORK/mnt"
        printf '%s\n' "$rules" > "$WORK/rules"
        "$FAULTFS" "$WORK/stall" "$WORK/mnt" "$WORK/rules" 2> /dev/null &
        local fs=$!
        for _ in $(seq 100); do grep -q " $WORK/mnt fuse" /proc/self/mounts && break; sleep 0.05; done
        "$DRIVER" "$@" "$WORK/mnt" "$NEEDLE" > /dev/null 2> "$WORK/err" || true
        umount -l "$WORK/mnt" 2> /dev/null || fusermount3 -u -z "$WORK/mnt" 2> /dev/null || true
        kill "$fs" 2> /dev/null || true
        wait "$fs" 2> /dev/null || true
        STALLS+=("$(awk -v l="$label" '/^run_ms:/ { r = $2 } /^max_gap_ms:/ { g = $2 } /^cancel_ms:/ { c = $2 }
            END { printf "| %-44s | %9s | %10s | %9s |", l, r, g, c == "" ? "-" : c }' "$WORK/err")")
    }
    echo "timing ours over stalling file systems ..." >&2
    stall "an open hangs 5 s" "open-delay f2.xml 5000"
    stall "every read takes 2 s" "read-delay * 2000"
    stall "an open hangs 5 s, cancel after 1 s" "open-delay f2.xml 5000" --cancel-after 1000
    stall "every read takes 2 s, cancel after 1 s" "read-delay * 2000" --cancel-after 1000
fi

# The share: corpus (e) behind faultfs's latency, ours against rg with 2, 8
# and 32 threads; the calls per file counted in one run of each.
SHARES=()
SHARE_NARROWED=""
if [ -z "$COLD" ] && [ -x "$FAULTFS" ] && [ -e /dev/fuse ]; then
    python3 "$ROOT/bench/make_corpus.py" share "$WORK/share" "$NEEDLE" $QUICK | LC_ALL=C sort > "$WORK/share.expected"
    share_count=$(find "$WORK/share" -maxdepth 1 -name '*.xml' | wc -l)
    run_rgj() { # threads folder
        rg -j"$1" -l -F -uuu --max-depth 1 --iglob '*.xml' -e "$NEEDLE" "$2" > "$WORK/out" || [ $? -eq 1 ]
    }
    run_rg2() { run_rgj 2 "$1"; }
    run_rg8() { run_rgj 8 "$1"; }
    run_rg32() { run_rgj 32 "$1"; }
    export -f run_rgj run_rg2 run_rg8 run_rg32
    TOOLNAME+=([rg2]="rg -j2" [rg8]="rg -j8" [rg32]="rg -j32")
    SHARE_TOOLS=(ours rg2 rg8 rg32)
    for t in rg2 rg8 rg32; do
        for ((i = 0; i < RUNS; i++)); do timed "$t" "$WORK/empty"; done | cut -d' ' -f1 > "$WORK/startup"
        STARTUP[$t]=$(median < "$WORK/startup")
    done
    for latency in 500 2000; do
        echo "timing the share, every call $latency us late ..." >&2
        mkdir -p "$WORK/mnt"
        printf 'latency %s\n' "$latency" > "$WORK/rules"
        "$FAULTFS" "$WORK/share" "$WORK/mnt" "$WORK/rules" 2> "$WORK/faultfs.err" &
        fs=$!
        for _ in $(seq 100); do grep -q " $WORK/mnt fuse" /proc/self/mounts && break; sleep 0.05; done
        # What faultfs served since the last report: "calls in_flight".
        served() {
            local before
            before=$(grep -c '^stats ' "$WORK/faultfs.err" || true)
            kill -USR1 "$fs"
            for _ in $(seq 200); do
                [ "$(grep -c '^stats ' "$WORK/faultfs.err" || true)" -gt "$before" ] && break
                sleep 0.05
            done
            grep '^stats ' "$WORK/faultfs.err" | tail -n 1 |
                awk '{ for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } print v["ops"], v["inflight_busy_avg"] }'
        }
        : > "$WORK/share.times"
        for t in "${SHARE_TOOLS[@]}"; do
            timed "$t" "$WORK/mnt" > /dev/null
            if ! listed "$t" | cmp -s - "$WORK/share.expected"; then
                echo "${TOOLNAME[$t]} lists other files than expected on the share:" >&2
                listed "$t" | diff - "$WORK/share.expected" | head -20 >&2
                exit 1
            fi
        done
        for ((i = 0; i < RUNS; i++)); do
            for ((k = 0; k < ${#SHARE_TOOLS[@]}; k++)); do
                t=${SHARE_TOOLS[$(((i + k) % ${#SHARE_TOOLS[@]}))]}
                echo "$t $(timed "$t" "$WORK/mnt")" >> "$WORK/share.times"
            done
        done
        declare -A SMS=() SCALLS=() SFLIGHT=()
        SGAP=$(awk '$1 == "ours" { print $4 }' "$WORK/share.times" | median)
        for t in "${SHARE_TOOLS[@]}"; do
            ms=$(awk -v t="$t" '$1 == t { print $2 }' "$WORK/share.times" | median)
            ours_like "$t" || ms=$(awk -v a="$ms" -v b="${STARTUP[$t]}" 'BEGIN { printf "%.1f", a - b }')
            SMS[$t]=$ms
            served > /dev/null
            if ours_like "$t"; then
                "$DRIVER" --runs 1 "$WORK/mnt" "$NEEDLE" > /dev/null 2> "$WORK/err"
            else
                "run_$t" "$WORK/mnt"
            fi
            read -r calls flight < <(served)
            SCALLS[$t]=$(awk -v c="$calls" -v n="$share_count" 'BEGIN { printf "%.1f", c / n }')
            SFLIGHT[$t]=$(awk -v f="$flight" 'BEGIN { printf "%.1f", f }')
        done
        if [ "$latency" = 500 ]; then
            # Its stamps are trusted only once the files are older than a
            # share's timestamp granularity.
            sleep 2
            SHARE_NARROWED=$(narrowed_spread "$WORK/mnt")
        fi
        umount -l "$WORK/mnt" 2> /dev/null || fusermount3 -u -z "$WORK/mnt" 2> /dev/null || true
        kill "$fs" 2> /dev/null || true
        wait "$fs" 2> /dev/null || true
        fastest=$(printf '%s\n' "${SMS[rg2]}" "${SMS[rg8]}" "${SMS[rg32]}" | LC_ALL=C sort -g | head -n 1)
        SHARES+=("$(printf '| %6s us | %8s | %5s | %5s | %7s | %9s | %9s | %9s | %5s / %s / %s | %5s / %s / %s | %10s |' \
            "$latency" "${SMS[ours]}" "${SCALLS[ours]}" "${SFLIGHT[ours]}" "$SGAP" "${SMS[rg2]}" "${SMS[rg8]}" "${SMS[rg32]}" \
            "${SCALLS[rg2]}" "${SCALLS[rg8]}" "${SCALLS[rg32]}" "${SFLIGHT[rg2]}" "${SFLIGHT[rg8]}" "${SFLIGHT[rg32]}" \
            "$(awk -v a="${SMS[ours]}" -v b="$fastest" 'BEGIN { printf "%.2f", a / b }')")")
    done
fi

mib() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.0f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "-" && b > 0) printf "%.2f", a / b; else print "-" }'; }

if [ ${#CORPORA[@]} -gt 0 ]; then
echo
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); median of $RUNS runs;" \
    "${COLD:+page cache dropped before every run; }ms after the keystroke (peers: wall time less start-up:" \
    "grep ${STARTUP[grep]}, rg -j1 ${STARTUP[rg1]}, rg ${STARTUP[rgN]} ms); MiB: peak RSS; sync: ours with plain calls"
echo
row() { printf '| %-28s | %9s | %9s | %4s | %8s | %8s | %4s | %9s | %4s | %8s | %4s | %11s | %11s | %9s | %10s |\n' "$@"; }
N=${TOOLNAME[rgN]}
both() { printf '%s / %s' "$(ratio "$1" "$3")" "$(ratio "$2" "$3")"; }
row corpus "ours 1st" "ours ms" MiB "sync ms" "grep ms" MiB "rg -j1 ms" MiB "$N ms" MiB "/rg-j1" "/$N" "ours/grep" "max_gap_ms"
row --- --- --- --- --- --- --- --- --- --- --- --- --- --- ---
for c in "${CORPORA[@]}"; do
    row "${LABEL[$c]}" \
        "${FIRST[$c,ours]}" "${MS[$c,ours]}" "$(mib "${RSS[$c,ours]}")" "${MS[$c,sync]}" "${MS[$c,grep]}" \
        "$(mib "${RSS[$c,grep]}")" "${MS[$c,rg1]}" "$(mib "${RSS[$c,rg1]}")" "${MS[$c,rgN]}" "$(mib "${RSS[$c,rgN]}")" \
        "$(both "${FIRST[$c,ours]}" "${MS[$c,ours]}" "${MS[$c,rg1]}")" \
        "$(both "${FIRST[$c,ours]}" "${MS[$c,ours]}" "${MS[$c,rgN]}")" \
        "$(ratio "${MS[$c,ours]}" "${MS[$c,grep]}")" "${GAP[$c]}"
done
echo
echo "ours: \"ours 1st\" is the first run of a process, \"ours ms\" the median of the later ones ($OURS_RUNS runs a" \
    "process, $(nproc) workers); ratios first / later."
fi
if [ -n "$PAIRED" ]; then
    echo
    echo "ours, listing every file against listing none: (d)/(d0) = $(ratio "${MS[hits,ours]}" "${MS[nohits,ours]}")" \
        "from the medians above, $(awk -v r="$PAIRED" 'BEGIN { printf "%.2f", r }') as the median of $RUNS back-to-back pairs"
fi
if [ ${#SCALING[@]} -gt 0 ]; then
    echo
    for c in large nohits; do
        echo "ours, one worker against two on ${LABEL[$c]}: two are" \
            "${SCALING[$c]} times as fast; two processes with one worker each side by side do" \
            "${BOUND[$c]} times the work of one alone (median and quartiles of $SCALING_PAIRS back-to-back pairs each)"
    done
fi
if [ -n "$RSS_FLAT" ]; then
    echo
    echo "ours, resident size over $RSS_RUNS runs in one process: $RSS_FLAT"
fi
if [ ${#BASEPAIR[@]} -gt 0 ]; then
    echo
    for c in many large nohits; do
        echo "ours/baseline on ${LABEL[$c]}, back to back: ${BASEPAIR[$c]} (median and quartiles of $((3 * RUNS)) pairs)"
    done
fi
if [ -n "$BASELINE" ]; then
    echo
    for c in "${CORPORA[@]}"; do
        echo "ours/baseline on ${LABEL[$c]}: $(ratio "${MS[$c,ours]}" "${MS[$c,base]}")" \
            "(${MS[$c,ours]} against ${MS[$c,base]} ms)"
    done
fi
if [ -n "$UTF16" ]; then
    echo
    for c in many large nohits; do
        echo "ours, \"$ABSENT_UMLAUT\" against \"$ABSENT_ASCII\" on ${LABEL[$c]}:" \
            "$(awk -v r="${UMLAUT[$c]}" 'BEGIN { printf "%.2f", r }') (median of $RUNS back-to-back pairs)"
    done
    echo "ours, (b16) against (b): $(awk -v r="$UTF16" 'BEGIN { printf "%.2f", r }') (median of $RUNS back-to-back pairs)"
fi
if [ ${#NARROWED[@]} -gt 0 ]; then
    echo
    echo "typing on, runs for \"${TYPED}u\" and back for \"$TYPED\" after one for \"$TYPED\", each to a run that reads" \
        "every entry, in % of that (median and quartiles of ${PAIRS:-$RUNS} back-to-back pairs; then the medians in ms: the two and the full run):"
    for c in many nohits; do
        echo "  ${LABEL[$c]}: ${NARROWED[$c]}"
    done
    echo "typing \"$WORD\" into ${LABEL[nohits]} at 30 ms a letter, from the last letter to its run's end: $TYPING" \
        "(median of $RUNS each)"
    echo "resident size after its ${#WORD} texts, one run each: $MEMORY"
fi
if [ ${#STALLS[@]} -gt 0 ]; then
    echo
    printf '| %-44s | %9s | %10s | %9s |\n' "stalling file system (3 files)" "run_ms" "max_gap_ms" "cancel_ms"
    printf '| %-44s | %9s | %10s | %9s |\n' --- --- --- ---
    printf '%s\n' "${STALLS[@]}"
fi
if [ ${#SHARES[@]} -gt 0 ]; then
    echo
    echo "corpus (e) on a share, $share_count files of 8 KiB: ms (ours: median of the later runs; rg: wall time less" \
        "start-up); calls/file and in flight: what faultfs served in one run (in flight: on average while busy);" \
        "gap: ours' longest time without a pass of pending messages"
    printf '| %9s | %8s | %5s | %5s | %7s | %9s | %9s | %9s | %17s | %17s | %10s |\n' "each call" "ours ms" calls \
        flight "gap ms" "rg -j2 ms" "rg -j8 ms" "rg -j32 ms" "rg calls 2/8/32" "rg flight 2/8/32" "/fastest rg"
    printf '| %9s | %8s | %5s | %5s | %7s | %9s | %9s | %9s | %17s | %17s | %10s |\n' --- --- --- --- --- --- --- --- --- --- ---
    printf '%s\n' "${SHARES[@]}"
    if [ -n "$SHARE_NARROWED" ]; then
        echo
        echo "typing on at 0.5 ms a call, \"${TYPED}u\" and back to \"$TYPED\" to a full run (as above): $SHARE_NARROWED"
    fi
fi
