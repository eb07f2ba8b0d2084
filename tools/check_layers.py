#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the order of the layers in src/ from the #include lines.

Each folder is a layer and may include only itself and the layers below it:

    pc, os  <  files  <  replay, media, game/base  <  game/actors
        <  game/progression  <  game/flow  <  host  <  frontends/*  <  app, hall  <  main.cpp

hall/ is the hall of fame server, a program of its own beside app/: it may
include the headless front end, and nothing includes it.

It fails (exit 1, one line per fault) on an include that goes up or sideways
(which is also how a circle between folders starts), on SDL outside its front
end, on a front end included by anything but app/, hall/ and main.cpp, and on
any include of hall/ from outside it.

Usage: tools/check_layers.py [SRC_DIR]
"""
import pathlib
import re
import sys

# Lower numbers are lower layers; folders of one rank never include each other.
RANKS = {
    "pc": 0,
    "os": 0,  # the operating-system seam, beside the emulated PC
    "files": 1,
    "replay": 2,
    "media": 2,
    "game/base": 2,
    "game/actors": 3,
    "game/progression": 4,
    "game/flow": 5,
    "host": 6,  # the host core and the session, under every front end
    "frontends": 7,  # every front end: sdl, headless, web, libretro
    "app": 8,
    "hall": 8,  # the hall server, beside the game's program
    "": 9,  # main.cpp
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative: str) -> str:
    """The layer a path under src/ belongs to: 'pc', 'game/flow', 'frontends/sdl'..."""
    parts = pathlib.PurePosixPath(relative).parts[:-1]
    if not parts:
        return ""
    if parts[0] in ("game", "frontends") and len(parts) > 1:
        return f"{parts[0]}/{parts[1]}"
    return parts[0]


def rank_of(layer: str):
    return RANKS.get(layer, RANKS.get(layer.split("/")[0]))


def check(src: pathlib.Path) -> list:
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        layer = layer_of(relative)
        rank = rank_of(layer)
        if rank is None:
            faults.append(f"{relative}: the folder {layer}/ is not a known layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            where = f"src/{relative}:{number}"
            if kind == "<":
                if re.match(r"SDL2?/|SDL[_.]", name) and layer != "frontends/sdl":
                    faults.append(f"{where}: SDL <{name}> outside src/frontends/sdl")
                continue
            if not (src / name).is_file():
                continue  # a header of another project, or beside the file
            target = layer_of(name)
            target_rank = rank_of(target)
            if target == layer:
                continue
            if target == "hall":
                faults.append(f"{where}: {name} is the hall server's; nothing else includes it")
            elif layer == "hall" and target.startswith("frontends/") and target != "frontends/headless":
                faults.append(f"{where}: the hall server replays on the headless front end only")
            elif target.startswith("frontends/") and layer not in ("app", "hall", ""):
                faults.append(f"{where}: {name} is a front end; only app/, hall/ and main.cpp "
                              "include one")
            elif target_rank is None or target_rank >= rank:
                faults.append(f"{where}: {layer or 'main.cpp'} includes {name}, "
                              f"which is not below it ({target}/)")
    return faults


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "src")
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} include(s) against the order of the layers")
        return 1
    print("check_layers: every include of src/ keeps the order of the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
