# Sourced by the FTP benchmarks: a work folder with a SIZE_MIB test file, a local
# pyftpdlib server serving it (PORT, URL), and the helpers check and median.
# Needs ROOT and SIZE_MIB; the server and the folder go when the script exits.
WORK=$(mktemp -d /tmp/ftp-bench.XXXXXX)
SERVER_PID=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir "$WORK/home"
echo "creating a $SIZE_MIB MiB file"
head -c "$((SIZE_MIB * 1024 * 1024))" /dev/urandom > "$WORK/home/src.bin"
SUM=$(sha256sum < "$WORK/home/src.bin")

mkfifo "$WORK/ctl"
/usr/bin/python3 "$ROOT/tests/vesk/qftp/qftp/ftpserver.py" 127.0.0.1 "$WORK/home" < "$WORK/ctl" > "$WORK/port" &
SERVER_PID=$!
exec 3> "$WORK/ctl"
for _ in $(seq 100); do grep -q PORT "$WORK/port" 2>/dev/null && break; sleep 0.1; done
PORT=$(awk '/PORT/ {print $2}' "$WORK/port")
[ -n "$PORT" ] || { echo "FTP server did not start" >&2; exit 1; }
URL="ftp://user:pass@127.0.0.1:$PORT"

check() {
  [ "$(sha256sum < "$1")" = "$SUM" ] || { echo "checksum mismatch: $1" >&2; exit 1; }
  rm -f "$1"
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
