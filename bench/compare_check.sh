#!/usr/bin/env bash
# Median time of `tavrin --check` divided by that of the equivalent find, on generated folders.
#   compare_check.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median_ms() {  # median wall time of a command over $runs runs, in milliseconds
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR]=$1} END{printf "%.2f", t[int((NR+1)/2)]/1000}'
}

printf '%-9s %12s %12s %7s\n' entries "check (ms)" "find (ms)" ratio
for entries in 1000 10000 100000; do
  home=$work/home-$entries
  "$build/bench/make_home" "$home" "$entries"
  check=$(HOME=$home median_ms "$build/tavrin" --check)
  find=$(median_ms find "$home/Shots" -maxdepth 1 -type f -newermt '-5 minutes')
  printf '%-9s %12s %12s %7.2f\n' "$entries" "$check" "$find" "$(echo "$check $find" | awk '{print $1/$2}')"
done
