#!/usr/bin/env python3
"""Plays the first English level with the keyboard alone through
`kelvash --headless --drive`: Enter on the focused play button, Tab to each
word and its letters typed, the arrows and Enter to the double-coins ad (its
badge then shows the doubled coins) and to the next level.

Usage: drive_keyboard_test.py KELVASH CONTENT DATADIR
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
proc = subprocess.Popen([kelvash, "--headless", "--drive", "--seed", "5", "--data-dir", data,
                         "--accounts-dir", os.path.join(data, "accounts")],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, encoding="utf-8")


def ask(command, ok=True):
    proc.stdin.write(command + "\n")
    proc.stdin.flush()
    line = proc.stdout.readline()
    answer = json.loads(line)
    print(f"> {command}\n< {line.strip()[:200]}")
    if ok is not None and answer["ok"] != ok:
        sys.exit(f"unexpected answer to {command!r}: {line}")
    return answer


def focused():
    """The button the focus ring is drawn on, by its path."""
    answer = ask("get FocusRing", ok=None)  # none before the first arrow of a scene
    if not answer["ok"] or not answer["object"]["active"]:
        return None
    ring = answer["object"]
    return ring["path"].rsplit("/", 1)[0]


def focus(path, keys):
    """Moves the focus with the arrow keys in `keys` until it is on `path`."""
    for key in keys:
        if focused() == path:
            return
        ask("key " + key)
    if focused() != path:
        sys.exit(f"the focus never reached {path}: it is on {focused()}")


ask("wait 1.5")
ask("key down")
focus("Canvas/PlayButton", ["down", "right", "down", "right"])
ask("key enter")
ask("wait 2.5")
assert ask("scene")["scene"] == "Game"

for word in level["words"]:
    ask("key tab")
    ask("wait 0.3")
    strip = ask("get Word_" + word["word"])["object"]
    if not ask("get Word_" + word["word"] + "/Outline")["object"]["active"]:
        sys.exit(f"Tab did not select {word['word']}: {strip}")
    # The whole word: letters the board already shows are passed over.
    ask("type " + word["word"].lower())
    ask("wait 1.5")

save = ask("save")["save"]
progress = next(g for g in save["gameDatas"] if g["locale"] == "en")
if progress["level"] != 2:
    sys.exit(f"the level was not finished from the keyboard: {progress}")
coins = save["coins"]

ask("wait 6")
if ask("get CoinsWon/Amount")["object"]["text"] != "+5":
    sys.exit("the badge does not show the level's coins")
focus("Canvas/EndPanel/Content/DoubleCoinsButton", ["down"] * 8)
ask("key enter")
ask("wait 0.5")
if not ask("get AdOverlay")["object"]["active"]:
    sys.exit("Enter on the double-coins button brought no ad")
ask("wait 5.5")  # the countdown runs to its end: the reward is earned
ask("key back")  # the ad's: it closes the ad
ask("wait 2.5")
ask("get AdOverlay", ok=False)
after = ask("save")["save"]["coins"]
if after != coins + 5:
    sys.exit(f"coins {coins} -> {after}, expected +5 from the double-coins ad")
badge = ask("get CoinsWon/Amount")["object"]["text"]
if badge != "+10":
    sys.exit(f"after doubling the badge shows {badge}, not the doubled +10")

focus("Canvas/EndPanel/Content/NextButton", ["down"] * 8)
ask("key enter")
ask("wait 2.5")
assert ask("scene")["scene"] == "Game"
if ask("get Canvas/GameTop/LevelNumber")["object"]["text"] != "Level 2":
    sys.exit("level 2 did not start")
ask("quit")
if proc.wait(timeout=30) != 0:
    sys.exit(f"exit code {proc.returncode}")
print(f"level 1 done from the keyboard, coins {coins} -> {after} with the doubled badge, level 2 started")
