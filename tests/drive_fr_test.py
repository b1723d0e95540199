#!/usr/bin/env python3
"""Plays the first French level through `kelvash --headless --drive` with a
French desktop (LANG=fr_FR.UTF-8), by object names only: each word's strip,
then its letter buttons found by the letter they show. The save then holds
the French progress at level 2 and the next level starts.

Usage: drive_fr_test.py KELVASH CONTENT DATADIR
"""
import sys

from drive_session import Session, cells, fresh_dir, letter_buttons, levels, select, tap_letters

kelvash, content, data = sys.argv[1:4]
level = levels(content, "fr")[0]
run = Session(kelvash, fresh_dir(data), lang="fr_FR.UTF-8")

run.ask("wait 1.5")
assert run.scene() == "MainMenu"
run.tap("PlayButton", 2.5)
assert run.scene() == "Game"

filled = set(level.get("unlockedLetters", []))
for word in level["words"]:
    select(run, word, level["words"], filled)
    buttons = letter_buttons(run)
    offered = "".join(b["text"] for b in buttons if b["active"])
    if sorted(offered) != sorted(word["letters"]):
        sys.exit(f"{word['word']}: the buttons show {offered!r}, the pack offers {word['letters']!r}")
    tap_letters(run, word, filled, buttons)
    x, y = cells(word)[0]
    if run.text(f"Board/Cell_{x}_{y}/Letter") != word["word"][0]:
        sys.exit(f"{word['word']} does not show on the board")

progress, _ = run.saved("fr")
if not progress or progress["level"] != 2:
    sys.exit(f"the French progress did not move on to level 2: {progress}")
run.ask("wait 6")
run.tap("NextButton", 2.5)
assert run.scene() == "Game"
if not run.text("Canvas/GameTop/LevelNumber").endswith(" 2"):
    sys.exit("level 2 did not start")
run.quit()
print("the first French level played by object names; level 2 started")
