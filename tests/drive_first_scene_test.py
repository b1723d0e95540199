#!/usr/bin/env python3
"""The play scene named on the command line (`--scene Game`) shows the saved
level, not an empty board: it opens before the level pack has been read.
First on a new save (level 1), then on the same save once a level is cleared
(level 2): every square of the level is on the board and a word can be found.

Usage: drive_first_scene_test.py KELVASH CONTENT DATADIR
"""
import sys

from drive_session import Session, cells, fresh_dir, levels, select, type_word

kelvash, content, data = sys.argv[1:4]
pack = levels(content, "en")
fresh_dir(data)


def squares_shown(run, level, name):
    for x, y in sorted({c for word in level["words"] for c in cells(word)}):
        square = run.get(f"Board/Square_{x}_{y}")
        w = (square["rect"] or (0, 0, 0, 0))[2]
        if not square["active"] or w <= 0:
            run.fail(f"{name}: Square_{x}_{y} is not on the board: {square}")


def play(name, level, finish):
    run = Session(kelvash, data, "--scene", "Game", name=name)
    run.ask("wait 2")
    if run.scene() != "Game":
        run.fail(f"opened on {run.scene()}")
    if run.text("LevelNumber") != f"Level {level['level']}":
        run.fail(f"the top bar says {run.text('LevelNumber')!r}")
    squares_shown(run, level, name)
    filled = set(level.get("unlockedLetters", []))
    words = level["words"] if finish else level["words"][:1]
    for word in words:
        select(run, word, level["words"], filled)
        type_word(run, word, filled)
    progress, _ = run.saved()
    if finish and progress["level"] != level["level"] + 1:
        run.fail(f"the level's end did not move the save on: {progress}")
    if not finish and words[0]["word"] not in progress["wordsFound"]:
        run.fail(f"{words[0]['word']} was not found: {progress}")
    run.quit()


play("new save", pack[0], finish=True)
play("saved at level 2", pack[1], finish=False)
print("ok")
