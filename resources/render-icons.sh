#!/bin/sh
# Renders the PNG pictures in icons/ from the Breeze icon theme, as listed in icons.list.
# Needed only when the pictures change; the program itself never reads the theme.
#   THEME  folder of the Breeze theme (default /usr/share/icons/breeze)
#   RSVG   rsvg-convert of librsvg2-bin (default: from PATH)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
theme=${THEME:-/usr/share/icons/breeze}
rsvg=${RSVG:-rsvg-convert}
out="$here/icons"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

render() { # source target box page offset
    "$rsvg" -w "$3" -h "$3" --page-width "$4" --page-height "$4" --left "$5" --top "$5" "$1" -o "$2"
}

grep -v '^[[:space:]]*\(#\|$\)' "$here/icons.list" | while read -r name kind source tint; do
    case "$source" in
        local:*) file="$here/icon-sources/${source#local:}" ;;
        *) file=$(readlink -f "$theme/$source") ;;
    esac
    [ -f "$file" ] || { echo "missing: $source" >&2; exit 1; }
    svg="$tmp/$name.svg"
    if [ "$tint" = "-" ]; then
        cp "$file" "$svg"
    else
        # Line icons take their colour from the text colour of the scheme.
        sed "s/#232629/$tint/g" "$file" > "$svg"
    fi
    case "$kind" in
        tool)  render "$svg" "$out/$name.png" 22 24 1;  render "$svg" "$out/$name@2x.png" 44 48 2
               # Menus and small tool bars draw 16-pixel pictures; the theme's own 16-pixel
               # drawing stays sharp where a scaled-down 22-pixel one blurs.
               small16="$theme/$(echo "$source" | sed 's#/22/#/16/#')"
               case "$source" in local:*) small16= ;; esac
               if [ -n "$small16" ] && [ -f "$small16" ]; then
                   mkdir -p "$out/16"
                   if [ "$tint" = "-" ]; then cp "$(readlink -f "$small16")" "$tmp/$name-16.svg"
                   else sed "s/#232629/$tint/g" "$(readlink -f "$small16")" > "$tmp/$name-16.svg"; fi
                   render "$tmp/$name-16.svg" "$out/16/$name.png" 16 16 0
                   render "$tmp/$name-16.svg" "$out/16/$name@2x.png" 32 32 0
               fi ;;
        full)  render "$svg" "$out/$name.png" 24 24 0;  render "$svg" "$out/$name@2x.png" 48 48 0 ;;
        small) render "$svg" "$out/$name.png" 16 16 0;  render "$svg" "$out/$name@2x.png" 32 32 0 ;;
        app)   render "$svg" "$out/$name.png" 64 64 0;  render "$svg" "$out/$name@2x.png" 128 128 0 ;;
        *) echo "unknown kind: $kind" >&2; exit 1 ;;
    esac
done
