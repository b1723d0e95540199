#!/usr/bin/env python3
"""One command list through `kelvash --headless --drive --seed S`, twice, each
in a fresh data folder and accounts folder: every answer must be the same,
bought letters and the new local account's ids included. A third run with
another seed must give the account other ids, so the seed is what decides.

Usage: drive_seed_test.py KELVASH CONTENT WORKDIR
"""
import json
import os
import shutil
import subprocess
import sys

kelvash, content, work = sys.argv[1:4]
with open(os.path.join(content, "Assets/Data/Levels/en.asset"), encoding="utf-8") as f:
    level = json.load(f)["levels"][0]


def cells(word):
    x, y = word["startPosition"]["x"], word["startPosition"]["y"]
    step = (0, 1) if word.get("vertical") else (1, 0)
    return [(x + i * step[0], y + i * step[1]) for i in range(len(word["word"]))]


# The longest word, selected at the rim of a cell no other word crosses.
words = level["words"]
word = max(words, key=lambda w: len(w["word"]))
mine = cells(word)
others = {c for w in words if w is not word for c in cells(w)}
index = next(i for i, c in enumerate(mine) if c not in others)
along = (index + 0.5) / len(mine)
point = f"0.03 {along:.3f}" if word.get("vertical") else f"{along:.3f} 0.03"

commands = [
    "wait 1.5", "tap PlayButton", "wait 2.5", f"tap Word_{word['word']} {point}", "wait 0.5",
    "tap BuyLetterButton", "wait 0.6", "tap BuyLetterButton", "wait 0.6", "save",
    "tap HomeButton", "wait 2.5", "tap LoginButton", "wait 0.5", "type Ann", "tap AccountDialogCreate",
    "wait 0.5", "wait 0.5", "wait 1", "tree Canvas/Account", "save", "quit",
]


def run(name, seed):
    data = os.path.join(work, name, "data")
    accounts = os.path.join(work, name, "accounts")
    shutil.rmtree(os.path.join(work, name), ignore_errors=True)
    os.makedirs(data)
    os.makedirs(accounts)
    env = dict(os.environ, LANG="en_US.UTF-8")
    out = subprocess.run([kelvash, "--headless", "--drive", "--seed", str(seed), "--data-dir", data,
                          "--accounts-dir", accounts], input="\n".join(commands) + "\n", capture_output=True,
                         env=env, text=True, encoding="utf-8", timeout=120)
    if out.returncode != 0:
        sys.exit(f"{name}: exit code {out.returncode}\n{out.stderr[-2000:]}")
    answers = out.stdout.splitlines()
    if len(answers) != len(commands):
        sys.exit(f"{name}: {len(answers)} answers to {len(commands)} commands")
    for command, answer in zip(commands, answers):
        if not json.loads(answer)["ok"]:
            sys.exit(f"{name}: {command!r} failed: {answer}")
    return answers


first, second = run("first", 7), run("second", 7)
for command, a, b in zip(commands, first, second):
    if a != b:
        sys.exit(f"the same seed answered {command!r} differently:\n  {a}\n  {b}")

# The run did what the comparison relies on: letters bought, an account made.
bought = json.loads(first[9])["save"]
progress = next(g for g in bought["gameDatas"] if g["locale"] == "en")
word_keys = {f"{x}{y}" for x, y in mine}
if len(word_keys & set(progress["unlockedCells"])) < 2 or bought["coins"] != 80:
    sys.exit(f"the two letters were not bought: {bought}")
final = json.loads(first[-2])["save"]["userInfo"]
if not final["logged"] or not final["userId"] or not final["facebookId"]:
    sys.exit(f"no account was made: {final}")

other = json.loads(run("other", 8)[-2])["save"]["userInfo"]
if other["userId"] == final["userId"] or other["facebookId"] == final["facebookId"]:
    sys.exit(f"another seed gave the same account ids: {other}")
print(f"{len(commands)} answers the same twice with seed 7 (cells {sorted(word_keys & set(progress['unlockedCells']))},"
      f" user {final['userId']}); seed 8 gave user {other['userId']}")
