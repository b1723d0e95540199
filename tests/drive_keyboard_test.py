#!/usr/bin/env python3
"""Plays the first English level with the keyboard alone through
`kelvash --headless --drive`: Enter on the focused play button, Tab to each
word and its letters typed, the arrows and Enter to the double-coins ad (its
badge then shows the doubled coins) and to the next level.

Usage: drive_keyboard_test.py KELVASH CONTENT DATADIR
"""
import os
import sys

from drive_session import Session, fresh_dir, levels

kelvash, content, data = sys.argv[1:4]
level = levels(content, "en")[0]
run = Session(kelvash, fresh_dir(data), "--seed", 5, accounts=os.path.join(data, "accounts"))


def focused():
    """The button the focus ring is drawn on, by its path."""
    answer = run.ask("get FocusRing", ok=None)  # none before the first arrow of a scene
    if not answer["ok"] or not answer["object"]["active"]:
        return None
    return answer["object"]["path"].rsplit("/", 1)[0]


def focus(path, keys):
    """Moves the focus with the arrow keys in `keys` until it is on `path`."""
    for k in keys:
        if focused() == path:
            return
        run.ask("key " + k)
    if focused() != path:
        sys.exit(f"the focus never reached {path}: it is on {focused()}")


run.ask("wait 1.5")
run.ask("key down")
focus("Canvas/PlayButton", ["down", "right", "down", "right"])
run.ask("key enter")
run.ask("wait 2.5")
assert run.scene() == "Game"

for word in level["words"]:
    run.ask("key tab")
    run.ask("wait 0.3")
    strip = run.get("Word_" + word["word"])
    if not run.active("Word_" + word["word"] + "/Outline"):
        sys.exit(f"Tab did not select {word['word']}: {strip}")
    # The whole word: letters the board already shows are passed over.
    run.ask("type " + word["word"].lower())
    run.ask("wait 1.5")

progress, coins = run.saved()
if progress["level"] != 2:
    sys.exit(f"the level was not finished from the keyboard: {progress}")

run.ask("wait 6")
if run.text("CoinsWon/Amount") != "+5":
    sys.exit("the badge does not show the level's coins")
focus("Canvas/EndPanel/Content/DoubleCoinsButton", ["down"] * 8)
run.ask("key enter")
run.ask("wait 0.5")
if not run.active("AdOverlay"):
    sys.exit("Enter on the double-coins button brought no ad")
run.ask("wait 5.5")  # the countdown runs to its end: the reward is earned
run.ask("key back")  # the ad's: it closes the ad
run.ask("wait 2.5")
run.ask("get AdOverlay", ok=False)
_, after = run.saved()
if after != coins + 5:
    sys.exit(f"coins {coins} -> {after}, expected +5 from the double-coins ad")
badge = run.text("CoinsWon/Amount")
if badge != "+10":
    sys.exit(f"after doubling the badge shows {badge}, not the doubled +10")

focus("Canvas/EndPanel/Content/NextButton", ["down"] * 8)
run.ask("key enter")
run.ask("wait 2.5")
assert run.scene() == "Game"
if run.text("Canvas/GameTop/LevelNumber") != "Level 2":
    sys.exit("level 2 did not start")
run.quit()
print(f"level 1 done from the keyboard, coins {coins} -> {after} with the doubled badge, level 2 started")
