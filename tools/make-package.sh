#!/usr/bin/env bash
# Builds the Linux archive of the app: one folder named after the app's identifier, holding
# the executable, the install manifest, the desktop entry and icon it registers, and the
# script that installs it for the current user.
#   tools/make-package.sh <executable> <output folder>
# Prints the archive's path. With QUILLET_SIGN_KEY set to a minisign secret key file, the
# archive is signed beside it (<archive>.minisig), as the updater expects.
set -euo pipefail
cd "$(dirname "$0")/.."

executable=${1:?executable}
out=${2:?output folder}
identifier=com.orvane.quillet
version=$(sed -n 's/^project(quillet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
target=linux-x86_64
folder=$identifier.app
archive=$out/quillet-$version-$target.tar.gz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/$folder
mkdir -p "$tree/share"
install -m 0755 "$executable" "$tree/quillet"
strip --strip-debug "$tree/quillet" 2>/dev/null || true
install -m 0755 tools/package/install-user.sh "$tree/install-user.sh"
install -m 0644 tools/com.orvane.quillet.desktop.in "$tree/share/$identifier.desktop.in"
# The icon theme's folders as they are installed: the app's icon at every size desktops ask for,
# and the tray's note sheet in colour and in one colour (-symbolic) for panels that paint icons
# in their own colours. The app names the folder to the tray's panel as well.
icons=()
add_icon() {
  install -D -m 0644 "$1" "$tree/share/icons/hicolor/$2"
  icons+=("icons/hicolor/$2")
}
for size in 16 24 32 48 64 128; do
  add_icon "icons/${size}x${size}.png" "${size}x${size}/apps/$identifier.png"
done
add_icon icons/128x128@2x.png "256x256/apps/$identifier.png"
add_icon icons/icon.svg "scalable/apps/$identifier.svg"
add_icon icons/tray.svg "scalable/apps/$identifier.tray.svg"
add_icon icons/tray-symbolic.svg "scalable/apps/$identifier.tray-symbolic.svg"
exports="    \"applications/$identifier.desktop\""
for icon in "${icons[@]}"; do exports+=$',\n'"    \"$icon\""; done
cat > "$tree/install.json" <<JSON
{
  "identifier": "$identifier",
  "name": "Quillet",
  "version": "$version",
  "target": "$target",
  "executable": "quillet",
  "exports": [
$exports
  ]
}
JSON

mkdir -p "$out"
# Fixed order, owner and times: the same inputs give the same archive.
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C "$work" -cf - "$folder" |
  gzip -n -9 > "$archive.new"
mv "$archive.new" "$archive"
if [ -n "${QUILLET_SIGN_KEY:-}" ]; then
  minisign -S -s "$QUILLET_SIGN_KEY" -m "$archive" -x "$archive.minisig" \
    -t "quillet $version $target" >/dev/null
fi
echo "$archive"
