#!/usr/bin/env bash
# Builds the game's sound clips into content/sounds/ with sox, from nothing but
# oscillators and noise, so every clip is our own. Re-running gives the same
# bytes (sox -R), so regenerating does not churn the committed files.
#
# Effects: 44.1 kHz, 16-bit, mono, peaks normalised to -3 dBFS, each under 1.5 s.
# Music: a 24 s loop at -14 dBFS peak, meant to sit quietly under the effects.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/content/sounds"
mkdir -p "$out"
work="$(mktemp -d)"
# KEEP_WORK=1 leaves the intermediate files behind for a look.
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# Intermediate files stay in float so mixing and filtering do not clip.
fmt=(-r 44100 -c 1 -e floating-point -b 32)

# Frequency of a note given in semitones from A4 (440 Hz): 3 = C5, -9 = C4.
hz() { awk -v n="$1" 'BEGIN { printf "%.3f", 440 * 2 ^ (n / 12) }'; }

# tone OUT SECONDS WAVE FREQ ATTACK RELEASE [more sox effects...]
tone() {
  local file=$1 dur=$2 wave=$3 freq=$4 attack=$5 release=$6
  shift 6
  sox -R -n "${fmt[@]}" "$file" synth "$dur" "$wave" "$freq" fade q "$attack" "$dur" "$release" "$@"
}

# delayed OUT IN SECONDS: IN starting SECONDS later.
delayed() { sox -R "$2" "${fmt[@]}" "$1" pad "$3" 0; }

# mix OUT IN...: all inputs summed (sox scales them down; the final step normalises).
mix() {
  local file=$1
  shift
  if [ $# -eq 1 ]; then cp "$1" "$file"; else sox -R -m "$@" "${fmt[@]}" "$file"; fi
}

# finish NAME IN PEAK_DB [more sox effects...]: the shipped 16-bit clip. The
# headroom keeps filters and reverb from clipping (sox works in fixed point
# inside), the closing fade keeps a cut tail from clicking.
finish() {
  local name=$1 file=$2 peak=$3
  shift 3
  sox -R "$file" "${fmt[@]}" "$work/final.wav" gain -n -12 "$@"
  # Two passes: sox mis-measures the length when a padded reverb and two
  # normalisations share one chain.
  sox -R "$work/final.wav" -r 44100 -c 1 -e signed-integer -b 16 "$out/$name.wav" \
    fade q 0 "$(soxi -D "$work/final.wav")" 0.02 gain -n "$peak"
}

# coin_collected: two quick bright blips, the second higher and longer.
tone "$work/c1.wav" 0.07 sine "$(hz 19)" 0.003 0.03            # E6
tone "$work/c2.wav" 0.22 sine "$(hz 26)" 0.003 0.18            # B6
tone "$work/c2h.wav" 0.22 sine "$(hz 38)" 0.003 0.2 vol 0.25   # a faint octave on top for shine
delayed "$work/c2d.wav" "$work/c2.wav" 0.075
delayed "$work/c2hd.wav" "$work/c2h.wav" 0.075
mix "$work/coin.wav" "$work/c1.wav" "$work/c2d.wav" "$work/c2hd.wav"
finish coin_collected "$work/coin.wav" -3

# coins_collected_many: a cascade of blips falling over each other, rising in pitch.
cascade=()
steps=(19 22 24 26 29 31 34 36 38)  # pentatonic run up from E6
for i in "${!steps[@]}"; do
  tone "$work/m$i.wav" 0.16 sine "$(hz "${steps[$i]}")" 0.003 0.13
  delayed "$work/md$i.wav" "$work/m$i.wav" "$(awk -v i="$i" 'BEGIN { printf "%.3f", i * 0.085 }')"
  cascade+=("$work/md$i.wav")
done
mix "$work/many.wav" "${cascade[@]}"
finish coins_collected_many "$work/many.wav" -3 pad 0 0.25 reverb 20 50 40

# unlock: a rising major arpeggio, last note held.
arp=()
notes=(3 7 10 15)  # C5 E5 G5 C6
for i in "${!notes[@]}"; do
  len=0.14
  [ "$i" -eq 3 ] && len=0.5
  tone "$work/u$i.wav" "$len" triangle "$(hz "${notes[$i]}")" 0.005 "$(awk -v l="$len" 'BEGIN { print l * 0.7 }')"
  delayed "$work/ud$i.wav" "$work/u$i.wav" "$(awk -v i="$i" 'BEGIN { printf "%.3f", i * 0.09 }')"
  arp+=("$work/ud$i.wav")
done
mix "$work/unlock.wav" "${arp[@]}"
finish unlock "$work/unlock.wav" -3 lowpass 4000 pad 0 0.3 reverb 25 50 50

# level_cleared: a short brass-like fanfare, three pick-up notes and a held chord.
fan=()
pickups=(-2 3 7)  # G4 C5 E5
for i in "${!pickups[@]}"; do
  tone "$work/f$i.wav" 0.13 square "$(hz "${pickups[$i]}")" 0.005 0.04 lowpass 2500
  delayed "$work/fd$i.wav" "$work/f$i.wav" "$(awk -v i="$i" 'BEGIN { printf "%.3f", i * 0.13 }')"
  fan+=("$work/fd$i.wav")
done
sox -R -n "${fmt[@]}" "$work/chord.wav" synth 0.8 square "$(hz 3)" square mix "$(hz 7)" square mix "$(hz 10)" \
  square mix "$(hz 15)" vol 0.2 lowpass 2200 fade q 0.01 0.8 0.5 tremolo 6 20
delayed "$work/chordd.wav" "$work/chord.wav" 0.39
fan+=("$work/chordd.wav")
mix "$work/fanfare.wav" "${fan[@]}"
finish level_cleared "$work/fanfare.wav" -3 pad 0 0.2 reverb 30 50 60

# plop / plop2: short low blips whose pitch drops, like a drop into water.
tone "$work/plop.wav" 0.13 sine 620:140 0.002 0.08
finish plop "$work/plop.wav" -3
tone "$work/plop2.wav" 0.1 sine 900:260 0.002 0.06
finish plop2 "$work/plop2.wav" -3

# swipe: a whoosh; overlapping slices of noise, each band-passed higher than the last.
slices=()
for i in $(seq 0 9); do
  centre=$(awk -v i="$i" 'BEGIN { printf "%.0f", 400 * 1.35 ^ i }')
  sox -R -n "${fmt[@]}" "$work/s$i.wav" synth 0.1 pinknoise bandpass "$centre" 1.2q fade h 0.04 0.1 0.05
  delayed "$work/sd$i.wav" "$work/s$i.wav" "$(awk -v i="$i" 'BEGIN { printf "%.3f", i * 0.028 }')"
  slices+=("$work/sd$i.wav")
done
mix "$work/swipe.wav" "${slices[@]}"
finish swipe "$work/swipe.wav" -3 fade h 0.02 0 0.12

# wrong: two low buzzy notes going down.
tone "$work/w1.wav" 0.14 sawtooth "$(hz -21)" 0.005 0.03 lowpass 1400   # A3
tone "$work/w2.wav" 0.32 sawtooth "$(hz -24)" 0.005 0.15 lowpass 1200   # F#3
delayed "$work/w2d.wav" "$work/w2.wav" 0.16
mix "$work/wrong.wav" "$work/w1.wav" "$work/w2d.wav"
finish wrong "$work/wrong.wav" -3

# word_found: a bright three-note chime, each note ringing into the next.
chime=()
bells=(15 19 22)  # C6 E6 G6
for i in "${!bells[@]}"; do
  sox -R -n "${fmt[@]}" "$work/b$i.wav" synth 0.6 sine "$(hz "${bells[$i]}")" sine mix "$(hz $((bells[i] + 19)))" \
    fade q 0.002 0.6 0.55
  delayed "$work/bd$i.wav" "$work/b$i.wav" "$(awk -v i="$i" 'BEGIN { printf "%.3f", i * 0.1 }')"
  chime+=("$work/bd$i.wav")
done
mix "$work/chime.wav" "${chime[@]}"
finish word_found "$work/chime.wav" -3 pad 0 0.2 reverb 20 50 40

# music_theme: eight 3-second chords (C Am F G C Am Dm G) with a soft plucked
# arpeggio over them; G leads back to C, so the loop joins without a seam.
chords=("3 7 10" "0 3 7" "-4 0 3" "-2 2 5" "3 7 10" "0 3 7" "-7 -4 0" "-2 2 5")
patterns=("0 1 2 3 2 1")
bars=()
for c in "${!chords[@]}"; do
  read -r a b d <<<"${chords[$c]}"
  # Pad: the chord an octave down, slow swell in and out, a little movement.
  sox -R -n "${fmt[@]}" "$work/pad$c.wav" synth 3 sine "$(hz $((a - 12)))" sine mix "$(hz $((b - 12)))" \
    sine mix "$(hz $((d - 12)))" triangle mix "$(hz $((a - 24)))" fade q 0.4 3 0.4 tremolo 0.5 15
  notes=("$a" "$b" "$d" "$((a + 12))")
  plucks=("$work/pad$c.wav")
  step=0
  for k in ${patterns[0]}; do
    tone "$work/p${c}_$step.wav" 0.5 pluck "$(hz "${notes[$k]}")" 0.005 0.3 vol 0.5
    delayed "$work/pd${c}_$step.wav" "$work/p${c}_$step.wav" "$(awk -v s="$step" 'BEGIN { printf "%.3f", s * 0.5 }')"
    plucks+=("$work/pd${c}_$step.wav")
    step=$((step + 1))
  done
  mix "$work/bar$c.wav" "${plucks[@]}"
  bars+=("$work/bar$c.wav")
done
sox -R "${bars[@]}" "${fmt[@]}" "$work/theme.wav"
finish music_theme "$work/theme.wav" -14 lowpass 3500

# The sound table the audio manager loads: every effect, then the music.
{
  printf '[\n'
  for name in coin_collected coins_collected_many unlock level_cleared plop plop2 swipe wrong word_found; do
    printf '  {"name": "%s", "clip": "sounds/%s.wav", "isSfx": true},\n' "$name" "$name"
  done
  printf '  {"name": "music_theme", "clip": "sounds/music_theme.wav", "isSfx": false}\n'
  printf ']\n'
} >"$out/sounds.json"

echo "sounds written to $out"
