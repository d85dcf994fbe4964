#!/bin/bash
# docs/picture.sh MENU [PNG]: the READMEs' picture (docs/menu.png unless PNG
# is given): the program MENU in two real xterms side by side on a virtual
# X screen, on the left through luit in GBK, as a GBK console shows it, on
# the right in a plain UTF-8 xterm, garbled. Run it again when the texts
# change. Needs Debian's xvfb, xterm, x11-apps (xwd), netpbm, optipng,
# fonts-dejavu-core, fonts-wqy-zenhei, and a luit: the package luit, or
# x11-utils' own, which wants xfonts-encodings for GBK.
set -euo pipefail
[ "$#" -ge 1 ] || { echo "usage: docs/picture.sh MENU [PNG]" >&2; exit 2; }
menu=$(realpath "$1")
png=$(realpath -m "${2:-$(dirname "$0")/menu.png}")
for tool in Xvfb xterm luit xwd xwdtopnm pnmcrop pnmquant pnmtopng optipng; do
    command -v "$tool" >/dev/null || { echo "no $tool here" >&2; exit 1; }
done
# ASCII in DejaVu, the Chinese in WenQuanYi, each two columns wide.
font='DejaVu Sans Mono'
wide='WenQuanYi Zen Hei Mono'
fc-list | grep -qF "$wide" || { echo "no font $wide: apt-get install fonts-wqy-zenhei" >&2; exit 1; }

scratch=$(mktemp -d)
pids=()
finish() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap finish EXIT

# A free display: Xvfb takes the first one without a lock file.
number=50
while [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
export DISPLAY=:$number
width=724
height=96
Xvfb "$DISPLAY" -screen 0 "${width}x${height}x24" -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=("$!")
for ((tries = 0; tries < 100; tries++)); do
    xwd -root -silent >/dev/null 2>&1 && break
    sleep 0.1
done

# Each terminal prints what it is, a prompt and the command, then runs the
# menu, which waits for a number with the cursor after its bytes. The
# terminal's line ends are left to it, as a person would see them.
show() { # TITLE COMMAND: the lines a terminal runs
    printf '# %s\n$ %s\n' "$1" "$2"
}
export MENU="$menu"
left=$(show 'GBK: xterm, luit -encoding GBK' 'menu')
right=$(show 'UTF-8: xterm, LANG=C.UTF-8' 'menu')
terminal() { # X COLUMNS LINES: xterm's options, one terminal
    printf '%s\n' -geometry "${2}x${3}+${1}+0" -fa "$font" -fd "$wide" -fs 11 -bg white -fg black \
        -cr black -b 4 -bw 0 +sb -u8
}
mapfile -t options < <(terminal 0 39 4)
LANG=C.UTF-8 LC_ALL=C.UTF-8 xterm "${options[@]}" -e luit -encoding GBK -- /bin/bash -c \
    "printf '%s\n' \"\$1\"; exec \"\$MENU\"" bash "$left" &
pids+=("$!")
mapfile -t options < <(terminal $((width / 2 + 2)) 39 4)
LANG=C.UTF-8 LC_ALL=C.UTF-8 xterm "${options[@]}" -e /bin/bash -c \
    "printf '%s\n' \"\$1\"; exec \"\$MENU\"" bash "$right" &
pids+=("$!")
sleep 3 # xterm and luit draw within a second; nothing signals when they have

xwd -root -silent >"$scratch/screen.xwd"
# The screen's black below the terminals goes; between them it stays, a rule.
xwdtopnm "$scratch/screen.xwd" 2>/dev/null | pnmcrop -black -bottom 2>/dev/null | pnmquant 16 2>/dev/null | pnmtopng -compression 9 >"$scratch/menu.png"
optipng -quiet -o7 -strip all "$scratch/menu.png"
mv "$scratch/menu.png" "$png"
echo "$png: $(wc -c <"$png") bytes"
