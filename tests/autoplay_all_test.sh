#!/usr/bin/env bash
# The built-in player through a whole bundled pack, with the desktop language
# set by LANG as a player's would be: every level is finished and the end
# panel of the last one shows the max-level notice; the save then points past
# the pack's last level in that locale.
# Usage: autoplay_all_test.sh KELVASH CONTENT WORKDIR LOCALE
set -euo pipefail
kelvash=$1 content=$2 work=$3 locale=$4
declare -A lang=([ar]=ar_SA [da]=da_DK [de]=de_DE [en]=en_US [es]=es_ES [fr]=fr_FR [it]=it_IT [jp]=ja_JP
                 [nl]=nl_NL [no]=nb_NO [pt]=pt_PT [ru]=ru_RU [se]=sv_SE [tr]=tr_TR)
[ -n "${lang[$locale]:-}" ] || { echo "no desktop language for locale $locale"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
unset LC_ALL LC_MESSAGES
export LANG=${lang[$locale]}.UTF-8

levels=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["levels"]))' \
  "$content/Assets/Data/Levels/$locale.asset")
"$kelvash" --headless --autoplay all --seed 5 --data-dir "$work/data" >"$work/out.txt"
grep -E 'notice|autoplay' "$work/out.txt"
grep -q "^level $levels: end panel shows the max-level notice" "$work/out.txt"
grep -q "^autoplay: $levels level(s) completed" "$work/out.txt"
"$kelvash" save dump "$work/data/01bdf2e457674.bin" >"$work/save.json"
python3 - "$work/save.json" "$locale" "$levels" <<'PY'
import json, sys
save, locale, levels = json.load(open(sys.argv[1])), sys.argv[2], int(sys.argv[3])
record = [g for g in save["gameDatas"] if g["locale"] == locale]
if not record or record[0]["level"] != levels + 1:
    sys.exit(f"the {locale} progress is {record}, expected level {levels + 1}")
print(f"{locale}: {levels} levels played, saved level {record[0]['level']}")
PY
