#!/usr/bin/env bash
# Makes the banner (banner.jpg) and the program icon (icon16.png to icon256.png) in this folder.
# Only needed to change the pictures: the build uses the committed files.
# Needs Debian's imagemagick, fonts-blankenburg and fonts-dejavu-core.
set -euo pipefail
cd "$(dirname "$0")"
convert=${CONVERT:-/usr/bin/convert}
title_font=${TITLE_FONT:-/usr/share/fonts/truetype/blankenburg/Blankenburg_UNZ1A.ttf}
rain_font=${RAIN_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Falling characters: one column every 10 pixels, each a trail that fades upwards from a
# brighter head. A fixed seed keeps the picture the same from run to run.
awk -v seed=1987 'BEGIN {
    srand(seed)
    glyphs = "0123456789ABCDEFZ#$%&*+<>=:"
    n = length(glyphs)
    for (x = 4; x < 400; x += 10) {
        head = int(rand() * 150) - 10
        len = 4 + int(rand() * 9)
        for (i = 0; i < len; i++) {
            y = head - i * 11
            if (y < 4 || y > 100) continue
            g = substr(glyphs, 1 + int(rand() * n), 1)
            if (g == "\\" || g == "\"" || g == "'\''") g = "0"
            level = (i == 0) ? 150 : int(110 - i * (90 / len))
            if (level < 22) level = 22
            printf "fill rgb(0,%d,%d) text %d,%d \"%s\"\n", level, int(level / 6), x, y, g
        }
    }
}' >"$work/rain.mvg"

"$convert" -size 400x100 xc:black \
    -font "$rain_font" -pointsize 10 -draw "$(cat "$work/rain.mvg")" \
    "$work/rain.png"

# The title with a soft green glow behind crisp bright letters.
"$convert" -size 400x100 xc:none -font "$title_font" -pointsize 64 -gravity center \
    -fill '#00ff00' -annotate +0+2 'Pinpost' "$work/title.png"
"$convert" "$work/title.png" -channel A -blur 0x5 -evaluate multiply 1.6 +channel \
    -fill '#00c000' -colorize 100 "$work/glow.png"
"$convert" -size 400x100 xc:none -font "$title_font" -pointsize 64 -gravity center \
    -stroke '#003000' -strokewidth 5 -annotate +0+2 'Pinpost' "$work/shadow.png"

"$convert" "$work/rain.png" "$work/glow.png" -composite "$work/shadow.png" -composite \
    "$work/title.png" -composite \
    -fill none -stroke '#00ff00' -strokewidth 1 -draw 'rectangle 0,0 399,99' \
    -stroke '#00ff00' -draw 'rectangle 1,1 398,98' \
    -stroke '#007a00' -draw 'rectangle 3,3 396,96' \
    -strip -colorspace sRGB -type TrueColor -sampling-factor 1x1 -interlace none -quality 92 \
    banner.jpg

# The matrix skin's window background: a tile of very dim falling characters, dark enough that
# green text stays readable on it.
awk -v seed=2001 'BEGIN {
    srand(seed)
    glyphs = "0123456789ABCDEFZ#$%&*+<>=:"
    n = length(glyphs)
    for (x = 3; x < 160; x += 11) {
        head = int(rand() * 160)
        len = 3 + int(rand() * 8)
        for (i = 0; i < len; i++) {
            y = (head - i * 12 + 160) % 160
            g = substr(glyphs, 1 + int(rand() * n), 1)
            level = int(46 - i * (24 / len))
            printf "fill rgb(0,%d,%d) text %d,%d \"%s\"\n", level, int(level / 5), x, y + 10, g
        }
    }
}' >"$work/tile.mvg"
# Its rows are stored unfiltered (ImageMagick's compression-filter 1 gives filter type None on
# every row): the window decodes the tile at every start, and undoing the Paeth filter ImageMagick
# otherwise picks cost more than inflating the whole picture. The file comes out smaller, too.
"$convert" -size 160x160 xc:'#030803' -font "$rain_font" -pointsize 10 \
    -draw "$(cat "$work/tile.mvg")" -strip -define png:color-type=2 \
    -define png:compression-filter=1 -define png:compression-level=9 \
    "PNG24:../skins/matrix/rain.png"

# The icon: a black landscape badge framed in #00FF00 holding "PP", transparent above and below.
# The letters are drawn as pixel rectangles so both sizes stay crisp.
make_icon() { # size, badge top row, badge bottom row, output, extra drawing
    local size=$1 top=$2 bottom=$3 out=$4 extra=$5
    "$convert" -size "${size}x${size}" xc:none +antialias \
        -fill black -stroke '#00ff00' -strokewidth 1 -draw "rectangle 0,$top $((size - 1)),$bottom" \
        -stroke none -fill '#00ff00' -draw "$extra" \
        -strip -define png:color-type=6 -define png:bit-depth=8 "PNG32:$out"
}

# 16 x 16: badge rows 3..12; each P is 5 wide and 6 tall.
p16() { # left edge
    local x=$1
    echo "rectangle $x,5 $x,10 rectangle $((x + 1)),5 $((x + 3)),5" \
        "rectangle $((x + 4)),6 $((x + 4)),7 rectangle $((x + 1)),8 $((x + 3)),8"
}
make_icon 16 3 12 icon16.png "$(p16 3) $(p16 9)"

# 32 x 32: badge rows 6..25 inside a second frame line; each P is 9 wide, 12 tall, strokes 2 thick.
p32() {
    local x=$1
    echo "rectangle $x,10 $((x + 1)),21 rectangle $((x + 2)),10 $((x + 6)),11" \
        "rectangle $((x + 7)),11 $((x + 8)),15 rectangle $((x + 2)),15 $((x + 6)),16" \
        "point $((x + 7)),10 point $((x + 7)),16"
}
make_icon 32 6 25 icon32.png "$(p32 5) $(p32 18) fill none stroke #00a000 rectangle 2,8 29,23"

# The larger sizes software centres and launchers ask for: the pixel designs above enlarged by
# whole factors without smoothing, so that they stay as crisp (48 from 16, the rest from 32).
enlarge() { # source, factor, output
    "$convert" "$1" -filter point -resize "$(($2 * 100))%" \
        -strip -define png:color-type=6 -define png:bit-depth=8 "PNG32:$3"
}
enlarge icon16.png 3 icon48.png
enlarge icon32.png 2 icon64.png
enlarge icon32.png 4 icon128.png
enlarge icon32.png 8 icon256.png
echo "made banner.jpg icon16.png icon32.png icon48.png icon64.png icon128.png icon256.png" \
    "../skins/matrix/rain.png"
