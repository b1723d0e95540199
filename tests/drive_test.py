#!/usr/bin/env python3
"""Plays the first English level through `kelvash --headless --drive` by
object names, as an automated test would, and reads the found words back
from the `save` command.

Usage: drive_test.py KELVASH CONTENT DATADIR
"""
import json
import os
import shutil
import subprocess
import sys

kelvash, content, data = sys.argv[1:4]
shutil.rmtree(data, ignore_errors=True)
os.makedirs(data)
with open(os.path.join(content, "Assets/Data/Levels/en.asset"), encoding="utf-8") as f:
    level = json.load(f)["levels"][0]

env = dict(os.environ, LANG="en_US.UTF-8")
proc = subprocess.Popen([kelvash, "--headless", "--drive", "--data-dir", data], stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, env=env, text=True, encoding="utf-8")


def ask(command, ok=True):
    proc.stdin.write(command + "\n")
    proc.stdin.flush()
    line = proc.stdout.readline()
    answer = json.loads(line)
    print(f"> {command}\n< {line.strip()[:200]}")
    if answer["ok"] != ok:
        sys.exit(f"unexpected answer to {command!r}: {line}")
    return answer


def cells(word):
    x, y = word["startPosition"]["x"], word["startPosition"]["y"]
    step = (0, 1) if word.get("vertical") else (1, 0)
    return [(x + i * step[0], y + i * step[1]) for i in range(len(word["word"]))]


ask("wait 1.5")  # the menu's curtain lifts
assert ask("scene")["scene"] == "MainMenu"
assert ask("tap PlayButton")["hit"] == "Canvas/PlayButton"
ask("wait 2.5")
assert ask("scene")["scene"] == "Game"
ask("bogus", ok=False)
ask("get Word_NOPE", ok=False)

filled = {f"{x}{y}" for x, y in [(int(k[0]), int(k[1])) for k in level.get("unlockedLetters", [])]}
words = level["words"]
for word in words:
    mine = cells(word)
    others = {c for w in words if w is not word for c in cells(w)}
    # Tap the strip's rim beside a cell no other word crosses, where nothing lies over it.
    index = next(i for i, c in enumerate(mine) if c not in others)
    along = (index + 0.5) / len(mine)
    point = f"0.03 {along:.3f}" if word.get("vertical") else f"{along:.3f} 0.03"
    strip = "Word_" + word["word"]
    tap = ask(f"tap {strip} {point}")
    if tap["hit"] != "Board/" + strip:
        sys.exit(f"the tap on {strip} reached {tap['hit']}")
    ask("wait 0.5")
    typed = "".join(ch for ch, (x, y) in zip(word["word"], mine) if f"{x}{y}" not in filled)
    ask("type " + typed.lower())
    ask("wait 1.5")
    filled |= {f"{x}{y}" for x, y in mine}

save = ask("save")["save"]
found = next(g for g in save["gameDatas"] if g["locale"] == "en")["wordsFound"]
missing = [w["word"] for w in words if w["word"] not in found]
ask("quit")
if proc.wait(timeout=30) != 0:
    sys.exit(f"exit code {proc.returncode}")
if missing:
    sys.exit(f"not in the saved found words: {missing}")
print(f"saved found words: {found}")
