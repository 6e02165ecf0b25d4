#!/usr/bin/env bash
# Wall-clock comparison with open-source peers on one 60 s stereo 44.1 kHz file: the plug-in
# through the command-line host (general and dialogue mode), Rubber Band (its R2 and R3 engines)
# and SoundTouch's soundstretch, at stretch 0.8, stretch 1.5 and pitch +4 semitones.
# The peers come from Debian's packages (installed here when missing) and are only run as
# programs; nothing of them is linked into the product.
#
# The host is built once through ./run render (which is what it times: the render itself, without
# ./run's package check and build step).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
WORK=${WORK:-$(mktemp -d /tmp/fluxano-peers.XXXXXX)}
trap 'rm -rf "$WORK"' EXIT

need=()
command -v rubberband >/dev/null || need+=(rubberband-cli)
command -v soundstretch >/dev/null || need+=(soundstretch)
if [ ${#need[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "[peers] installing ${need[*]}" >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null \
        || { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null; }
fi

echo "[peers] building the host" >&2
./run render --help >/dev/null
HOST="$ROOT/build/release/host/fluxano-host"

IN="$WORK/in.wav"
echo "[peers] writing a 60 s stereo 44.1 kHz test file" >&2
python3 - "$IN" <<'PY'
import math, random, struct, sys, wave
rate, seconds = 44100, 60
random.seed(1)
chord = [220.0, 277.18, 329.63, 440.0]
frames = bytearray()
for i in range(rate * seconds):
    t = i / rate
    v = sum(0.1 * math.sin(2 * math.pi * f * t) for f in chord)
    since = t % 0.5
    if since < 0.01:
        v += 0.5 * math.exp(-since * 600) * (random.random() * 2 - 1)
    l = max(-1.0, min(1.0, v)); r = max(-1.0, min(1.0, 0.9 * v))
    frames += struct.pack('<hh', int(l * 32767), int(r * 32767))
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
PY

seconds_of() { # command... ; prints wall-clock seconds, or "fail"
    local start end
    start=$(date +%s.%N)
    if "$@" >/dev/null 2>&1; then
        end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
    else
        echo fail
    fi
}

declare -A T
CASES=("stretch 0.8" "stretch 1.5" "pitch +4 st")
TOOLS=("fluxano general" "fluxano dialogue" "rubberband R2" "rubberband R3" "soundstretch")
for c in "${CASES[@]}"; do
    case "$c" in
        "stretch 0.8") fx=(--stretch 0.8); rb=(-t 0.8); ss=(-tempo=25) ;;
        "stretch 1.5") fx=(--stretch 1.5); rb=(-t 1.5); ss=(-tempo=-33.3333) ;;
        "pitch +4 st") fx=(--semitones 4); rb=(-p 4); ss=(-pitch=4) ;;
    esac
    echo "[peers] $c" >&2
    T["$c|fluxano general"]=$(seconds_of "$HOST" render "$IN" "$WORK/fx.wav" "${fx[@]}" --mode general --quiet)
    T["$c|fluxano dialogue"]=$(seconds_of "$HOST" render "$IN" "$WORK/fx.wav" "${fx[@]}" --mode dialogue --quiet)
    T["$c|rubberband R2"]=$(seconds_of rubberband -q "${rb[@]}" "$IN" "$WORK/rb.wav")
    T["$c|rubberband R3"]=$(seconds_of rubberband -q -3 "${rb[@]}" "$IN" "$WORK/rb.wav")
    T["$c|soundstretch"]=$(seconds_of soundstretch "$IN" "$WORK/ss.wav" "${ss[@]}")
done

printf '\nWall-clock seconds for 60 s of stereo 44.1 kHz audio (ratio to fluxano general mode)\n'
printf '%-14s' ""
for tool in "${TOOLS[@]}"; do printf '%-22s' "$tool"; done
printf '\n'
for c in "${CASES[@]}"; do
    printf '%-14s' "$c"
    base=${T["$c|fluxano general"]}
    for tool in "${TOOLS[@]}"; do
        t=${T["$c|$tool"]}
        if [ "$t" = fail ] || [ "$base" = fail ]; then
            printf '%-22s' "$t"
        else
            printf '%-22s' "$(printf '%.2f s (%.2fx)' "$t" "$(awk -v a="$t" -v b="$base" 'BEGIN { print a / b }')")"
        fi
    done
    printf '\n'
done
