#!/usr/bin/env bash
# Installs the game into a temporary prefix, moves the prefix elsewhere, and
# plays a level with the installed program from there: an install must find
# its content from its own place. The desktop entry and the AppStream
# metadata are checked with the validators desktops and store fronts use.
set -euo pipefail
build=$1 source=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
p="$work/moved"
app_id=org.kelvash.Kelvash
for f in bin/kelvash share/kelvash/content/translations/en.json share/applications/$app_id.desktop \
         share/metainfo/$app_id.metainfo.xml share/icons/hicolor/scalable/apps/$app_id.svg \
         share/icons/hicolor/64x64/apps/$app_id.png share/icons/hicolor/128x128/apps/$app_id.png \
         share/icons/hicolor/256x256/apps/$app_id.png share/kelvash/screenshots/menu.png; do
  [ -s "$p/$f" ] || { echo "install: $f is missing"; exit 1; }
done
desktop-file-validate "$p/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$p/share/metainfo/$app_id.metainfo.xml"
# The translated names of the menu entry come from the game's tables.
grep -q '^GenericName\[fr\]=Mots croisés en images$' "$p/share/applications/$app_id.desktop"
grep -q '^Comment\[ja\]=' "$p/share/applications/$app_id.desktop"
# Nothing of the machine that built it: no source or build folder in the program.
# (the program's data, not its debugging notes, which name their sources)
objcopy -O binary --only-section=.rodata --only-section=.data "$p/bin/kelvash" "$work/program-data"
# (a sanitizer build names its sources in its data, so the content folders are what is looked for)
if grep -q -a -F -e "$source/content" -e "$(cd "$build" && pwd)/share" "$work/program-data"; then
  echo "install: the program holds a path of the build machine"; exit 1
fi
# Found on PATH, from any folder, as a menu entry starts it.
cd "$work"
PATH="$p/bin:$PATH" kelvash --version
out=$(PATH="$p/bin:$PATH" kelvash --headless --autoplay 1 --data-dir "$work/data" --accounts-dir "$work/accounts" 2>&1)
echo "$out" | tail -2
echo "$out" | grep -q "autoplay: 1 level(s) completed"
[ -s "$work/data/kelvash.log" ] || { echo "install: the run left no log in its data folder"; exit 1; }
# A bug report from the installed program.
PATH="$p/bin:$PATH" kelvash report "$work/report.txt" --data-dir "$work/data" >/dev/null
grep -q "^Version: " "$work/report.txt"
echo "install: ok"
