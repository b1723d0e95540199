#!/usr/bin/env python3
"""Plays the first English level through `kelvash --headless --drive` by
object names, as an automated test would: the words, then the end panel's
double-coins ad sat through to its end (5 more coins), then the next level.

Usage: drive_test.py KELVASH CONTENT DATADIR
"""
import sys

from drive_session import Session, cells, fresh_dir, levels, select, type_word

kelvash, content, data = sys.argv[1:4]
level = levels(content, "en")[0]
run = Session(kelvash, fresh_dir(data))

run.ask("wait 1.5")  # the menu's curtain lifts
assert run.scene() == "MainMenu"
assert run.ask("tap PlayButton")["hit"] == "Canvas/PlayButton"
run.ask("wait 2.5")
assert run.scene() == "Game"
run.ask("bogus", ok=False)
run.ask("get Word_NOPE", ok=False)

# Every cell's square is on the board from the start, inside the board's band
# between the picture card and the hint bar.
squares = {f"Square_{x}_{y}" for word in level["words"] for x, y in cells(word)}
for name in sorted(squares):
    square = run.get("Board/" + name)
    x, y, w, h = square["rect"] or (0, 0, 0, 0)
    if not square["active"] or w <= 0 or y < 470 or y + h > 930 or x < 0 or x + w > 720:
        sys.exit(f"{name} is not shown inside the board: {square}")

filled = set(level.get("unlockedLetters", []))
for word in level["words"]:
    select(run, word, level["words"])
    type_word(run, word, filled)

progress, coins = run.saved()
if progress["level"] != 2 or progress["wordsFound"]:
    sys.exit(f"the level end did not move the save on: {progress}")

# The end panel: its animation, the coins counted up, the buttons.
run.ask("wait 6")
if run.text("Canvas/EndPanel/Content/Title") != "Level 1 cleared!":
    sys.exit("no end-of-level title")
if run.text("NextButton") != "Level 2":
    sys.exit("the next button does not name level 2")
run.tap("DoubleCoinsButton", 0.5)
if not run.active("AdOverlay"):
    sys.exit("no ad over the window")
run.ask("wait 5.5")  # the countdown runs to its end: the reward is earned
run.tap("AdOverlay/CloseButton", 2)
run.ask("get AdOverlay", ok=False)
_, after = run.saved()
if after != coins + 5:
    sys.exit(f"coins {coins} -> {after}, expected +5 from the double-coins ad")
if run.text("Canvas/EndPanel/Content/Coins/CoinAmount") != str(after):
    sys.exit("the end panel's counter does not show the doubled coins")

run.tap("NextButton", 2.5)
assert run.scene() == "Game"
if run.text("Canvas/GameTop/LevelNumber") != "Level 2":
    sys.exit("level 2 did not start")
run.quit()
print(f"level 1 done, coins {coins} -> {after} with the double-coins ad, level 2 started")
