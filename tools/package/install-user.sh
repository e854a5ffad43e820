#!/usr/bin/env bash
# Installs this unpacked Quillet folder for the current user: the folder goes to
#   ${XDG_DATA_HOME:-~/.local/share}/com.orvane.quillet.app
# (replacing an earlier install there), and the desktop entry and icons that install.json
# lists under "exports" are written below the same data folder. Needs no root.
set -euo pipefail
identifier=com.orvane.quillet
source=$(cd "$(dirname "$0")" && pwd -P)
data=${XDG_DATA_HOME:-$HOME/.local/share}
dest=$data/$identifier.app

manifest_names_us() { grep -q "\"identifier\": \"$identifier\"" "$1/install.json" 2>/dev/null; }
manifest_names_us "$source" || { echo "install-user: $source holds no Quillet install manifest" >&2; exit 1; }

mkdir -p "$data"
if [ "$source" != "$(cd "$data" && pwd -P)/$identifier.app" ]; then
  if [ -e "$dest" ] || [ -L "$dest" ]; then
    [ -d "$dest" ] && [ ! -L "$dest" ] && manifest_names_us "$dest" ||
      { echo "install-user: $dest exists and is not a Quillet install; leaving it alone" >&2; exit 1; }
  fi
  staged=$(mktemp -d "$data/.$identifier.app.new-XXXXXX")
  cp -a "$source/." "$staged/"
  chmod 0755 "$staged"
  if [ -d "$dest" ]; then
    old=$(mktemp -d "$data/.$identifier.app.old-XXXXXX")
    mv "$dest" "$old/"
    mv "$staged" "$dest"
    rm -rf "$old"
  else
    mv "$staged" "$dest"
  fi
fi

apps=$data/applications
mkdir -p "$apps"
# The executable's path as one quoted argument of a desktop entry's Exec key: inside double
# quotes '"', '`', '$' and '\' take a backslash, then the value's own escaping doubles every
# backslash and '%' is written '%%'. The template is filled in without sed, whose replacement
# text would give '&', '|' or '\' in the path a meaning.
exec_argument() {
  local arg=$1
  arg=${arg//\\/\\\\}
  arg=${arg//\"/\\\"}
  arg=${arg//\`/\\\`}
  arg=${arg//\$/\\\$}
  arg=${arg//\\/\\\\}
  arg=${arg//%/%%}
  printf '"%s"' "$arg"
}
case $dest in
  *[[:cntrl:]]*) echo "install-user: $dest has a control character, which no desktop entry can name" >&2; exit 1;;
esac
exec_arg=$(exec_argument "$dest/quillet")
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    *@EXEC@*) printf '%s%s%s\n' "${line%%@EXEC@*}" "$exec_arg" "${line#*@EXEC@}";;
    *) printf '%s\n' "$line";;
  esac
done < "$dest/share/$identifier.desktop.in" > "$apps/$identifier.desktop.new"
mv "$apps/$identifier.desktop.new" "$apps/$identifier.desktop"
# The icons, each into the same place under the user's icon theme folder.
(cd "$dest/share/icons" && find hicolor -type f -name "$identifier.*") | while IFS= read -r icon; do
  install -D -m 0644 "$dest/share/icons/$icon" "$data/icons/$icon"
done
touch "$data/icons/hicolor" 2>/dev/null || true
command -v update-desktop-database >/dev/null && update-desktop-database "$apps" >/dev/null 2>&1 || true
command -v xdg-mime >/dev/null && xdg-mime default "$identifier.desktop" x-scheme-handler/quillet >/dev/null 2>&1 || true
echo "Quillet is installed in $dest"
