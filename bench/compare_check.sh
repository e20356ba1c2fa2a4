#!/usr/bin/env bash
# Median time of `tavrin --check` divided by that of the equivalent find, on generated folders.
# The two commands take turns, so that a busy moment of the machine falls on both alike.
#   compare_check.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-31}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

elapsed_us() {  # wall time of one run of a command, in microseconds
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median_ms() {  # median of the microsecond figures on standard input, in milliseconds
  sort -n | awk '{t[NR]=$1} END{printf "%.2f", t[int((NR+1)/2)]/1000}'
}

printf '%-9s %12s %12s %12s %7s\n' entries screenshots "check (ms)" "find (ms)" ratio
for percent in 10 40; do
  for entries in 1000 10000 100000; do
    home=$work/home-$entries-$percent
    "$build/bench/make_home" "$home" "$entries" "$percent"
    checks=() finds=()
    for _ in $(seq "$runs"); do
      checks+=("$(HOME=$home elapsed_us "$build/tavrin" --check)")
      finds+=("$(elapsed_us find "$home/Shots" -maxdepth 1 -type f -newermt '-5 minutes')")
    done
    check=$(printf '%s\n' "${checks[@]}" | median_ms)
    find=$(printf '%s\n' "${finds[@]}" | median_ms)
    printf '%-9s %11s%% %12s %12s %7.2f\n' "$entries" "$percent" "$check" "$find" \
      "$(echo "$check $find" | awk '{print $1/$2}')"
  done
done
