#!/usr/bin/env python3
"""Plays the first English level through `kelvash --headless --drive` by
object names, as an automated test would: the words, then the end panel's
double-coins ad sat through to its end (5 more coins), then the next level.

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

# Every cell's square is on the board from the start, inside the board's band
# between the picture card and the hint bar.
squares = {f"Square_{x}_{y}" for word in level["words"] for x, y in cells(word)}
for name in sorted(squares):
    square = ask("get Board/" + name)["object"]
    x, y, w, h = square["rect"] or (0, 0, 0, 0)
    if not square["active"] or w <= 0 or y < 470 or y + h > 930 or x < 0 or x + w > 720:
        sys.exit(f"{name} is not shown inside the board: {square}")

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

def saved():
    save = ask("save")["save"]
    return next(g for g in save["gameDatas"] if g["locale"] == "en"), save["coins"]


progress, coins = saved()
if progress["level"] != 2 or progress["wordsFound"]:
    sys.exit(f"the level end did not move the save on: {progress}")

# The end panel: its animation, the coins counted up, the buttons.
ask("wait 6")
if ask("get Canvas/EndPanel/Content/Title")["object"]["text"] != "Level 1 cleared!":
    sys.exit("no end-of-level title")
if ask("get NextButton")["object"]["text"] != "Level 2":
    sys.exit("the next button does not name level 2")
ask("tap DoubleCoinsButton")
ask("wait 0.5")
if not ask("get AdOverlay")["object"]["active"]:
    sys.exit("no ad over the window")
ask("wait 5.5")  # the countdown runs to its end: the reward is earned
ask("tap AdOverlay/CloseButton")
ask("wait 2")
ask("get AdOverlay", ok=False)
_, after = saved()
if after != coins + 5:
    sys.exit(f"coins {coins} -> {after}, expected +5 from the double-coins ad")
if ask("get Canvas/EndPanel/Content/Coins/CoinAmount")["object"]["text"] != str(after):
    sys.exit("the end panel's counter does not show the doubled coins")

ask("tap NextButton")
ask("wait 2.5")
assert ask("scene")["scene"] == "Game"
if ask("get Canvas/GameTop/LevelNumber")["object"]["text"] != "Level 2":
    sys.exit("level 2 did not start")
ask("quit")
if proc.wait(timeout=30) != 0:
    sys.exit(f"exit code {proc.returncode}")
print(f"level 1 done, coins {coins} -> {after} with the double-coins ad, level 2 started")
