"""One `kelvash --headless --drive` session as the driver tests hold it: the
program started in a language with its data (and accounts) folders, commands
written a line each, JSON answers read back, and the program quit at the end
or, when a test stops early, ended so that no game outlives its test.

With the level packs' helpers the tests share: where a word's cells lie, the
point of its strip a tap selects it by, and the ways a word is entered.
"""
import atexit
import json
import os
import shutil
import subprocess
import sys

_running = []


@atexit.register
def _end_running():
    # A test that stopped on a failed check leaves its game waiting for input.
    for proc in _running:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def fresh_dir(path):
    """`path` emptied (or made) for one run."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def environment(lang="en_US.UTF-8"):
    """The desktop's language as LANG alone: LC_ALL or LC_MESSAGES would win over it."""
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
    env["LANG"] = lang
    return env


def command_line(kelvash, data, *extra, accounts=None):
    args = [kelvash, "--headless", "--drive", "--data-dir", data]
    if accounts:
        args += ["--accounts-dir", accounts]
    return args + [str(e) for e in extra]


class Session:
    """The driver on a pipe: `ask` writes a command and returns its answer.

    `name` comes first in every line this prints and every failure it
    reports; with `verbose` off only failures are printed.
    """

    def __init__(self, kelvash, data, *extra, accounts=None, lang="en_US.UTF-8", name="", verbose=True,
                 stderr=None):
        self.name = name
        self.verbose = verbose
        self.proc = subprocess.Popen(command_line(kelvash, data, *extra, accounts=accounts), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=stderr, env=environment(lang), text=True,
                                     encoding="utf-8")
        _running.append(self.proc)

    def fail(self, what):
        sys.exit(f"{self.name}: {what}" if self.name else what)

    def echoes(self, command):
        return self.verbose

    def ask(self, command, ok=True):
        """The answer to `command`; it must be `ok` (True or False) unless `ok` is None."""
        try:
            self.proc.stdin.write(command + "\n")
            self.proc.stdin.flush()
        except BrokenPipeError:
            self.fail(f"the game ended before {command!r}")
        line = self.proc.stdout.readline()
        if not line:
            self.fail(f"the game ended at {command!r}")
        answer = json.loads(line)
        if self.echoes(command):
            print(f"{self.name}> {command}\n{self.name}< {line.strip()[:200]}")
        if ok is not None and answer["ok"] != ok:
            self.fail(f"unexpected answer to {command!r}: {line.strip()}")
        return answer

    def tap(self, path, wait=0.6):
        """Taps `path`, lets `wait` seconds pass and returns what the tap hit."""
        hit = self.ask(f"tap {path}")["hit"]
        self.ask(f"wait {wait}")
        return hit

    def get(self, path):
        return self.ask(f"get {path}")["object"]

    def active(self, path):
        return self.get(path)["active"]

    def text(self, path):
        return self.get(path)["text"]

    def scene(self):
        return self.ask("scene")["scene"]

    def save(self):
        return self.ask("save")["save"]

    def saved(self, locale="en"):
        """The save's progress in `locale` (None before any) and its coins."""
        save = self.save()
        return next((g for g in save["gameDatas"] if g["locale"] == locale), None), save["coins"]

    def quit(self):
        """Quits the game; it must end at once and well."""
        self.ask("quit")
        try:
            code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("the game did not end after quit")
        if code != 0:
            self.fail(f"exit code {code}")


def run_commands(kelvash, data, commands, *extra, accounts=None, lang="en_US.UTF-8", timeout=120):
    """All `commands` written at once, the way a script pipes them in: the
    finished process (its answers are `stdout.splitlines()`)."""
    return subprocess.run(command_line(kelvash, data, *extra, accounts=accounts), input="\n".join(commands) + "\n",
                          capture_output=True, env=environment(lang), text=True, encoding="utf-8", timeout=timeout)


# --- the level packs ---

def levels(content, locale):
    with open(os.path.join(content, "Assets/Data/Levels", locale + ".asset"), encoding="utf-8") as f:
        return json.load(f)["levels"]


def cells(word):
    """The word's cells, (x, y) from its first letter on."""
    x, y = word["startPosition"]["x"], word["startPosition"]["y"]
    step = (0, 1) if word.get("vertical") else (1, 0)
    return [(x + i * step[0], y + i * step[1]) for i in range(len(word["word"]))]


def key(cell):
    """A cell as the save and the level pack name it."""
    return f"{cell[0]}{cell[1]}"


def strip_point(word, words, filled=()):
    """The point of the word's strip, on its rim, beside its first cell that no
    other word crosses and that is not `filled` yet: nothing lies over it."""
    mine = cells(word)
    others = {c for w in words if w is not word for c in cells(w)}
    free = [i for i, c in enumerate(mine) if c not in others and key(c) not in filled]
    along = ((free[0] if free else 0) + 0.5) / len(mine)
    return f"0.03 {along:.3f}" if word.get("vertical") else f"{along:.3f} 0.03"


def select(run, word, words, filled=(), check=True):
    """Selects the word by a tap on its strip; with `check` the tap must reach the strip."""
    strip = "Word_" + word["word"]
    hit = run.ask(f"tap {strip} {strip_point(word, words, filled)}")["hit"]
    if check and hit != "Board/" + strip:
        run.fail(f"the tap on {strip} reached {hit}")
    run.ask("wait 0.5")


def type_word(run, word, filled):
    """Types the selected word's letters the board does not show yet; they are then `filled`."""
    mine = cells(word)
    run.ask("type " + "".join(ch for ch, c in zip(word["word"], mine) if key(c) not in filled).lower())
    run.ask("wait 1.5")
    filled |= {key(c) for c in mine}


LETTER_BUTTON = "Canvas/GameBottom/TypingPanel/Letter_{}"


def letter_buttons(run):
    """The typing panel's fourteen letter buttons, as the driver describes them."""
    return [run.get(LETTER_BUTTON.format(i)) for i in range(14)]


def tap_letters(run, word, filled, buttons=None):
    """Enters the selected word with its letter buttons, each found by the
    letter it shows, passing over the cells already `filled`; they are then filled."""
    buttons = buttons or letter_buttons(run)
    used = set()
    for ch, c in zip(word["word"], cells(word)):
        if key(c) in filled:
            continue
        i = next(i for i, b in enumerate(buttons) if b["active"] and b["text"] == ch and i not in used)
        used.add(i)
        run.ask("tap " + LETTER_BUTTON.format(i))
        run.ask("wait 0.45")
    run.ask("wait 1.5")
    filled |= {key(c) for c in cells(word)}
