#!/usr/bin/env bash
# ./run render from another folder: IN and OUT are the caller's, not the repository's, although
# ./run works from the repository's root. Usage: RunRenderTest.sh REPOSITORY_ROOT
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/take"
cd "$work/take"

# 0.1 s of 16-bit mono silence at 44.1 kHz, written byte by byte.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
bytes=8820
{
    printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16
    printf '\x01\x00\x01\x00'; le32 44100; le32 88200; printf '\x02\x00\x10\x00'
    printf 'data'; le32 $bytes
    head -c $bytes /dev/zero
} > take.wav

fail() { echo "FAILED: $*" >&2; exit 1; }
"$root/run" render take.wav out.wav --quiet >/dev/null || fail "render take.wav out.wav"
[ -s out.wav ] || fail "out.wav was not written in the caller's folder"
[ ! -e "$root/out.wav" ] || fail "out.wav was written in the repository"
echo "ok"
