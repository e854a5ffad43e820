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
install -m 0644 icons/128x128.png "$tree/share/$identifier.png"
cat > "$tree/install.json" <<JSON
{
  "identifier": "$identifier",
  "name": "Quillet",
  "version": "$version",
  "target": "$target",
  "executable": "quillet",
  "exports": [
    "applications/$identifier.desktop",
    "icons/hicolor/128x128/apps/$identifier.png"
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
