#!/bin/sh
# Runs the fuzz targets built in BUILD_DIR, one after another:
#   scripts/fuzz.sh BUILD_DIR SECONDS        each target for SECONDS
#   scripts/fuzz.sh BUILD_DIR long [RUNS [CAP]]
#                                            each target to RUNS executions
#                                            (10 million), stopped after CAP
#                                            seconds (an hour) if not there
# FUZZ_TARGETS="a_fuzzer b_fuzzer" picks targets. Each target grows its own
# corpus in fuzz/corpus-NAME from the seeds in fuzz/seeds/NAME; its whole
# output goes to BUILD_DIR/NAME.log. A line per target tells executions,
# speed, coverage (cov: edges, ft: features) and time; findings (a crash, a
# leak, a timeout) are written where the run started and make the script
# fail once every target has run.
set -e
build=$1
if [ "$2" = long ]; then
  runs=${3:-10000000}
  secs=${4:-3600}
  limits="-runs=$runs -max_total_time=$secs"
  echo "== each target to $runs executions, at most $secs s"
else
  secs=${2:-10}
  limits="-max_total_time=$secs"
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
failed=""
for f in "$build"/*_fuzzer; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  if [ -n "$FUZZ_TARGETS" ]; then
    case " $FUZZ_TARGETS " in *" $name "*) ;; *) continue ;; esac
  fi
  corpus="$top/fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds="$top/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  log="$build/$name.log"
  # In a long run the stored-message and message-text targets keep to
  # 1 KiB inputs: past that an input only adds kludge and text lines. The
  # stored-message corpus of a half-hour run ran at less than half the
  # speed with 4 KiB inputs than with 1 KiB, and covered no more; message
  # texts go through the same code. The others keep libFuzzer's 4 KiB.
  len=""
  if [ "$2" = long ]; then
    case $name in
      msg_file_fuzzer|message_text_fuzzer) len="-max_len=1024" ;;
    esac
  fi
  # A unit that runs 25 s is a hang, not a slow input. One process per
  # corpus, so nothing else adds to it: no rereading it every second.
  status=0
  "$f" $limits $len -timeout=25 -reload=0 -print_final_stats=1 "$corpus" $seeds >"$log" 2>&1 || status=$?
  runs_done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1 s/p' "$log")
  printf '%-26s %10s runs %7s exec/s  %-22s %s\n' "$name" "${runs_done:-?}" \
    "${speed:-?}" "${cov:-cov: ? ft: ?}" "$took"
  if [ "$status" -ne 0 ]; then
    failed="$failed $name"
    grep -E '^==[0-9]+==|SUMMARY|Test unit written|ERROR' "$log" | head -8 || true
  fi
done
if [ -n "$failed" ]; then
  echo "Findings in:$failed (logs in $build)"
  exit 1
fi
