#!/usr/bin/env python3
"""One command list through `kelvash --headless --drive --seed S`, twice, each
in a fresh data folder and accounts folder: every answer must be the same,
bought letters and the new local account's ids included. A third run with
another seed must give the account other ids, so the seed is what decides.

Usage: drive_seed_test.py KELVASH CONTENT WORKDIR
"""
import json
import os
import sys

from drive_session import cells, fresh_dir, key, levels, run_commands, strip_point

kelvash, content, work = sys.argv[1:4]
words = levels(content, "en")[0]["words"]
# The longest word, selected at the rim of a cell no other word crosses.
word = max(words, key=lambda w: len(w["word"]))
point = strip_point(word, words)

commands = [
    "wait 1.5", "tap PlayButton", "wait 2.5", f"tap Word_{word['word']} {point}", "wait 0.5",
    "tap BuyLetterButton", "wait 0.6", "tap BuyLetterButton", "wait 0.6", "save",
    "tap HomeButton", "wait 2.5", "tap LoginButton", "wait 0.5", "type Ann", "tap AccountDialogCreate",
    "wait 0.5", "wait 0.5", "wait 1", "tree Canvas/Account", "save", "quit",
]


def run(name, seed):
    fresh_dir(os.path.join(work, name))
    data = fresh_dir(os.path.join(work, name, "data"))
    accounts = fresh_dir(os.path.join(work, name, "accounts"))
    out = run_commands(kelvash, data, commands, "--seed", seed, accounts=accounts)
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
word_keys = {key(c) for c in cells(word)}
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
