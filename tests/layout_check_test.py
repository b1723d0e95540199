#!/usr/bin/env python3
"""The layout check: every screen and panel of the game, through
`kelvash --headless --drive`, on a screen of one size in one language.

On each screen, for what is shown on top (the open panel or dialog, else the
whole screen):
  - every text's glyphs (`textRect`) lie inside its box (`rect`) and inside
    the layout's frame on the screen;
  - on a panel, everything on its card (`Content`) lies inside the card;
  - every tappable object lies inside the frame, and some point of it is
    reached by a tap (nothing covers it whole);
  - every text comes from the translation table of the language: none is the
    English text of a key that this language translates otherwise, none is a
    bare key, and in a language of another script no Latin word appears that
    the language's own table does not hold.

The screens are a table (SCREENS below) walked in one driver session, plus
two short sessions for the finished pack. Every failure is listed with its
screen, size, language, object and text; the exit code is 1 when there is any.

With --shots DIR it also writes a picture of each screen there (all of
them, or those named in --only, comma-separated), as `make screens` does.

Usage: layout_check_test.py KELVASH CONTENT WORKDIR WIDTHxHEIGHT LOCALE [--shots DIR [--only SCREENS]]
"""
import json
import os
import re
import subprocess
import sys

import drive_session
from drive_session import fresh_dir, select, tap_letters

kelvash, content, work, size, locale = sys.argv[1:6]
options = dict(zip(sys.argv[6::2], sys.argv[7::2]))
SHOTS = options.get("--shots")
ONLY = set(filter(None, options.get("--only", "").split(",")))
width, height = (int(v) for v in size.split("x"))

LANGS = {"en": "en_US", "fr": "fr_FR", "de": "de_DE", "es": "es_ES", "it": "it_IT", "pt": "pt_PT",
         "ru": "ru_RU", "ar": "ar_SA", "no": "nb_NO", "da": "da_DK", "nl": "nl_NL", "jp": "ja_JP",
         "tr": "tr_TR", "se": "sv_SE"}
# Languages written in another script: a Latin word in them is English left over.
OTHER_SCRIPT = {"ru", "ar", "jp"}
# The system's own texts, kept as given in every language: the ads' status
# lines and the version label.
UNTRANSLATED_OBJECTS = {"AdStatus", "Version", "FrameCounter", "UserId"}
SLACK = 1.0  # points: rounding of the answers

REFERENCE = (720, 1280)
scale = min(width / REFERENCE[0], height / REFERENCE[1])
FRAME = ((width - REFERENCE[0] * scale) / 2, (height - REFERENCE[1] * scale) / 2,
         REFERENCE[0] * scale, REFERENCE[1] * scale)


def table(code):
    with open(os.path.join(content, "translations", code + ".json"), encoding="utf-8") as f:
        return {t["key"]: t["value"] for t in json.load(f)["translations"]}


MINE, ENGLISH = table(locale), table("en")
LEVELS = drive_session.levels(content, locale)


def pattern(value):
    """A translation as a pattern: its level number (:nb) any number."""
    return re.compile("^" + re.escape(value).replace(re.escape(":nb"), "[0-9]+") + "$")


# English texts this language says otherwise, as patterns.
LEFT_IN_ENGLISH = [(key, pattern(ENGLISH[key])) for key in ENGLISH
                   if key in MINE and MINE[key].strip() != ENGLISH[key].strip() and len(ENGLISH[key]) > 1]
OWN_WORDS = set(re.findall(r"[A-Za-z]{3,}", " ".join(MINE.values())))
# Texts of the level pack (hints, letters) are content, not interface.
CONTENT_TEXTS = {w["hint"] for lv in LEVELS for w in lv["words"]}

failures = []
DEBUG = bool(os.environ.get("LAYOUT_DEBUG"))


class Session(drive_session.Session):
    def __init__(self, data, *extra):
        super().__init__(kelvash, data, "--width", width, "--height", height, "--seed", 7, "--today", "2024-10-26",
                         *extra, accounts=os.path.join(data, "accounts"), lang=LANGS[locale] + ".UTF-8",
                         name=f"{size} {locale}", verbose=DEBUG, stderr=subprocess.DEVNULL)

    def echoes(self, command):
        return self.verbose and not command.startswith(("reach", "tree"))

    def exists(self, path):
        answer = self.ask(f"get {path}", ok=None)
        return answer["ok"] and answer["object"]["active"] and answer["object"]["rect"] is not None


def inside(r, box, slack=SLACK):
    return (r[0] >= box[0] - slack and r[1] >= box[1] - slack and r[0] + r[2] <= box[0] + box[2] + slack
            and r[1] + r[3] <= box[1] + box[3] + slack)


def fail(screen, o, what):
    failures.append(f"{screen} {size} {locale}: {o['path']} {json.dumps(o.get('text'), ensure_ascii=False)}: {what}")


def untranslated(o):
    text = (o.get("text") or "").strip()
    if not text or o["path"].split("/")[-1] in UNTRANSLATED_OBJECTS or text in CONTENT_TEXTS:
        return None
    if text in ENGLISH and text not in MINE.values():
        return "a bare translation key"
    if locale != "en":
        for key, p in LEFT_IN_ENGLISH:
            if p.match(text):
                return f"English text of '{key}'"
    if locale in OTHER_SCRIPT:
        for word in re.findall(r"[A-Za-z]{3,}", text):
            if word not in OWN_WORDS:
                return f"Latin word '{word}' the {locale} table does not hold"
    return None


def slug(screen):
    return re.sub(r"[^a-z0-9]+", "-", screen.lower()).strip("-")


def check(run, screen, layer=None):
    """Checks what the screen shows on top: `layer` (a panel's path) or all."""
    if SHOTS and (not ONLY or slug(screen) in ONLY):
        run.ask(f"screenshot {os.path.abspath(os.path.join(SHOTS, f'{slug(screen)}_{locale}_{size}.png'))}")
    objects = run.ask("tree")["objects"]
    shown = [o for o in objects if o["active"] and o["rect"] is not None]
    if layer:
        top = [o for o in shown if o["path"] == layer or o["path"].startswith(layer + "/")]
        if not top:
            failures.append(f"{screen} {size} {locale}: {layer} is not shown")
            return
    else:
        top = shown
    # A panel's rows, pictures and buttons stay on its card.
    card = next((o for o in top if layer and o["path"] == layer + "/Content"), None)
    if card:
        for o in top:
            if o["path"].startswith(card["path"] + "/") and o["rect"][2] > 0 and not inside(o["rect"], card["rect"]):
                fail(screen, o, f"{o['rect']} outside its panel's card {card['rect']}")
    for o in top:
        rect, glyphs = o["rect"], o.get("textRect")
        if glyphs:
            if rect[2] > 0 and not inside(glyphs, rect):
                fail(screen, o, f"text {glyphs} outside its box {rect}")
            if not inside(glyphs, FRAME):
                fail(screen, o, f"text {glyphs} off the screen's layout {FRAME}")
        # A button tells its label's text; the label itself is checked.
        if o["text"] and not o.get("tappable"):
            why = untranslated(o)
            if why:
                fail(screen, o, why)
        if o.get("tappable"):
            if not inside(rect, FRAME):
                fail(screen, o, f"tappable object {rect} off the screen's layout {FRAME}")
                continue
            points = ["0.5 0.5"] + [f"{x} {y}" for y in (0.1, 0.5, 0.9) for x in (0.05, 0.25, 0.5, 0.75, 0.95)]
            hits = []
            for p in points:
                hit = run.ask(f"reach {o['path']} {p}")["hit"]
                if hit == o["path"] or (hit or "").startswith(o["path"] + "/"):
                    break
                hits.append(hit)
            else:
                fail(screen, o, f"tappable object under another: taps reach {sorted(set(map(str, hits)))}")


PANELS = [("shop", "ShopButton", "Canvas/ShopModal"), ("daily rewards", "DailyRewardsButton", "Canvas/DailyRewardsPanel"),
          ("gift", "GiftButton", "Canvas/GiftPanel"), ("settings", "SettingsButton", "Canvas/SettingsPanel")]


def panels(run, where, buttons):
    for name, button, layer in PANELS:
        run.tap(f"{buttons}/{button}")
        check(run, f"{where}: {name}", layer)
        if name == "shop":
            run.tap("Pack_coins_700", 0.3)
            check(run, f"{where}: test store", "TestStore")
            run.tap("TestStore/CancelButton", 0.3)
        run.ask("key back")
        run.ask("wait 0.6")


def play_session():
    data = os.path.join(work, "play")
    os.makedirs(data)
    # A newer version announced, and the rating asked for after the first level.
    with open(os.path.join(data, "remote_config.json"), "w") as f:
        json.dump({"version_infos": {"version": "999.0.0", "forceUpdate": False}, "rating_first_display": 1}, f)
    run = Session(data)
    run.ask("wait 1.5")
    check(run, "update prompt", "Canvas/UpdatePrompt")
    run.tap("Canvas/UpdatePrompt/Content/LaterButton")
    check(run, "menu")
    panels(run, "menu", "Canvas/PanelButtons")
    run.tap("Canvas/Account/LoginButton", 0.5)
    check(run, "login dialog", "AccountDialog")
    run.ask("key back")
    run.ask("wait 0.5")

    run.tap("PlayButton", 2.5)
    # The game announces the newer version again.
    if run.exists("Canvas/UpdatePrompt"):
        run.tap("Canvas/UpdatePrompt/Content/LaterButton")
    check(run, "game")
    panels(run, "game", "Canvas/GameTop/PanelButtons")
    words = LEVELS[0]["words"]
    filled = set(LEVELS[0].get("unlockedLetters", []))
    select(run, words[0], words, filled, check=False)
    check(run, "game: a word selected")
    for word in words:
        select(run, word, words, filled, check=False)
        tap_letters(run, word, filled)
    run.ask("wait 6")
    check(run, "end panel", "Canvas/EndPanel")
    run.tap("DoubleCoinsButton", 0.3)
    check(run, "ad overlay", "AdOverlay")
    run.tap("AdOverlay/CloseButton", 0.5)
    run.tap("NextButton", 0.2)
    if run.exists("RateDialog"):
        check(run, "rating dialog", "RateDialog")
        run.tap("RateDialogLater", 0.3)
    else:
        failures.append(f"rating dialog {size} {locale}: the rating dialog did not open")
    run.quit()


def finished_session():
    """A player past the pack's last level: the menu and the game say so."""
    for scene in ("MainMenu", "Game"):
        data = os.path.join(work, "done-" + scene)
        os.makedirs(data)
        record = {"currentLocale": locale, "coins": 100,
                  "gameDatas": [{"locale": locale, "level": len(LEVELS) + 1, "unlockedCells": [], "wordsFound": [],
                                 "unlockedHints": []}]}
        with open(os.path.join(data, "save.json"), "w") as f:
            json.dump(record, f)
        subprocess.run([kelvash, "save", "write", os.path.join(data, "save.json"),
                        os.path.join(data, "01bdf2e457674.bin")], check=True, stdout=subprocess.DEVNULL)
        run = Session(data, "--scene", scene)
        run.ask("wait 1.5")
        check(run, f"every level done ({scene})")
        run.quit()


fresh_dir(work)
play_session()
finished_session()
for f in failures:
    print(f)
if failures:
    sys.exit(f"{len(failures)} layout faults at {size} in {locale}")
print(f"every screen holds at {size} in {locale}")
