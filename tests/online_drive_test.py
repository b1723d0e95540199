#!/usr/bin/env python3
"""Two devices on one machine through `kelvash --headless --drive`: two data
folders sharing one local accounts folder. The first logs in with a new
account, plays two levels and makes an announced save (a bought letter); the
second logs in with the same account and restores, and shows the first's
level and coins.

Usage: online_drive_test.py KELVASH CONTENT WORKDIR
"""
import os
import sys

from drive_session import Session, fresh_dir, levels, select, strip_point, type_word

kelvash, content, work = sys.argv[1:4]
fresh_dir(work)
accounts = fresh_dir(os.path.join(work, "accounts"))
pack = levels(content, "en")


class Device(Session):
    def __init__(self, name):
        super().__init__(kelvash, fresh_dir(os.path.join(work, name)), accounts=accounts, name=name)

    def level_and_coins(self):
        progress, coins = self.saved()
        return progress["level"], coins


def play_level(device, level):
    filled = set(level.get("unlockedLetters", []))
    for word in level["words"]:
        select(device, word, level["words"])
        type_word(device, word, filled)
    device.ask("wait 6")  # the end panel comes in
    if device.ask("get AdOverlay", ok=None)["ok"]:
        device.ask("wait 5.5")  # an interstitial runs to its end
        device.ask("tap AdOverlay/CloseButton")
        device.ask("wait 1")


def next_level(device, number):
    device.ask("tap NextButton")
    device.ask("wait 0.5")
    if device.ask("get RateDialog", ok=None)["ok"]:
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
play_level(first, pack[0])
next_level(first, 2)
play_level(first, pack[1])
next_level(first, 3)
# Level ends are saved without telling the cloud; a bought letter is an
# announced save, which uploads the whole record. Two of them, so that the
# balance differs from a fresh game's.
word = pack[2]["words"][0]
first.ask(f"tap Word_{word['word']} {strip_point(word, pack[2]['words'])}")
first.ask("wait 0.5")
for _ in range(2):
    first.ask("tap BuyLetterButton")
    first.ask("wait 1")
level, coins = first.level_and_coins()
fresh_level, fresh_coins = 1, 100
if level != 3 or coins == fresh_coins:
    sys.exit(f"first: saved level {level} and {coins} coins, expected level 3 and a balance of its own")
first.quit()

# --- the second device: the same account, restored ---
second = Device("second")
second.ask("wait 1.5")
if second.level_and_coins() != (fresh_level, fresh_coins):
    sys.exit(f"second: starts at {second.level_and_coins()}, expected a fresh game")
log_in(second)
if second.level_and_coins() != (level, coins):
    sys.exit(f"second: restored {second.level_and_coins()}, expected {(level, coins)}")
if second.text("Canvas/Coins/CoinAmount") != str(coins):
    sys.exit("second: the menu does not show the restored coins")
second.ask("tap PlayButton")
second.ask("wait 2.5")
if second.text("Canvas/GameTop/LevelNumber") != f"Level {level}":
    sys.exit(f"second: the game does not open level {level}")
second.quit()
print(f"restored on the second device: level {level}, {coins} coins")
