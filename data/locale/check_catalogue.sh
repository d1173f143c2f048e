#!/bin/sh
# Extracts every marked text of the given source folders and checks that the catalogue has a
# German translation for each (untranslated and fuzzy entries count as missing).
# Usage: check_catalogue.sh XGETTEXT MSGCMP PO_FILE SOURCE_ROOT DIR...
set -eu
xgettext=$1 msgcmp=$2 po=$3 root=$4
shift 4
work=$(mktemp -d "${TMPDIR:-/tmp}/wt-po.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$root"
: > "$work/files"
for dir in "$@"; do
    find "$dir" \( -name '*.cpp' -o -name '*.h' \) -not -path '*/tests/*' | sort >> "$work/files"
done
"$xgettext" --language=C++ --from-code=UTF-8 --keyword=_ --keyword=wxTRANSLATE \
    --keyword=wxPLURAL:1,2 --keyword=wxGETTEXT_IN_CONTEXT:1c,2 --force-po \
    --files-from="$work/files" -o "$work/extracted.pot"
"$msgcmp" "$po" "$work/extracted.pot"
echo "catalogue complete for: $*"
