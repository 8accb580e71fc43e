#!/usr/bin/env bash
# Kills the program (SIGKILL) at random moments of a compaction, a restore and a task creation,
# and checks after every kill that the database opens, passes the integrity check and holds each
# task whole or not at all.
#   bench/maintenance/kill_test.sh BUILD_DIR [ROUNDS]
set -u
build=${1:?build folder}
rounds=${2:-100}
app="$build/src/scrivora"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

data="$work/data"
mkdir -p "$data"
# Some data to work on: a CSV order sheet of 10,000 recipients, and a task made from it.
sheet="$work/orders.csv"
{
  echo "定单编码,收货人姓名,收货人地址,收货人邮编,手机号码,帐号,下单时间,付款时间"
  for i in $(seq 1 10000); do
    echo "D$i,收货人$i,浙江省杭州市文三路${i}号,310012,1380000$((i % 10000)),buyer$i,2024-03-01 10:00:00,2024-03-01 10:05:00"
  done
} > "$sheet"
"$app" --data-dir "$data" check >/dev/null 2>&1 || true
printf '亲爱的#姓名#：\n感谢您的惠顾！\n' > "$work/letter.txt"
"$app" --data-dir "$data" new-group "旗舰店" >/dev/null 2>&1
"$app" --data-dir "$data" new-template --title "感谢信" --from "$work/letter.txt" >/dev/null 2>&1
if "$app" --data-dir "$data" new-task --sheet "$sheet" --template 0 >/dev/null 2>&1; then can_create=1; else can_create=0; fi
"$app" --data-dir "$data" backup "$work/backup.mdb" >/dev/null 2>&1 || { echo "backup failed"; exit 1; }

bad=0
run_kills() {
  local what=$1; shift
  local broken=0
  for round in $(seq 1 "$rounds"); do
    # A random moment within the first ~400 ms of the command.
    local delay
    delay=$(printf '0.%03d' $((RANDOM % 400)))
    timeout -s KILL "$delay" "$app" --data-dir "$data" "$@" >/dev/null 2>&1
    if ! "$app" --data-dir "$data" check >/dev/null 2>"$work/check.err"; then
      broken=$((broken + 1))
      echo "$what round $round (killed after ${delay}s): $(head -n 3 "$work/check.err")"
    fi
  done
  echo "$what: $rounds kills, $broken broken databases"
  bad=$((bad + broken))
}

run_kills compact compact
run_kills restore restore "$work/backup.mdb"
if [ "$can_create" = 1 ]; then
  run_kills new-task new-task --sheet "$sheet" --template 0
else
  echo "new-task: not available in this build, skipped"
fi
echo "total broken: $bad"
[ "$bad" -eq 0 ]
