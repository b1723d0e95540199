#!/usr/bin/env python3
"""Plays the first French level through `kelvash --headless --drive` with a
French desktop (LANG=fr_FR.UTF-8), by object names only: each word's strip,
then its letter buttons found by the letter they show. The save then holds
the French progress at level 2 and the next level starts.

Usage: drive_fr_test.py KELVASH CONTENT DATADIR
"""
import json
import os
import shutil
import subprocess
import sys

kelvash, content, data = sys.argv[1:4]
shutil.rmtree(data, ignore_errors=True)
os.makedirs(data)
with open(os.path.join(content, "Assets/Data/Levels/fr.asset"), encoding="utf-8") as f:
    level = json.load(f)["levels"][0]

env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
env["LANG"] = "fr_FR.UTF-8"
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


def saved():
    save = ask("save")["save"]
    return next((g for g in save["gameDatas"] if g["locale"] == "fr"), None)


ask("wait 1.5")
assert ask("scene")["scene"] == "MainMenu"
ask("tap PlayButton")
ask("wait 2.5")
assert ask("scene")["scene"] == "Game"

given = set(level.get("unlockedLetters", []))
filled = set(given)
words = level["words"]
for word in words:
    mine = cells(word)
    others = {c for w in words if w is not word for c in cells(w)}
    index = next(i for i, c in enumerate(mine) if c not in others and f"{c[0]}{c[1]}" not in filled)
    along = (index + 0.5) / len(mine)
    point = f"0.03 {along:.3f}" if word.get("vertical") else f"{along:.3f} 0.03"
    strip = "Word_" + word["word"]
    tap = ask(f"tap {strip} {point}")
    if tap["hit"] != "Board/" + strip:
        sys.exit(f"the tap on {strip} reached {tap['hit']}")
    ask("wait 0.5")
    buttons = [ask(f"get Canvas/GameBottom/TypingPanel/Letter_{i}")["object"] for i in range(14)]
    offered = "".join(b["text"] for b in buttons if b["active"])
    if sorted(offered) != sorted(word["letters"]):
        sys.exit(f"{word['word']}: the buttons show {offered!r}, the pack offers {word['letters']!r}")
    used = set()
    for ch, (x, y) in zip(word["word"], mine):
        if f"{x}{y}" in filled:
            continue
        i = next(i for i, b in enumerate(buttons) if b["active"] and b["text"] == ch and i not in used)
        used.add(i)
        ask(f"tap Canvas/GameBottom/TypingPanel/Letter_{i}")
        ask("wait 0.45")
    ask("wait 1.5")
    if ask(f"get Board/Cell_{mine[0][0]}_{mine[0][1]}/Letter")["object"]["text"] != word["word"][0]:
        sys.exit(f"{word['word']} does not show on the board")
    filled |= {f"{x}{y}" for x, y in mine}

progress = saved()
if not progress or progress["level"] != 2:
    sys.exit(f"the French progress did not move on to level 2: {progress}")
ask("wait 6")
ask("tap NextButton")
ask("wait 2.5")
assert ask("scene")["scene"] == "Game"
if not ask("get Canvas/GameTop/LevelNumber")["object"]["text"].endswith(" 2"):
    sys.exit("level 2 did not start")
ask("quit")
if proc.wait(timeout=30) != 0:
    sys.exit(f"exit code {proc.returncode}")
print("the first French level played by object names; level 2 started")
