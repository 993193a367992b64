#!/usr/bin/env bash
# Presses a key of a running simulated scanner: the simulator (started with
# QXT72_SIM_BUTTON_FILE naming a file) takes the press at its next key query.
# Usage: press-button.sh [KEY]   KEY: 1..15 (default 1), stop or secondary.
set -euo pipefail
file=${QXT72_SIM_BUTTON_FILE:?set QXT72_SIM_BUTTON_FILE to the file the simulator watches}
key=${1:-1}
case "$key" in
stop | secondary) ;;
*[!0-9]* | '') echo "press-button.sh: KEY is 1..15, stop or secondary" >&2; exit 2 ;;
*) ((key >= 1 && key <= 15)) || { echo "press-button.sh: KEY is 1..15, stop or secondary" >&2; exit 2; } ;;
esac
tmp=$(mktemp "$(dirname "$file")/.press.XXXXXX")
printf '%s\n' "$key" >"$tmp"
mv -f "$tmp" "$file"
