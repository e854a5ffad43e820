#!/usr/bin/env bash
# Registers the app for "quillet:" links for the current user, with its icons and the tray's
# (idempotent).
set -euo pipefail
cd "$(dirname "$0")/.."
data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
hicolor="$data/icons/hicolor"
for size in 16 24 32 48 64 128; do
  install -C -D -m 0644 "icons/${size}x${size}.png" "$hicolor/${size}x${size}/apps/com.orvane.quillet.png"
done
install -C -D -m 0644 icons/128x128@2x.png "$hicolor/256x256/apps/com.orvane.quillet.png"
install -C -D -m 0644 icons/icon.svg "$hicolor/scalable/apps/com.orvane.quillet.svg"
install -C -D -m 0644 icons/tray.svg "$hicolor/scalable/apps/com.orvane.quillet.tray.svg"
install -C -D -m 0644 icons/tray-symbolic.svg "$hicolor/scalable/apps/com.orvane.quillet.tray-symbolic.svg"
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
