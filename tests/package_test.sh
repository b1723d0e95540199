#!/usr/bin/env bash
# Builds the Debian package as `make package` does and checks what a player's
# apt would see: the file name, runtime dependencies only (computed from the
# program's libraries), the files of an install, and a program that runs from
# the unpacked package.
set -euo pipefail
build=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$work/kelvash_${version}_$(dpkg --print-architecture).deb"
[ -s "$deb" ] || { echo "package: $deb was not made"; ls "$work"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for name in $(echo "$depends" | tr ',|' '\n\n' | awk '{print $1}'); do
  case "$name" in *-dev|gcc|gcc-[0-9]*|g++*|cmake|build-essential|make)
    echo "package: $name is a build-time package"; exit 1 ;;
  esac
done
for lib in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libcurl4 libfribidi0 libunibreak1; do
  echo "$depends" | grep -q "$lib" || { echo "package: $lib missing from Depends"; exit 1; }
done
dpkg-deb -c "$deb" | awk '{print $6}' > "$work/files"
for f in ./usr/bin/kelvash ./usr/share/applications/org.kelvash.Kelvash.desktop \
         ./usr/share/metainfo/org.kelvash.Kelvash.metainfo.xml ./usr/share/kelvash/content/translations/en.json \
         ./usr/share/icons/hicolor/256x256/apps/org.kelvash.Kelvash.png; do
  grep -qx "$f" "$work/files" || { echo "package: $f missing"; exit 1; }
done
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/kelvash" --headless --autoplay 1 --data-dir "$work/data" --accounts-dir "$work/accounts" |
  grep "autoplay: 1 level(s) completed"
echo "package: ok ($(basename "$deb"))"
