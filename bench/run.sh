#!/bin/sh
# Every benchmark, one after another.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for b in enzarn dezarn dezarnx mime yenc_xx; do
    [ -x "$here/$b.sh" ] && "$here/$b.sh"
    echo
done
