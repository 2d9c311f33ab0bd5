#!/usr/bin/env bash
# The program's sources name every header of theirs by its path from the
# source root ("conversion/RunOutcome.h"), or a form's generated header
# ("ui_about.h"). A path relative to the including file ("../ui/Dialogs.h",
# "widgets/OptionsController.h") would reach past the include roots that keep
# the libraries apart, so none is allowed.
#
#   check-includes.sh <source folder>
set -euo pipefail
cd "$1"
folders=(platform process records settings conversion videolist update desktop ui app)
root="$(IFS='|'; echo "${folders[*]}")"
includes=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.cpp' \
    --include='*.h' "${folders[@]}" || true)
found=$(grep -vE "#[[:space:]]*include[[:space:]]*\"(($root)/[^\"]+|ui_[A-Za-z0-9_]+\.h)\"" \
    <<<"$includes" || true
    grep -E '#[[:space:]]*include[[:space:]]*"[^"]*\.\./' <<<"$includes" || true)
found=$(awk 'NF && !seen[$0]++' <<<"$found")
if [ -n "$found" ]; then
    echo "includes not from the source root:"
    echo "$found"
    exit 1
fi
echo "every include names its header from the source root"
