#!/usr/bin/env bash
# Registers the app for "quillet:" links for the current user (idempotent).
set -euo pipefail
cd "$(dirname "$0")/.."
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
target="$apps/com.orvane.quillet.desktop"
sed "s|@EXEC@|$(pwd)/build/quillet|" tools/com.orvane.quillet.desktop.in > "$target.new"
if ! cmp -s "$target.new" "$target" 2>/dev/null; then
  mv "$target.new" "$target"
  command -v update-desktop-database >/dev/null && update-desktop-database "$apps" >/dev/null 2>&1 || true
  command -v xdg-mime >/dev/null && xdg-mime default com.orvane.quillet.desktop x-scheme-handler/quillet >/dev/null 2>&1 || true
else
  rm -f "$target.new"
fi
