#!/usr/bin/env bash
# Kills the program (SIGKILL) at random moments of every command that writes, and checks after
# every kill:
#   - the database is absent (first start only) or opens and passes the integrity check;
#   - every task is whole: its Total is the number of its recipients;
#   - every task's Finish is the number of its printed recipients;
#   - a PDF printed to is absent or whole; its letters are marked, or (killed between the
#     rename and the marks) none of them; no letter is marked without being in a whole PDF.
#   bench/maintenance/kill_test.sh BUILD_DIR [ROUNDS] [OPERATIONS...]
# OPERATIONS (default all): first-start new-task delete-task clear-tasks compact restore print-pdf
#                            print-cups
# delete-task needs the bench build (-DSCRIVORA_BENCH=ON): no command deletes a task, so
# bench_delete_task deletes it through the task store as the task page does.
set -u
build=${1:?build folder}
rounds=${2:-100}
shift $(( $# >= 2 ? 2 : $# ))
ops=("$@")
[ ${#ops[@]} -eq 0 ] && ops=(first-start new-task delete-task clear-tasks compact restore print-pdf print-cups)
app="$(cd "$build" && pwd)/src/scrivora"
delete_task="$(cd "$build" && pwd)/bench/maintenance/bench_delete_task"
work=$(mktemp -d)
cups_queue=""
cupsd_pid=""
cleanup() {
  if [ -n "$cups_queue" ]; then
    cancel -a "$cups_queue" 2>/dev/null
    lpadmin -x "$cups_queue" 2>/dev/null
  fi
  # Only a scheduler this script started, by its own process id.
  if [ -n "$cupsd_pid" ] && kill -0 "$cupsd_pid" 2>/dev/null; then
    kill "$cupsd_pid"
    wait "$cupsd_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
command -v sqlite3 >/dev/null || { echo "needs the sqlite3 command"; exit 2; }

sql() { sqlite3 -batch -noheader "$1/Quillpost.mdb" "$2" 2>/dev/null; }

sheet() { # sheet FILE COUNT PREFIX
  {
    echo "定单编码,收货人姓名,收货人地址,收货人邮编,手机号码,帐号,下单时间,付款时间"
    for i in $(seq 1 "$2"); do
      echo "$3$i,收货人$i,浙江省杭州市文三路${i}号,310012,1380000$((i % 10000)),buyer$i,2024-03-01 10:00:00,2024-03-01 10:05:00"
    done
  } > "$1"
}

setup() { # setup DIR: a group and a template
  mkdir -p "$1"
  "$app" --data-dir "$1" new-group "旗舰店" >/dev/null 2>&1
  "$app" --data-dir "$1" new-template --title "感谢信" --from "$work/letter.txt" >/dev/null 2>&1
}

printf '亲爱的#姓名#：\n感谢您的惠顾！\n' > "$work/letter.txt"
sheet "$work/big.csv" 10000 D
sheet "$work/small.csv" 30 P

# Milliseconds a command takes unkilled: the kills land anywhere in 0 .. 1.2 × that.
measure() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 * 12 / 10 + 1 ))
}

kill_after() { # kill_after MAX_MS COMMAND...
  local max=$1; shift
  local ms=$(( (RANDOM * 32768 + RANDOM) % max ))
  { timeout -s KILL "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))" "$@" >/dev/null 2>&1; } 2>/dev/null
}

# Violations of the invariants in a data folder, one line each.
violations() {
  local dir=$1
  if ! "$app" --data-dir "$dir" check >/dev/null 2>"$work/check.err"; then
    echo "check: $(head -n 2 "$work/check.err" | tr '\n' ' ')"
    return
  fi
  local bad
  bad=$(sql "$dir" "select XH || ': Finish ' || Finish || ', printed ' || (select count(*) from Tab_Client c
                    where c.TaskID = t.XH and c.printed = 1) from Tab_Task t where Finish <> (select count(*)
                    from Tab_Client c where c.TaskID = t.XH and c.printed = 1)")
  [ -n "$bad" ] && echo "Finish disagrees: $bad"
  bad=$(sql "$dir" "select count(*) from Tab_Client c where not exists (select 1 from Tab_Task t
                    where t.XH = c.TaskID)")
  [ "${bad:-0}" != 0 ] && echo "$bad recipients without a task"
}

total_bad=0
report() { # report NAME KILLS BAD
  echo "$1: $2 kills, $3 violations"
  total_bad=$((total_bad + $3))
}

op_first_start() {
  local dir="$work/first" bad=0 whole=0 none=0
  local max
  rm -rf "$dir"; mkdir -p "$dir"
  max=$(measure "$app" --data-dir "$dir" list-tasks)
  for round in $(seq 1 "$rounds"); do
    rm -rf "$dir"; mkdir -p "$dir"
    kill_after "$max" "$app" --data-dir "$dir" list-tasks
    if [ ! -e "$dir/Quillpost.mdb" ]; then
      none=$((none + 1))
      continue
    fi
    local tables
    tables=$(sql "$dir" "select count(*) from sqlite_master where type = 'table' and name in ('Tab_Mail',
                         'Tab_Fonts', 'Tab_Dir', 'Tab_Task', 'Tab_Client', 'Tab_TaskClient')")
    if [ "$tables" != 6 ] || [ "$(sql "$dir" 'pragma quick_check')" != ok ]; then
      bad=$((bad + 1))
      echo "first-start round $round: a database with ${tables:-no} tables"
    else
      whole=$((whole + 1))
    fi
  done
  echo "  (no database $none, whole $whole)"
  report first-start "$rounds" "$bad"
}

# new-task, clear-tasks, compact and restore share one folder of large tasks.
shared="$work/shared"
setup "$shared"
"$app" --data-dir "$shared" new-task --sheet "$work/big.csv" --template 0 >/dev/null 2>&1
"$app" --data-dir "$shared" backup "$work/backup.mdb" >/dev/null 2>&1 || { echo "backup failed"; exit 1; }

kill_rounds() { # kill_rounds NAME MAX_MS [PREPARE_FN] -- COMMAND...
  local name=$1 max=$2 prepare=$3; shift 4
  local bad=0
  for round in $(seq 1 "$rounds"); do
    [ -n "$prepare" ] && $prepare
    kill_after "$max" "$@"
    local v
    v=$(violations "$shared")
    if [ -n "$v" ]; then
      bad=$((bad + 1))
      echo "$name round $round: $v"
    fi
  done
  report "$name" "$rounds" "$bad"
}

new_task=("$app" --data-dir "$shared" new-task --sheet "$work/big.csv" --template 0)
at_least_one_task() {
  [ "$(sql "$shared" 'select count(*) from Tab_Task')" -gt 0 ] || "${new_task[@]}" >/dev/null 2>&1
}

op_new_task() {
  kill_rounds new-task "$(measure "${new_task[@]}")" "" -- "${new_task[@]}"
}

# Deletes the newest task of the shared folder, making one first when none is left.
op_delete_task() {
  if [ ! -x "$delete_task" ]; then
    echo "delete-task: $delete_task not built (configure with -DSCRIVORA_BENCH=ON), skipped"
    return
  fi
  local bad=0 deleted=0 kept=0 xh max
  at_least_one_task
  xh=$(sql "$shared" 'select max(XH) from Tab_Task')
  max=$(measure "$delete_task" "$shared" "$xh")
  for round in $(seq 1 "$rounds"); do
    at_least_one_task
    xh=$(sql "$shared" 'select max(XH) from Tab_Task')
    kill_after "$max" "$delete_task" "$shared" "$xh"
    local v
    v=$(violations "$shared")
    if [ "$(sql "$shared" "select count(*) from Tab_Task where XH = $xh")" = 0 ]; then
      deleted=$((deleted + 1))
    else
      kept=$((kept + 1))
    fi
    if [ -n "$v" ]; then
      bad=$((bad + 1))
      echo "delete-task round $round: $v"
    fi
  done
  echo "  (deleted $deleted, kept whole $kept)"
  report delete-task "$rounds" "$bad"
}

op_clear_tasks() {
  local clear=("$app" --data-dir "$shared" clear-tasks --from 2000-01-01 --to 2100-01-01)
  at_least_one_task
  local max
  max=$(measure "${clear[@]}")
  kill_rounds clear-tasks "$max" at_least_one_task -- "${clear[@]}"
}

op_compact() {
  at_least_one_task
  kill_rounds compact "$(measure "$app" --data-dir "$shared" compact)" "" -- "$app" --data-dir "$shared" compact
}

op_restore() {
  local restore=("$app" --data-dir "$shared" restore "$work/backup.mdb")
  kill_rounds restore "$(measure "${restore[@]}")" "" -- "${restore[@]}"
}

# Printing: one task of 30 recipients with order codes of their own, continued run after run;
# when every letter is printed the marks are reset (unkilled) and printing starts again.
print_rounds() { # print_rounds NAME OUTPUT-ARGS...
  local name=$1; shift
  local dir="$work/print-$name" bad=0 pdf_whole=0 pdf_none=0 pdf_unmarked=0
  local cups_jobs=0 cups_even=0 cups_unmarked=0 cups_unknown=0
  rm -rf "$dir"
  setup "$dir"
  "$app" --data-dir "$dir" new-task --sheet "$work/small.csv" --template 0 >/dev/null 2>&1
  local xh
  xh=$(sql "$dir" 'select XH from Tab_Task')
  local pdf="$dir/out.pdf"
  local max
  max=$(measure "$app" --data-dir "$dir" print-task "$xh" "$@")
  [ "$name" = cups ] && cancel -a "$cups_queue" 2>/dev/null
  sql "$dir" "update Tab_Client set printed = 0; update Tab_Task set Finish = 0, Status = 0"
  for round in $(seq 1 "$rounds"); do
    if [ "$(sql "$dir" 'select count(*) from Tab_Client where printed = 0')" = 0 ]; then
      sql "$dir" "update Tab_Client set printed = 0; update Tab_Task set Finish = 0, Status = 0"
    fi
    rm -f "$pdf" "$dir"/.out.pdf.*.part
    local before after v
    before=$(sql "$dir" 'select count(*) from Tab_Client where printed = 1')
    kill_after "$max" "$app" --data-dir "$dir" print-task "$xh" --unprinted "$@"
    v=$(violations "$dir")
    after=$(sql "$dir" 'select count(*) from Tab_Client where printed = 1')
    if [ "$name" = cups ]; then
      # The queue holds every job it took; a letter marked without a job was never printed.
      local jobs
      jobs=$(queued_jobs)
      if [ "$jobs" -lt 0 ]; then
        cups_unknown=$((cups_unknown + 1))
      elif [ "$jobs" -lt $((after - before)) ]; then
        v="$v $((after - before)) letters marked, $jobs jobs queued;"
      elif [ "$jobs" = $((after - before)) ]; then
        cups_even=$((cups_even + 1))
      else
        cups_unmarked=$((cups_unmarked + 1))
      fi
      [ "$jobs" -gt 0 ] && cups_jobs=$((cups_jobs + jobs))
      cancel -a "$cups_queue" 2>/dev/null
    fi
    if [ "$name" = pdf ]; then
      if [ -e "$pdf" ]; then
        local pages
        pages=$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
        if [ -z "$pages" ]; then
          v="$v a broken PDF;"
        elif [ "$pages" = $((after - before)) ]; then
          pdf_whole=$((pdf_whole + 1))
        elif [ "$after" = "$before" ]; then
          # Killed between the rename and the marks: the letters are printed again next time,
          # never marked without paper.
          pdf_unmarked=$((pdf_unmarked + 1))
        else
          v="$v $pages letters in the PDF, $((after - before)) marked;"
        fi
      elif [ "$after" != "$before" ]; then
        v="$v no PDF, $((after - before)) letters marked;"
      else
        pdf_none=$((pdf_none + 1))
      fi
    fi
    if [ -n "$v" ]; then
      bad=$((bad + 1))
      echo "print-$name round $round: $v"
    fi
  done
  [ "$name" = pdf ] && echo "  (PDF absent $pdf_none, whole and marked $pdf_whole, whole and not yet marked $pdf_unmarked)"
  [ "$name" = cups ] && echo "  (jobs queued $cups_jobs; rounds with as many jobs as marks $cups_even, with a job not yet marked $cups_unmarked, scheduler not answering $cups_unknown)"
  report "print-$name" "$rounds" "$bad"
}

# lpstat answers in the user's language; only its English answer is read.
scheduler_running() {
  LC_ALL=C LANGUAGE= lpstat -r 2>/dev/null | grep -q "is running"
}

# Jobs held in the kill test's queue, or -1 when the scheduler does not answer.
queued_jobs() {
  local list
  for _ in 1 2 3 4 5; do
    if list=$(lpstat -o "$cups_queue" 2>/dev/null); then
      [ -z "$list" ] && echo 0 || echo "$list" | wc -l
      return
    fi
    sleep 1
  done
  echo -1
}

op_print_pdf() { print_rounds pdf --pdf "$work/print-pdf/out.pdf"; }

op_print_cups() {
  # A scheduler that already runs, or one started here (as root) and stopped afterwards.
  if ! scheduler_running; then
    if [ "$(id -u)" != 0 ] || [ ! -x /usr/sbin/cupsd ]; then
      echo "print-cups: no CUPS scheduler running and none can be started, skipped"
      return
    fi
    /usr/sbin/cupsd -f >/dev/null 2>&1 &
    cupsd_pid=$!
    for _ in $(seq 1 40); do
      scheduler_running && break
      sleep 0.25
    done
    if ! scheduler_running; then
      echo "print-cups: cupsd started but does not answer, skipped"
      return
    fi
  fi
  # A unique queue that holds its jobs: nothing is rendered, and the jobs can be counted.
  cups_queue="scrivora-kill-$$"
  if ! lpadmin -p "$cups_queue" -v cups-pdf:/ -E -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd \
       -o job-hold-until-default=indefinite 2>/dev/null; then
    echo "print-cups: cannot add a cups-pdf queue, skipped"
    cups_queue=""
    return
  fi
  print_rounds cups --printer "$cups_queue"
  cancel -a "$cups_queue" 2>/dev/null
  lpadmin -x "$cups_queue" 2>/dev/null
  cups_queue=""
}

for op in "${ops[@]}"; do
  case $op in
    first-start) op_first_start ;;
    new-task) op_new_task ;;
    delete-task) op_delete_task ;;
    clear-tasks) op_clear_tasks ;;
    compact) op_compact ;;
    restore) op_restore ;;
    print-pdf) op_print_pdf ;;
    print-cups) op_print_cups ;;
    *) echo "unknown operation: $op"; exit 2 ;;
  esac
done
echo "total violations: $total_bad"
[ "$total_bad" -eq 0 ]
