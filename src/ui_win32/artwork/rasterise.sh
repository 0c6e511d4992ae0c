#!/usr/bin/env bash
# Draws the window's SVG pictures (src/ui/artwork/svg) at build time, at 100, 150 and 200 %, as
# PNG files, the loading spinner as a ring of turned frames, and the program's icon; writes the
# resource script that embeds them (ids from artwork_ids.h).
#   rasterise.sh SVG_DIR OUT_DIR
set -euo pipefail
svg=$1
out=$2
mkdir -p "$out/png"
rc="$out/artwork.rc.tmp"
: >"$rc"

scales=(100 150 200)
# name, logical width, logical height, resource id base (artwork_ids.h: 1000 + 10 x picture)
pictures=(
  "logo 150 150 0"
  "main_background 800 560 2"
  "download_background 800 560 3"
  "finished_background 800 560 4"
  "success_mark 110 110 5"
  "error_mark 110 110 6"
  "slide1 350 280 7"
  "slide2 350 280 8"
  "slide3 350 280 9"
  "slide4 350 280 10"
  "slide5 350 280 11"
  "close_glyph 16 16 13"
  "minimize_glyph 16 16 14"
  "question_mark 40 40 15"
)

render() {  # svg-file width height png-file
  rsvg-convert --keep-aspect-ratio -w "$2" -h "$3" -o "$4" "$1"
}

for entry in "${pictures[@]}"; do
  read -r name width height index <<<"$entry"
  for s in 0 1 2; do
    scale=${scales[$s]}
    png="$out/png/${name}_${scale}.png"
    render "$svg/$name.svg" $((width * scale / 100)) $((height * scale / 100)) "$png"
    echo "$((1000 + 10 * index + s)) RCDATA \"png/${name}_${scale}.png\"" >>"$rc"
  done
done

# The spinner: its turning drawn as still frames, the animation replaced by a fixed turn.
frames=24
for ((f = 0; f < frames; f++)); do
  angle=$((f * 360 / frames))
  frame_svg="$out/png/spinner_$f.svg"
  sed -e '/<animateTransform/d' -e "s|<g>|<g transform=\"rotate($angle 24 24)\">|" \
    "$svg/loading_spinner.svg" >"$frame_svg"
  for s in 0 1 2; do
    scale=${scales[$s]}
    size=$((40 * scale / 100))
    render "$frame_svg" "$size" "$size" "$out/png/spinner_${f}_${scale}.png"
    echo "$((2000 + 10 * f + s)) RCDATA \"png/spinner_${f}_${scale}.png\"" >>"$rc"
  done
done

# The icon: PNG images in an ICO container (little-endian header, one entry per size).
sizes=(16 24 32 48 64 256)
for size in "${sizes[@]}"; do
  render "$svg/window_icon.svg" "$size" "$size" "$out/png/icon_$size.png"
done
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
{
  le16 0; le16 1; le16 ${#sizes[@]}
  offset=$((6 + 16 * ${#sizes[@]}))
  for size in "${sizes[@]}"; do
    bytes=$(stat -c %s "$out/png/icon_$size.png")
    edge=$((size == 256 ? 0 : size))
    printf "\\x$(printf %02x $edge)\\x$(printf %02x $edge)\\x00\\x00"
    le16 1; le16 32; le32 "$bytes"; le32 "$offset"
    offset=$((offset + bytes))
  done
  for size in "${sizes[@]}"; do cat "$out/png/icon_$size.png"; done
} >"$out/installer.ico"

mv "$rc" "$out/artwork.rc"
