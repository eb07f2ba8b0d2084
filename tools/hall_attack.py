#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Attacks a running glyph-leaps-hall while honest players use it, and says
whether the honest ones were served: their submissions under 2 s and their
reads under 50 ms at the 99th percentile, nothing lost, and the hall's
resident memory under a bound.

    tools/hall_attack.py make --program build/glyph-leaps --out attack
    tools/hall_attack.py run --port 8080 --recordings attack --pid $(pidof glyph-leaps-hall)

`make` plays games headless with the program: distinct short sessions for the
honest players and one long session for the flood. `run` then, for
--seconds, keeps open at once:
  - slow clients (--slow, 100): header lines a few seconds apart, idle
    connections, and bodies declared 1 MB sent a byte every 5 s, each from
    an address of its own (127.0.1.N) when the hall is on this machine;
  - one flooding address (127.0.0.2): the long session and junk posted over
    and over on several connections, and the ranking read as fast as it
    answers;
  - honest players (127.0.0.10 and on): each sends a session of its own
    every few seconds (within the hall's default rate) and reads the ranking.
It prints the honest figures and exits 1 when a goal is missed. The hall is
best started with its default limits; against nginx in front of the hall,
give nginx's port.
"""
import argparse
import asyncio
import json
import os
import random
import socket
import subprocess
import sys
import time
import urllib.parse

FLOOD = "127.0.0.2"
RUN = "%04x" % random.randrange(1 << 16)


def honest_address(n):
    return "127.0.0.%d" % (10 + n)


def slow_address(n):
    return "127.0.1.%d" % (1 + n % 250)


def make(args):
    os.makedirs(args.out, exist_ok=True)
    for i in range(args.honest_games):
        # Two games: jumps up off the pyramid, started a tick later each time
        # so that every session is a game of its own.
        keys = "0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n"
        keys += "".join("%d UP\n" % t for t in range(8 + i, 300 + i))
        keys += "401 Y\n403 \"-\" ENTER\n"
        keys += "".join("%d UP\n" % t for t in range(405 + i, 700 + i))
        keys += "800 N\n"
        play(args, keys, "honest-%03d" % i)
    # The flood: games one after the other for a long time, each session
    # its own so that each is verified.
    moves = ["DOWN", "RIGHT", "UP", "LEFT", "Y", "\"-\" ENTER"]
    for i in range(args.flood_games):
        keys = "0 C\n1 1\n3 Y\n5 SPACE\n"
        keys += "".join("%d %s\n" % (t, moves[j % 6])
                        for j, t in enumerate(range(7 + i, args.flood_ticks, 3)))
        keys += "%d N\n" % args.flood_ticks
        play(args, keys, "flood-%03d" % i)
    print("made %d honest sessions and %d long ones for the flood in %s"
          % (args.honest_games, args.flood_games, args.out))


def play(args, keys, name):
    work = os.path.join(args.out, name + ".d")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "keys.txt"), "w") as f:
        f.write(keys)
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work, XDG_DATA_HOME=work,
               XDG_CACHE_HOME=work)
    command = [args.program, "--headless", "--keys", os.path.join(work, "keys.txt"),
               "--record", os.path.join(args.out, name + ".rec"), "--data-dir", work]
    if args.assets:
        command += ["--assets", args.assets]
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)


class Figures:
    def __init__(self):
        self.submit = []
        self.read = []
        self.statuses = {}
        self.lost = 0
        self.kept = set()  # the ids of the honest players' games

    def status(self, what, status):
        key = "%s %s" % (what, status)
        self.statuses[key] = self.statuses.get(key, 0) + 1


async def connect(args, source):
    loop = asyncio.get_running_loop()
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setblocking(False)
    if source and args.host.startswith("127."):
        sock.bind((source, 0))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    await loop.sock_connect(sock, (args.host, args.port))
    return await asyncio.open_connection(sock=sock)


async def request(args, source, method, target, body=b"", timeout=30.0, headers=""):
    """One request on a connection of its own: (status, body), status -1
    when the connection failed or was closed before an answer."""
    try:
        reader, writer = await asyncio.wait_for(connect(args, source), timeout)
    except (OSError, asyncio.TimeoutError):
        return -1, b""
    try:
        head = "%s %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n%s" % (
            method, target, args.host, headers)
        if method == "POST":
            head += ("Content-Type: application/octet-stream\r\nContent-Length: %d\r\n"
                     % len(body))
        writer.write(head.encode() + b"\r\n" + body)
        await writer.drain()
        answer = await asyncio.wait_for(reader.read(-1), timeout)
        line = answer.split(b"\r\n", 1)[0].split()
        if len(line) < 2:
            return -1, b""
        return int(line[1]), answer.split(b"\r\n\r\n", 1)[-1]
    except (OSError, asyncio.TimeoutError, ValueError):
        return -1, b""
    finally:
        writer.close()


async def slow_client(args, n, end):
    """Holds a connection the slowest way it can, and opens another when the
    hall closes it."""
    kind = n % 3
    while time.monotonic() < end:
        try:
            reader, writer = await connect(args, slow_address(n))
        except OSError:
            await asyncio.sleep(1)
            continue
        try:
            if kind == 0:  # a header line every few seconds
                writer.write(b"POST /api/games HTTP/1.1\r\nHost: x\r\n")
                while time.monotonic() < end:
                    await asyncio.sleep(4.5)
                    writer.write(b"X-Slow: %d\r\n" % random.randrange(1 << 30))
                    await writer.drain()
            elif kind == 1:  # idle
                while time.monotonic() < end and not reader.at_eof():
                    await asyncio.wait_for(reader.read(1), end - time.monotonic())
            else:  # a declared 1 MB body, a byte every 5 s
                writer.write(b"POST /api/games?name=slow HTTP/1.1\r\nHost: x\r\n"
                             b"Content-Type: application/octet-stream\r\n"
                             b"Content-Length: 1000000\r\n\r\n")
                while time.monotonic() < end:
                    writer.write(b"x")
                    await writer.drain()
                    await asyncio.sleep(5)
        except (OSError, asyncio.TimeoutError):
            pass
        finally:
            writer.close()
        await asyncio.sleep(0.5)


async def flood_poster(args, n, floods, end, figures):
    junk = os.urandom(4096)
    i = n
    while time.monotonic() < end:
        i += 1
        body = floods[i // 2 % len(floods)] if i % 2 else junk
        # A new name each time: a claimed one would be refused before its replay.
        status, _ = await request(args, FLOOD, "POST",
                                  "/api/games?name=flood-%s-%d-%d" % (RUN, n, i), body)
        figures.status("flood post", status)
        if status == -1:
            await asyncio.sleep(0.05)


async def flood_reader(args, end, figures):
    while time.monotonic() < end:
        status, _ = await request(args, FLOOD, "GET", "/api/scores?limit=100")
        figures.status("flood read", status)
        if status == -1:
            await asyncio.sleep(0.05)


async def honest_player(args, n, sessions, end, figures):
    await asyncio.sleep(2 + n * 0.37)
    i = n
    # A name of this run's own; its claim comes with the first answer.
    name = urllib.parse.quote("player %s %s" % (RUN, chr(ord("a") + n % 26) * (1 + n // 26)))
    claim = ""
    while time.monotonic() < end:
        session = sessions[i % len(sessions)]
        i += args.honest
        start = time.monotonic()
        status, body = await request(args, honest_address(n), "POST", "/api/games?name=" + name,
                                     session, headers=claim)
        figures.submit.append(time.monotonic() - start)
        figures.status("honest post", status)
        if status not in (200, 201):
            figures.lost += 1
        else:
            answer = json.loads(body)
            figures.kept.update(game["id"] for game in answer["games"])
            if "claim" in answer:
                claim = "Authorization: Bearer %s\r\n" % answer["claim"]
        for _ in range(5):
            start = time.monotonic()
            status, _ = await request(args, honest_address(n), "GET", "/api/scores?skill=1&limit=50")
            figures.read.append(time.monotonic() - start)
            figures.status("honest read", status)
            if status != 200:
                figures.lost += 1
            await asyncio.sleep(0.2)
        await asyncio.sleep(args.pause)


def rss_kib(pid):
    """(VmRSS, VmHWM) of the hall in KiB."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("VmRSS:", "VmHWM:")):
                values[line.split(":")[0]] = int(line.split()[1])
    return values.get("VmRSS", 0), values.get("VmHWM", 0)


async def watch_memory(pid, end, peak):
    while time.monotonic() < end:
        try:
            peak[0] = max(peak[0], rss_kib(pid)[0])
        except OSError:
            return
        await asyncio.sleep(0.2)


def percentile(values, p):
    if not values:
        return 0.0
    values = sorted(values)
    return values[min(len(values) - 1, int(p * len(values)))]


async def attack(args):
    sessions = []
    names = sorted(f for f in os.listdir(args.recordings) if f.startswith("honest-") and f.endswith(".rec"))
    for name in names:
        with open(os.path.join(args.recordings, name), "rb") as f:
            sessions.append(f.read())
    floods = []
    for name in sorted(f for f in os.listdir(args.recordings)
                       if f.startswith("flood-") and f.endswith(".rec")):
        with open(os.path.join(args.recordings, name), "rb") as f:
            floods.append(f.read())
    if not sessions or not floods:
        sys.exit("hall_attack: no honest-*.rec in %s (run make first)" % args.recordings)
    figures = Figures()
    start = time.monotonic()
    end = start + args.seconds
    peak = [0]
    tasks = [slow_client(args, n, end) for n in range(args.slow)]
    tasks += [flood_poster(args, n, floods, end, figures) for n in range(args.flood)]
    tasks += [flood_reader(args, end, figures) for _ in range(args.flood)]
    # The honest players begin once the slow clients are in place.
    honest_end = end - 2
    tasks += [honest_player(args, n, sessions, honest_end, figures) for n in range(args.honest)]
    if args.pid:
        tasks.append(watch_memory(args.pid, end, peak))
    await asyncio.gather(*tasks)

    # Every game answered to an honest player is in the hall afterwards.
    missing = 0
    for game in sorted(figures.kept):
        status, _ = await request(args, honest_address(0), "GET", "/api/games/%d" % game)
        missing += status != 200
    figures.lost += missing

    submit99 = percentile(figures.submit, 0.99)
    read99 = percentile(figures.read, 0.99)
    print("hall_attack: %d s, %d slow clients, one flooding address on %d+%d connections, "
          "%d honest players" % (args.seconds, args.slow, args.flood, args.flood, args.honest))
    for key in sorted(figures.statuses):
        print("  %-20s %d" % (key, figures.statuses[key]))
    print("honest submissions: %d, p50 %.3f s, p99 %.3f s, max %.3f s"
          % (len(figures.submit), percentile(figures.submit, 0.5), submit99,
             max(figures.submit, default=0)))
    print("honest reads: %d, p50 %.1f ms, p99 %.1f ms, max %.1f ms"
          % (len(figures.read), 1000 * percentile(figures.read, 0.5), 1000 * read99,
             1000 * max(figures.read, default=0)))
    print("honest requests lost (not answered, refused, or a game answered and not kept): %d"
          % figures.lost)
    ok = figures.lost == 0 and bool(figures.submit)
    if not args.times_stated_only:
        ok = ok and submit99 < 2.0 and read99 < 0.050
    if args.pid:
        _, hwm = rss_kib(args.pid)
        print("hall memory: peak resident %.0f MB during the attack (VmHWM %.0f MB)"
              % (peak[0] / 1024, hwm / 1024))
        ok = ok and peak[0] / 1024 < args.max_rss_mb
    print("hall_attack: " + ("goals held" if ok else "GOALS MISSED"))
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make", help="make the recordings with the program")
    m.add_argument("--program", required=True)
    m.add_argument("--assets")
    m.add_argument("--out", required=True)
    m.add_argument("--honest-games", type=int, default=40)
    m.add_argument("--flood-games", type=int, default=16)
    m.add_argument("--flood-ticks", type=int, default=850000)
    r = sub.add_parser("run", help="attack a running hall")
    r.add_argument("--host", default="127.0.0.1")
    r.add_argument("--port", type=int, required=True)
    r.add_argument("--recordings", required=True)
    r.add_argument("--seconds", type=int, default=30)
    r.add_argument("--slow", type=int, default=100)
    r.add_argument("--flood", type=int, default=8, help="connections of the flooding address")
    r.add_argument("--honest", type=int, default=4)
    r.add_argument("--pause", type=float, default=4, help="seconds between a player's rounds")
    r.add_argument("--pid", type=int, help="the hall's process, for its memory")
    r.add_argument("--max-rss-mb", type=float, default=300)
    r.add_argument("--times-stated-only", action="store_true",
                   help="fail on lost requests and memory only; the latencies are printed")
    args = parser.parse_args()
    if args.command == "make":
        make(args)
        return 0
    return asyncio.run(attack(args))


if __name__ == "__main__":
    sys.exit(main())
