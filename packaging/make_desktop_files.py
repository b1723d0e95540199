#!/usr/bin/env python3
"""Writes the desktop entry and the AppStream metadata of the installed game,
with their texts taken from the game's own translation tables, so the menu
entry speaks the languages the game does.

usage: make_desktop_files.py TRANSLATIONS_DIR APP_ID VERSION DATE OUT_DIR
"""
import json
import os
import sys
from xml.sax.saxutils import escape

# The game's locale codes against the desktop's (POSIX) language codes.
DESKTOP_LANG = {"ar": "ar", "da": "da", "de": "de", "es": "es", "fr": "fr", "it": "it",
                "jp": "ja", "nl": "nl", "no": "nb", "pt": "pt", "ru": "ru", "se": "sv", "tr": "tr"}
NAME = "Kelvash"


def table(folder, locale):
    with open(os.path.join(folder, locale + ".json"), encoding="utf-8") as f:
        data = json.load(f)
    return {t["key"]: t["value"] for t in data["translations"]}


def main():
    folder, app_id, version, date, out = sys.argv[1:6]
    en = table(folder, "en")
    texts = {code: table(folder, loc) for loc, code in sorted(DESKTOP_LANG.items())}

    lines = ["[Desktop Entry]", "Type=Application", "Name=" + NAME,
             "GenericName=" + en["app_generic_name"]]
    lines += ["GenericName[%s]=%s" % (c, t["app_generic_name"]) for c, t in sorted(texts.items())]
    lines.append("Comment=" + en["app_comment"])
    lines += ["Comment[%s]=%s" % (c, t["app_comment"]) for c, t in sorted(texts.items())]
    lines += ["Exec=kelvash", "Icon=" + app_id, "Terminal=false",
              "Categories=Game;Education;LogicGame;",
              "Keywords=crossword;words;puzzle;picture;",
              "StartupWMClass=kelvash", ""]
    with open(os.path.join(out, app_id + ".desktop"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))

    def localized(tag, key):
        rows = ["  <%s>%s</%s>" % (tag, escape(en[key]), tag)]
        rows += ['  <%s xml:lang="%s">%s</%s>' % (tag, c, escape(t[key]), tag) for c, t in sorted(texts.items())]
        return rows

    xml = ['<?xml version="1.0" encoding="UTF-8"?>',
           "<component type=\"desktop-application\">",
           "  <id>%s</id>" % app_id,
           "  <metadata_license>CC0-1.0</metadata_license>",
           "  <project_license>LicenseRef-proprietary</project_license>",
           "  <name>%s</name>" % NAME]
    xml += localized("summary", "app_comment")
    xml += ["  <description>",
            "    <p>Each level shows a picture and a small crossword of a few words, each with a one-line hint. "
            "Select a word on the board, fill it from the letter buttons or the keyboard, and buy a letter or the "
            "hint with coins when you are stuck.</p>",
            "    <p>Coins come from finished levels, a daily-rewards calendar and a daily gift. Progress is kept on "
            "the device and can follow the player to another device after logging in.</p>",
            "    <p>The game speaks fourteen languages and has its own levels in each.</p>",
            "  </description>",
            "  <launchable type=\"desktop-id\">%s.desktop</launchable>" % app_id,
            "  <developer_name>The Kelvash team</developer_name>",
            "  <url type=\"homepage\">https://kelvash.org/</url>",
            "  <categories>", "    <category>Game</category>", "    <category>LogicGame</category>",
            "  </categories>",
            "  <screenshots>", "    <screenshot type=\"default\">",
            "      <caption>The main menu</caption>",
            # Store fronts fetch screenshots from the web; the same picture,
            # made by the build, is installed beside the content.
            "      <image>https://kelvash.org/screenshots/menu.png</image>",
            "    </screenshot>", "  </screenshots>",
            "  <content_rating type=\"oars-1.1\">",
            "    <content_attribute id=\"money-purchasing\">mild</content_attribute>",
            "    <content_attribute id=\"social-info\">mild</content_attribute>",
            "  </content_rating>",
            "  <supports>", "    <control>pointing</control>", "    <control>keyboard</control>",
            "    <control>touch</control>", "  </supports>",
            "  <releases>", "    <release version=\"%s\" date=\"%s\"/>" % (version, date), "  </releases>",
            "</component>", ""]
    with open(os.path.join(out, app_id + ".metainfo.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(xml))


if __name__ == "__main__":
    main()
