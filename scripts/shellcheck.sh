#!/usr/bin/env bash
# Runs shellcheck over every shell script in the repository: the files under scripts/, packaging/,
# fuzz/, bench/ and .ci/ that are shell by name (*.sh) or by their first line. Any finding
# fails the script; a deliberate exception says why beside its `# shellcheck disable=`.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t scripts < <(
  git ls-files -- scripts packaging fuzz bench .ci | while read -r f; do
    [ -f "$f" ] || continue
    if [[ $f == *.sh ]] || head -n1 "$f" | grep -Eq '^#!.*(/|env )(ba)?sh( |$)'; then
      echo "$f"
    fi
  done
)
((${#scripts[@]})) || { echo "shellcheck: no shell scripts found" >&2; exit 2; }
shellcheck --external-sources "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts, no findings"
