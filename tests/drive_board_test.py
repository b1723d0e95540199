#!/usr/bin/env python3
"""Plays quick moves of a fast player on the first English level through
`kelvash --headless --drive`: a letter taken out with Backspace and bought
again while it still shrinks, and purchases tapped while a fully typed word
waits for its check.

Usage: drive_board_test.py KELVASH CONTENT DATADIR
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
proc = subprocess.Popen([kelvash, "--headless", "--drive", "--seed", "3", "--data-dir", data],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, encoding="utf-8")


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


words = level["words"]


def select(word):
    mine = cells(word)
    others = {c for w in words if w is not word for c in cells(w)}
    # The strip's rim beside a cell no other word crosses, where nothing lies over it.
    index = next(i for i, c in enumerate(mine) if c not in others)
    along = (index + 0.5) / len(mine)
    point = f"0.03 {along:.3f}" if word.get("vertical") else f"{along:.3f} 0.03"
    strip = "Word_" + word["word"]
    if ask(f"tap {strip} {point}")["hit"] != "Board/" + strip:
        sys.exit(f"the tap on {strip} missed")
    ask("wait 0.5")


def saved():
    save = ask("save")["save"]
    return next(g for g in save["gameDatas"] if g["locale"] == "en"), save["coins"]


def hidden(word):
    shown = set(saved()[0]["unlockedCells"])
    return [(i, (x, y)) for i, (x, y) in enumerate(cells(word)) if f"{x}{y}" not in shown]


ask("wait 1.5")
ask("tap PlayButton")
ask("wait 2.5")
assert ask("scene")["scene"] == "Game"

# 1. Bought while the typed letter shrinks out: buy all but one letter, type
# a wrong one into the last cell, take it out with Backspace and buy the
# letter 12 frames later (the shrink takes 30). The bought letter stays and
# completes the word.
first = words[0]
select(first)
while len(hidden(first)) > 1:
    ask("tap BuyLetterButton")
    ask("wait 1.5")
[(index, (x, y))] = hidden(first)
letter = first["word"][index]
wrong = next(c for c in first["letters"] if c != letter)
ask("type " + wrong.lower())
ask("wait 0.5")
ask("key backspace")
ask("frames 12")
ask("tap BuyLetterButton")
ask("wait 2")
cell = ask(f"get Board/Cell_{x}_{y}/Letter")["object"]
if not cell["active"] or cell["text"] != letter:
    sys.exit(f"the bought {letter} at ({x}, {y}) does not show: {cell}")
progress, coins = saved()
if first["word"] not in progress["wordsFound"]:
    sys.exit(f"{first['word']} was not found: {progress}")

# 2. A fully typed word waits 0.4 s for its check: purchases tapped meanwhile
# change nothing, and the word is found.
second = words[1]
select(second)
typed = "".join(second["word"][i] for i, _ in hidden(second))
ask("type " + typed.lower())
ask("tap BuyLetterButton")
ask("tap BuyHintButton")
ask("wait 1.5")
progress, after = saved()
if after != coins:
    sys.exit(f"purchases during the check took coins: {coins} -> {after}")
if second["word"] not in progress["wordsFound"] or progress["unlockedHints"]:
    sys.exit(f"{second['word']}: {progress}")

ask("quit")
proc.wait(timeout=10)
