#!/usr/bin/env bash
# A trial of the window with a real input method: Mozc through fcitx5 on an X server of its own.
# It types WORD in romaji, converts it twice (the candidate window shows), takes a screenshot,
# commits and takes another.
#
#   scripts/ime-trial.sh [TOVI [WORD [OUTDIR [VIEW [FILE]]]]]
#
# defaults: build/default/src/app/tovi nihongo /tmp/ime-trial page; VIEW is page, horizontal or
# vertical (the 原稿用紙 views), FILE a manuscript to open and type into at its start.
#
# Needs the Debian packages fcitx5 fcitx5-mozc fcitx5-frontend-qt6 xdotool openbox imagemagick
# xvfb dbus-daemon. Run it as an ordinary user: Mozc's conversion server will not run as root
# (it starts and exits at once, and fcitx5 waits for it), and fcitx5 gives an input context
# the focus only under a window manager, which is why openbox runs on the X server too.
set -euo pipefail

if [ "$(id -u)" -eq 0 ]; then
    echo "ime-trial: run this as an ordinary user; Mozc's server refuses to run as root" >&2
    exit 2
fi
tovi=$(realpath "${1:-build/default/src/app/tovi}")
word=${2:-nihongo}
out=${3:-/tmp/ime-trial}
view=${4:-page}
file=${5:+$(realpath "$5")}
case "$view" in page | horizontal | vertical) ;; *) echo "ime-trial: VIEW is page, horizontal or vertical" >&2; exit 2 ;; esac
for tool in fcitx5 fcitx5-remote xdotool openbox import xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "ime-trial: $tool is missing" >&2; exit 2; }
done
[ -x /usr/lib/mozc/mozc_server ] || { echo "ime-trial: fcitx5-mozc is missing" >&2; exit 2; }

mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config/fcitx5" "$home/config/tovi" "$home/runtime"
chmod 700 "$home/runtime"
printf '[Software]\ntovi\\View\\Mode=%s\n' "$view" > "$home/config/tovi/tovi.ini"
# The keyboard first (input method off), Mozc second: fcitx5-remote -o turns it on.
cat > "$home/config/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
PROFILE

cat > "$home/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -u
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
fcitx5 -d >/dev/null 2>&1
sleep 4
"$TOVI" ${FILE:+"$FILE"} >"$OUT/tovi.log" 2>&1 &
app=$!
sleep 3
fcitx5-remote -o
sleep 0.5
echo "input method: $(fcitx5-remote -n) (state $(fcitx5-remote))"
xdotool type --delay 80 "$WORD"
sleep 1
xdotool key space
sleep 1.5
xdotool key space
sleep 1.5
import -window root "$OUT/candidates.png"
xdotool key Return
sleep 0.5
import -window root "$OUT/committed.png"
kill "$app" "$wm"
fcitx5-remote -e
pkill -u "$(id -u)" -x mozc_server || true
SESSION
chmod +x "$home/session.sh"

env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/runtime" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb QT_IM_MODULE=fcitx \
    XMODIFIERS=@im=fcitx TOVI="$tovi" WORD="$word" OUT="$out" FILE="$file" \
    dbus-run-session -- xvfb-run -a -s "-screen 0 1000x700x24" "$home/session.sh"
echo "screenshots: $out/candidates.png $out/committed.png"
