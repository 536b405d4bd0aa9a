# Shared by the end-to-end checks: waiting for a window by its title to come
# and to go, and for the program to end. Sourced, not run.
wait_window() {  # title pattern, seconds
  local i id
  for ((i = 0; i < $2 * 10; i++)); do
    if id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window '$1' after $2 s" >&2
  return 1
}
wait_gone() {  # title pattern, seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    xdotool search --onlyvisible --name "$1" > /dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "window '$1' still there after $2 s" >&2
  return 1
}
wait_exit() {  # pid, what it is: it ends within 10 s, and with status 0
  local i
  for ((i = 0; i < 100; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    echo "$2 did not exit" >&2
    return 1
  fi
  wait "$1" || { echo "$2 exited with $?" >&2; return 1; }
}
