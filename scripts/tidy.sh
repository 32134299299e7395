#!/usr/bin/env bash
# clang-tidy (the release's own: 14 on Debian 12, 19 on Debian 13) with the checks of
# .clang-tidy over our own sources (platform/ app/ capture/ prediction/ printing/ accounts/
# tools/), compiled as a configured build folder compiles them. Any finding fails the script.
#
#   scripts/tidy.sh BUILD --all    every one of them (the test command)
#   scripts/tidy.sh BUILD          the sources changed since the base (below), for a quick look
#
# --all checks what the build compiles, as the build compiles it: in a unity build (the
# default) each batch file, which includes up to eight of our sources, so Qt's headers are
# parsed and matched once a batch instead of once a source (docs/BUILDING.md has the figures).
# A finding in one of the included sources is reported in that source, as .clang-tidy's header
# filter takes our .cpp files too. One check is left out there: bugprone-suspicious-include
# would report the batch file's own includes of our sources; the changed mode keeps it.
#
# The changed mode checks source by source. The base is the merge base of HEAD with
# $VELMORA_TIDY_BASE when it is set (for example origin/main), else the last commit (HEAD~1);
# uncommitted changes count as changed. A changed header is checked through one source that
# includes it, since a header's findings show up from any source that includes it. Without a
# base to compare with (a clone of one commit), or when .clang-tidy itself changed, every
# source is checked. What a changed header provokes in the other sources that include it is
# found when they change, or by --all.
#
# JOBS sets the number of parallel clang-tidy runs (default: the number of processors).
set -euo pipefail
build="$(realpath "${1:?usage: scripts/tidy.sh BUILD [--all]}")"
mode="${2:-changed}"
cd "$(dirname "$0")/.."
root="$(pwd -P)"  # as CMake writes it in the compile commands
tidy=clang-tidy
jobs="${JOBS:-$(nproc)}"
# Our production folders, named once: tests/, bench/ and fuzz/ are never checked.
our_folders=(platform app capture prediction printing accounts tools)
ours="$(IFS='|'; echo "${our_folders[*]}")"
folders="^($ours)/"

[ -f "$build/CMakeCache.txt" ] || {
  echo "tidy: $build is not a configured build folder; configure it first" >&2
  exit 2
}
# The build compiles in unity batches, so its compile commands name the batch files; clang-tidy
# needs a command a source. A folder of its own, configured file by file with the build's
# compiler and type (configured, never built), holds them. Configured only when there is
# something to check.
commands="$build/tidy-commands"
compiled=()
# Fills `compiled`: our sources that the build compiles, relative to the repository.
load_compiled() {
  local cached_compiler cached_type
  cached_compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")"
  cached_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
  cmake -S . -B "$commands" -DCMAKE_UNITY_BUILD=OFF -DCMAKE_CXX_COMPILER="$cached_compiler" \
    -DCMAKE_BUILD_TYPE="$cached_type" -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
    >"$build/tidy-configure.log" 2>&1 || {
    cat "$build/tidy-configure.log" >&2
    exit 2
  }
  mapfile -t compiled < <(sed -n 's|^ *"file": "'"$root"'/\(.*\)",\{0,1\}$|\1|p' \
    "$commands/compile_commands.json" | grep -E "$folders" | sort -u)
  ((${#compiled[@]})) || {
    echo "tidy: $commands/compile_commands.json names none of our sources under $root" >&2
    exit 2
  }
}

# Prints a compiled source that includes header $1, directly or through other headers.
includer() {
  local -a queue=("$1") seen=()
  while ((${#queue[@]})); do
    local h="${queue[0]}" f
    queue=("${queue[@]:1}")
    for f in $(git grep -l -F "#include \"$h\"" -- "${our_folders[@]}" || true); do
      if [[ $f == *.h ]]; then
        [[ " ${seen[*]} " == *" $f "* ]] || { seen+=("$f"); queue+=("$f"); }
      elif printf '%s\n' "${compiled[@]}" | grep -qxF "$f"; then
        echo "$f"
        return
      fi
    done
  done
}

files=()
if [ "$mode" = --all ]; then
  [ -f "$build/compile_commands.json" ] || {
    echo "tidy: $build/compile_commands.json is missing; configure $build first" >&2
    exit 2
  }
  # Our sources, or the build's batch files of our targets.
  mapfile -t files < <(sed -n 's|^ *"file": "\(.*\)",\{0,1\}$|\1|p' "$build/compile_commands.json" |
    grep -E "^$root/($ours)/[^/]*\.cpp$|^$build/($ours)/CMakeFiles/[^/]*/Unity/unity_[0-9]+_cxx\.cxx$" |
    sort -u)
  ((${#files[@]})) || {
    echo "tidy: $build/compile_commands.json names none of our sources under $root" >&2
    exit 2
  }
  commands="$build"
elif [ "$mode" = changed ]; then
  if [ -n "${VELMORA_TIDY_BASE:-}" ]; then
    base="$(git merge-base HEAD "$VELMORA_TIDY_BASE")"
  else
    base="$(git rev-parse -q --verify 'HEAD~1^{commit}' || true)"
  fi
  if [ -z "$base" ]; then
    echo "tidy: no earlier commit to compare with; checking every source"
    load_compiled
    files=("${compiled[@]}")
  else
    mapfile -t changed < <({
      git diff --name-only --diff-filter=d "$base"
      git ls-files --others --exclude-standard
    } | sort -u)
    if printf '%s\n' "${changed[@]}" | grep -qx '.clang-tidy'; then
      echo "tidy: .clang-tidy changed; checking every source"
      load_compiled
      files=("${compiled[@]}")
    elif printf '%s\n' "${changed[@]}" | grep -Eq "$folders"; then
      load_compiled
      for f in "${changed[@]}"; do
        [[ $f =~ $folders ]] || continue
        case "$f" in
          *.h)
            own="${f%.h}.cpp"
            if printf '%s\n' "${compiled[@]}" | grep -qxF "$own"; then
              files+=("$own")
            else
              via="$(includer "$f")"
              [ -n "$via" ] && files+=("$via")
            fi
            ;;
          *.cpp | *.c) printf '%s\n' "${compiled[@]}" | grep -qxF "$f" && files+=("$f") ;;
        esac
      done
      if ((${#files[@]})); then mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u); fi
    fi
  fi
else
  echo "usage: scripts/tidy.sh BUILD [--all]" >&2
  exit 2
fi

if ((${#files[@]} == 0)); then
  echo "tidy: no changed sources to check"
  exit 0
fi
if [ "$mode" = --all ]; then
  echo "tidy: checking all our sources with $tidy, in ${#files[@]} files as $build compiles them"
else
  echo "tidy: checking with $tidy: ${files[*]}"
fi
# One clang-tidy per source; each prints its findings in one piece once it is done, without
# the count of the warnings it hid in Qt's and the system's headers. xargs fails if any run did.
export tidy commands
# shellcheck disable=SC2016  # the inner bash expands its own variables
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} bash -c '
  extra=()
  [[ $1 != */Unity/unity_*_cxx.cxx ]] || extra=(--checks=-bugprone-suspicious-include)
  out="$("$tidy" -p "$commands" --quiet "${extra[@]}" "$1" 2>&1)" && rc=0 || rc=$?
  out="$(printf "%s\n" "$out" | grep -v "^[0-9]* warnings\{0,1\} generated\.$" || true)"
  [ -z "$out" ] || printf "%s\n" "$out"
  exit "$rc"' tidy {} || {
  echo "tidy: clang-tidy found problems (see above)" >&2
  exit 1
}
echo "tidy: no findings"
