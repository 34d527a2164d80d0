#!/bin/sh
# Every benchmark: first each program against its peers and its I/O floor as ratios, then
# each program's own tables, one after another.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for b in ratios enzarn dezarn dezarnx mime yenc_xx binhex mailbox parts; do
    [ -x "$here/$b.sh" ] && "$here/$b.sh"
    echo
done
