#!/usr/bin/env bash
# The command-line tools start without the GUI libraries: no program named here lists a
# library matching its pattern among its needed shared libraries (readelf's NEEDED entries).
#   tool_libs_test.sh PATTERN PROGRAM... [-- PATTERN PROGRAM...]...
set -euo pipefail
status=0
pattern=""
for arg in "$@"; do
  if [ "$arg" = "--" ]; then
    pattern=""
  elif [ -z "$pattern" ]; then
    pattern="$arg"
  else
    needed=$(readelf -d "$arg" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    if bad=$(grep -E "$pattern" <<<"$needed"); then
      echo "FAIL: $(basename "$arg") needs $(tr '\n' ' ' <<<"$bad")"
      status=1
    fi
  fi
done
exit $status
