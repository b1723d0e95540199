#!/usr/bin/env python3
"""Plays quick moves of a fast player on the first English level through
`kelvash --headless --drive`: a letter taken out with Backspace and bought
again while it still shrinks, and purchases tapped while a fully typed word
waits for its check.

Usage: drive_board_test.py KELVASH CONTENT DATADIR
"""
import sys

from drive_session import Session, cells, fresh_dir, key, levels, select

kelvash, content, data = sys.argv[1:4]
words = levels(content, "en")[0]["words"]
run = Session(kelvash, fresh_dir(data), "--seed", 3)


def hidden(word):
    shown = set(run.saved()[0]["unlockedCells"])
    return [(i, c) for i, c in enumerate(cells(word)) if key(c) not in shown]


run.ask("wait 1.5")
run.tap("PlayButton", 2.5)
assert run.scene() == "Game"

# 1. Bought while the typed letter shrinks out: buy all but one letter, type
# a wrong one into the last cell, take it out with Backspace and buy the
# letter 12 frames later (the shrink takes 30). The bought letter stays and
# completes the word.
first = words[0]
select(run, first, words)
while len(hidden(first)) > 1:
    run.tap("BuyLetterButton", 1.5)
[(index, (x, y))] = hidden(first)
letter = first["word"][index]
wrong = next(c for c in first["letters"] if c != letter)
run.ask("type " + wrong.lower())
run.ask("wait 0.5")
run.ask("key backspace")
run.ask("frames 12")
run.tap("BuyLetterButton", 2)
cell = run.get(f"Board/Cell_{x}_{y}/Letter")
if not cell["active"] or cell["text"] != letter:
    sys.exit(f"the bought {letter} at ({x}, {y}) does not show: {cell}")
progress, coins = run.saved()
if first["word"] not in progress["wordsFound"]:
    sys.exit(f"{first['word']} was not found: {progress}")

# 2. A fully typed word waits 0.4 s for its check: purchases tapped meanwhile
# change nothing, and the word is found.
second = words[1]
select(run, second, words)
typed = "".join(second["word"][i] for i, _ in hidden(second))
run.ask("type " + typed.lower())
run.ask("tap BuyLetterButton")
run.ask("tap BuyHintButton")
run.ask("wait 1.5")
progress, after = run.saved()
if after != coins:
    sys.exit(f"purchases during the check took coins: {coins} -> {after}")
if second["word"] not in progress["wordsFound"] or progress["unlockedHints"]:
    sys.exit(f"{second['word']}: {progress}")

run.quit()
