#!/usr/bin/env bash
# Whole-process time and peak memory of the largest documents the import bounds accept:
#   new-template --from FILE       import, check and store as a template
#   edit-document NATIVE           the stored template opened, laid out and drawn in the window
# Documents, each filled up to the first import bound it meets (20 MB, a million characters,
# 50,000 elements, 10,000 cell layouts): text, HTML paragraphs, HTML nested 32 levels deep
# (inline styles, tables), flat tables, and a letter paper of the largest picture that loads.
#   bench/richtext/import_limits.sh BUILD_DIR [DOCUMENT...]
set -u
build=${1:?build folder}
shift
app="$(cd "$build" && pwd)/src/scrivora"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
for tool in python3 sqlite3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 2; }
done

python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
# The import bounds: bytes of a file, characters of text or HTML, start tags of HTML.
max_bytes, max_chars, max_elements, max_table_work = 20 * 1024 * 1024, 1000 * 1000, 50 * 1000, 10 * 1000
line = "亲爱的顾客：感谢您在本店购物，祝您生活愉快！Thank you for your order, see you again.\n"

def fill(name, head, unit, tail, table_work=0):
    """head + as many units as every bound allows + tail; table_work is a unit's cost in cell
    layouts (each cell costs 2 to the number of tables around it)."""
    tags = unit.count("<") - unit.count("</")
    n = min((max_bytes - len((head + tail).encode())) // len(unit.encode()),
            (max_chars - len(head + tail)) // len(unit),
            (max_elements - head.count("<")) // tags if tags > 0 else max_chars,
            max_table_work // table_work if table_work else max_chars)
    with open(f"{work}/{name}", "w", encoding="utf-8") as f:
        f.write(head + unit * n + tail)

fill("text.txt", "", line, "")
html_head, html_tail = "<html><body>\n", "</body></html>\n"
fill("paragraphs.html", html_head, "<p>" + line.strip() + "</p>\n", html_tail)
# html, body and 30 inline levels: 32 deep, repeated.
fill("inline32.html", html_head, "<b><i>" * 15 + "谢谢" + "</i></b>" * 15 + "\n", html_tail)
# html, body and 10 tables of table, tr, td: 32 deep, repeated.
fill("tables32.html", html_head, "<table><tr><td>" * 10 + "谢谢" + "</td></tr></table>" * 10 + "\n", html_tail,
     sum(2 ** k for k in range(1, 11)))
fill("tables.html", html_head, "<table><tr><td>谢谢</td><td>" + line.strip() + "</td></tr></table>\n", html_tail, 4)
with open(f"{work}/letter.txt", "w") as f:
    f.write("亲爱的#姓名#：\n感谢您的惠顾！\n")

def png(name, width, height):
    row = b"\x00" + bytes([250, 246, 236]) * width
    raw = zlib.compressobj(1)
    data = b"".join(raw.compress(row) for _ in range(height)) + raw.flush()
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(f"{work}/{name}", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", data) + chunk(b"IEND", b""))

# The largest letter paper that decodes: 32 Mi pixels at four bytes each is the image reader's
# own allocation limit, below the program's limit of 64 Mi pixels.
png("paper.png", 4800, 6780)
PY

docs=("$@")
[ ${#docs[@]} -eq 0 ] && docs=(text.txt paragraphs.html inline32.html tables32.html tables.html paper.png)

# Runs a command under /usr/bin/time; prints "SECONDS MB EXIT": wall seconds (processor
# seconds in brackets, the fairer figure on a busy machine) and peak resident megabytes.
measure() {
  /usr/bin/time -f "%e %U %S %M %x" -o "$work/time" timeout -k 5 300 "$@" >"$work/out" 2>"$work/err"
  local secs user sys kb rc
  read -r secs user sys kb rc < <(tail -n 1 "$work/time")
  echo "$secs($(awk "BEGIN { print $user + $sys }")) $((kb / 1024)) $rc"
}

data="$work/data"
mkdir -p "$data"
printf '%-16s %-28s %-28s\n' document "new-template s(cpu) / MB" "edit-document s(cpu) / MB"
for doc in "${docs[@]}"; do
  if [ "$doc" = paper.png ]; then
    args=(--from "$work/letter.txt" --background "$work/paper.png")
  else
    args=(--from "$work/$doc")
  fi
  read -r s1 m1 rc1 < <(measure "$app" --data-dir "$data" new-template --title "$doc" "${args[@]}")
  result2="-"
  if [ "$rc1" = 0 ]; then
    xh=$(cut -f 1 "$work/out")
    sqlite3 "$data/Quillpost.mdb" "select hex(ContentStream) from Tab_Mail where XH = $xh" |
      python3 -c "import binascii, sys, zlib; sys.stdout.buffer.write(zlib.decompress(binascii.unhexlify(sys.stdin.read().strip())))" \
      > "$work/doc.scrd"
    read -r s2 m2 rc2 < <(measure "$app" edit-document "$work/doc.scrd" --screenshot "$work/shot.png")
    result2="$s2 / $m2"
    [ "$rc2" = 0 ] || result2="$result2 (exit $rc2: $(head -c 200 "$work/err" | tr '\n' ' '))"
    result1="$s1 / $m1"
  else
    result1="$s1 / $m1 (exit $rc1: $(head -c 200 "$work/err" | tr '\n' ' '))"
  fi
  printf '%-16s %-28s %-28s\n' "$doc" "$result1" "$result2"
done
