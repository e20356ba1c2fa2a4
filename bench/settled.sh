# Shared by the memory benchmarks (after tests/e2e/lib.sh): Tavrin started as the user would
# have it after the first day, with no first-launch alert.
#   start_settled [MODE]   starts it on ~/Shots; sets $app (the application's pid) and $icon
#   rss                    its resident memory in kB
start_settled() {
  mkdir -p "$support" "$home/Shots"
  echo 1 >"$support/welcomed.txt"
  echo 1 >"$support/login-registered.txt"
  [ -z "${1:-}" ] || printf '%s' "$1" >"$support/mode.txt"
  printf '~/Shots' >"$support/folder.txt"
  # Its LocalSend identity, made at the first look of that day.
  (umask 077 && openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=LocalSend User" -days 3650 \
    -keyout "$support/localsend-key.pem" -out "$support/localsend-certificate.pem" 2>/dev/null)
  run_tavrin &
  local launcher=$!
  pids+=($launcher)
  wait_for 15 tray_icon || fail "no status icon"
  sleep 2
  app=$(pgrep -P "$launcher" -x tavrin-desktop || echo "$launcher")
  icon=$(tray_icon)
}
rss() { awk '/VmRSS/{print $2}' "/proc/$app/status"; }
