#!/usr/bin/env python3
"""Two devices on one machine through `kelvash --headless --drive`: two data
folders sharing one local accounts folder. The first logs in with a new
account, plays two levels and makes an announced save (a bought letter); the
second logs in with the same account and restores, and shows the first's
level and coins.

Usage: online_drive_test.py KELVASH CONTENT WORKDIR
"""
import json
import os
import shutil
import subprocess
import sys

kelvash, content, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
accounts = os.path.join(work, "accounts")
os.makedirs(accounts)
with open(os.path.join(content, "Assets/Data/Levels/en.asset"), encoding="utf-8") as f:
    levels = json.load(f)["levels"]


class Device:
    def __init__(self, name):
        self.name = name
        data = os.path.join(work, name)
        os.makedirs(data)
        env = dict(os.environ, LANG="en_US.UTF-8")
        self.proc = subprocess.Popen(
            [kelvash, "--headless", "--drive", "--data-dir", data, "--accounts-dir", accounts],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, encoding="utf-8")

    def ask(self, command, ok=True):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            sys.exit(f"{self.name}: the program ended at {command!r}")
        answer = json.loads(line)
        print(f"{self.name}> {command}\n{self.name}< {line.strip()[:200]}")
        if answer["ok"] != ok:
            sys.exit(f"{self.name}: unexpected answer to {command!r}: {line}")
        return answer

    def probe(self, command):
        """Asks without expecting either answer."""
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        print(f"{self.name}> {command}\n{self.name}< {line.strip()[:200]}")
        return json.loads(line)

    def active(self, path):
        answer = self.ask(f"get {path}")
        return answer["object"]["active"]

    def text(self, path):
        return self.ask(f"get {path}")["object"]["text"]

    def saved(self):
        save = self.ask("save")["save"]
        return next(g for g in save["gameDatas"] if g["locale"] == "en")["level"], save["coins"]

    def quit(self):
        self.ask("quit")
        if self.proc.wait(timeout=30) != 0:
            sys.exit(f"{self.name}: exit code {self.proc.returncode}")


def cells(word):
    x, y = word["startPosition"]["x"], word["startPosition"]["y"]
    step = (0, 1) if word.get("vertical") else (1, 0)
    return [(x + i * step[0], y + i * step[1]) for i in range(len(word["word"]))]


def strip_point(word, words):
    """A point on the word's strip beside a cell no other word crosses."""
    mine = cells(word)
    others = {c for w in words if w is not word for c in cells(w)}
    index = next(i for i, c in enumerate(mine) if c not in others)
    along = (index + 0.5) / len(mine)
    return f"0.03 {along:.3f}" if word.get("vertical") else f"{along:.3f} 0.03"


def play_level(device, level):
    filled = {k for k in level.get("unlockedLetters", [])}
    words = level["words"]
    for word in words:
        strip = "Word_" + word["word"]
        tap = device.ask(f"tap {strip} {strip_point(word, words)}")
        if tap["hit"] != "Board/" + strip:
            sys.exit(f"the tap on {strip} reached {tap['hit']}")
        device.ask("wait 0.5")
        mine = cells(word)
        typed = "".join(ch for ch, (x, y) in zip(word["word"], mine) if f"{x}{y}" not in filled)
        device.ask("type " + typed.lower())
        device.ask("wait 1.5")
        filled |= {f"{x}{y}" for x, y in mine}
    device.ask("wait 6")  # the end panel comes in
    if device.probe("get AdOverlay")["ok"]:
        device.ask("wait 5.5")  # an interstitial runs to its end
        device.ask("tap AdOverlay/CloseButton")
        device.ask("wait 1")


def next_level(device, number):
    device.ask("tap NextButton")
    device.ask("wait 0.5")
    if device.probe("get RateDialog")["ok"]:
        device.ask("tap RateDialogLater")
        device.ask("tap NextButton")
    device.ask("wait 2.5")
    if device.text("Canvas/GameTop/LevelNumber") != f"Level {number}":
        sys.exit(f"{device.name}: level {number} did not start")


def log_in(device, typed=None):
    device.ask("tap LoginButton")
    device.ask("wait 0.5")
    if not device.active("AccountDialog"):
        sys.exit(f"{device.name}: no account dialog")
    if typed:
        device.ask("type " + typed)
        device.ask("tap AccountDialogCreate")
    else:
        if device.text("AccountDialogAccount_0") != "Ann":
            sys.exit(f"{device.name}: the shared account is not listed")
        device.ask("tap AccountDialogAccount_0")
    for _ in range(20):  # the sign-in and the cloud read answer on worker threads
        device.ask("wait 0.5")
        if device.active("Canvas/Account/RestoreSuccess"):
            break
    for path in ("Canvas/Account/LoggedIn", "Canvas/Account/RestoreSuccess"):
        if not device.active(path):
            sys.exit(f"{device.name}: {path} is not shown after the login")
    if device.active("Canvas/Account/LoginButton"):
        sys.exit(f"{device.name}: the login button is still shown")


# --- the first device: log in, two levels, a bought letter ---
first = Device("first")
first.ask("wait 1.5")
log_in(first, typed="Ann")
first.ask("tap PlayButton")
first.ask("wait 2.5")
play_level(first, levels[0])
next_level(first, 2)
play_level(first, levels[1])
next_level(first, 3)
# Level ends are saved without telling the cloud; a bought letter is an
# announced save, which uploads the whole record. Two of them, so that the
# balance differs from a fresh game's.
word = levels[2]["words"][0]
first.ask(f"tap Word_{word['word']} {strip_point(word, levels[2]['words'])}")
first.ask("wait 0.5")
for _ in range(2):
    first.ask("tap BuyLetterButton")
    first.ask("wait 1")
level, coins = first.saved()
fresh_level, fresh_coins = 1, 100
if level != 3 or coins == fresh_coins:
    sys.exit(f"first: saved level {level} and {coins} coins, expected level 3 and a balance of its own")
first.quit()

# --- the second device: the same account, restored ---
second = Device("second")
second.ask("wait 1.5")
if second.saved() != (fresh_level, fresh_coins):
    sys.exit(f"second: starts at {second.saved()}, expected a fresh game")
log_in(second)
if second.saved() != (level, coins):
    sys.exit(f"second: restored {second.saved()}, expected {(level, coins)}")
if second.text("Canvas/Coins/CoinAmount") != str(coins):
    sys.exit("second: the menu does not show the restored coins")
second.ask("tap PlayButton")
second.ask("wait 2.5")
if second.text("Canvas/GameTop/LevelNumber") != f"Level {level}":
    sys.exit(f"second: the game does not open level {level}")
second.quit()
print(f"restored on the second device: level {level}, {coins} coins")
