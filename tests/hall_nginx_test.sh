#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall deployed as the README shows it: Debian's nginx in front with the
# README's configuration (on plain HTTP, on a port of its own) and the hall
# started --behind-proxy, while tools/hall_attack.py sends 200 slow clients
# and one flooding address at nginx and honest players submit and read.
# Passes when no honest request is lost (every one answered, every game
# answered kept) and the hall's memory stays under its bound; the honest
# latencies (p50, p99) are printed, their goals being the attack script's
# and docs/performance.md's, not a test's on a machine of any speed.
#
#   hall_nginx_test.sh PROGRAM HALL_PROGRAM ASSETS_DIR WORK_DIR
#
# GLYPH_HALL_MAX_RSS_MB replaces the bound of 300 MB (the sanitizers' build
# sets it: their shadow memory and quarantine are no memory of the hall's).
#
# Exits 77 (skipped) when nginx or python3 is missing.
set -euo pipefail
program=$1 hall=$2 assets=$3 work=$4
source_dir=$(cd "$(dirname "$0")/.." && pwd)
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x $nginx ]] || { echo "skipped: nginx is not installed"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is missing"; exit 77; }

rm -rf "$work" && mkdir -p "$work"/{nginx/logs,hall}
# nginx's workers run as nobody, who may not reach the build tree (a clone
# inside a 0700 folder): the bodies they keep on disk go in a folder of the
# test's own under the system's temporary folder, removed at the end.
temp=$(mktemp -d "${TMPDIR:-/tmp}/glyph-nginx-XXXXXX")
chmod 0755 "$temp"
hallpid= nginxpid=
trap '[[ -n $nginxpid ]] && kill "$nginxpid" 2>/dev/null; [[ -n $hallpid ]] && kill "$hallpid" 2>/dev/null; rm -rf "$temp"; true' EXIT
fail() { echo "$1"; exit 1; }

"$hall" --listen 127.0.0.1:0 --database "$work/hall/hall.sqlite" --assets "$assets" \
    --scratch "$work/hall" --behind-proxy >"$work/hall/log" 2>"$work/hall/err" &
hallpid=$!
hallport=
for _ in $(seq 200); do
    hallport=$(sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$work/hall/err" 2>/dev/null || true)
    [[ -n $hallport ]] && break
    sleep 0.05
done
[[ -n $hallport ]] || fail "the hall did not start: $(cat "$work/hall/err")"

# The README's server block, on plain HTTP on a free port, passing to this hall.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -n '/^```nginx$/,/^```$/p' "$source_dir/README.md" | sed '1d;$d' |
    sed -e "s/listen 443 ssl;/listen 127.0.0.1:$port;/" -e '/ssl_certificate/d' \
        -e "s|proxy_pass http://127.0.0.1:8080;|proxy_pass http://127.0.0.1:$hallport;|" \
        >"$work/nginx/hall.conf"
grep -q "listen 127.0.0.1:$port;" "$work/nginx/hall.conf" || fail "no nginx block in the README"
user=
if [[ $(id -u) -eq 0 ]]; then
    user="user nobody nogroup;"
    chown nobody "$temp"
fi
cat >"$work/nginx/nginx.conf" <<EOF
$user
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $temp/body;
    proxy_temp_path $temp/proxy;
    fastcgi_temp_path $temp/fastcgi;
    uwsgi_temp_path $temp/uwsgi;
    scgi_temp_path $temp/scgi;
    include $work/nginx/hall.conf;
}
EOF
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' \
    >"$work/nginx/logs/stdout" 2>&1 &
nginxpid=$!
healthy() {
    python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=2)' \
        "http://127.0.0.1:$port/healthz" 2>/dev/null
}
for _ in $(seq 100); do
    healthy && break
    sleep 0.05
done
healthy ||
    fail "nginx does not pass to the hall: $(cat "$work/nginx/logs/error.log" "$work/nginx/logs/stdout")"

python3 "$source_dir/tools/hall_attack.py" make --program "$program" --assets "$assets" \
    --out "$work/recordings" --honest-games 24 --flood-games 4 --flood-ticks 200000 \
    >/dev/null
python3 "$source_dir/tools/hall_attack.py" run --port "$port" --recordings "$work/recordings" \
    --seconds 20 --slow 200 --pid "$hallpid" --max-rss-mb "${GLYPH_HALL_MAX_RSS_MB:-300}" \
    --times-stated-only | tee "$work/attack.txt"
# A server error is no answer to anyone, the flood's included (a 503 says
# the hall is busy, and is one).
if grep -E '^  [a-z]+ [a-z]+ 50[0124-9] ' "$work/attack.txt"; then
    fail "server errors: $(tail -3 "$work/nginx/logs/error.log")"
fi
