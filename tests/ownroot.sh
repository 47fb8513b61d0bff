#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test that mounts or needs a denied access as root, as in CI. A
# normal user gets root of a user and mount namespace of its own instead
# (the user mapped to root, and, where /etc/subuid gives the user ids of
# its own, those as the other users, nobody among them), so that the test
# runs for that user too. What cannot be had is said here and the cases
# that need it skip with the reason.
set -eu
[ "$(id -u)" = 0 ] && exec "$@"

# The first range of subordinate ids of this user in file, as "start count".
range() {
    awk -F: -v name="$(id -un)" -v id="$(id -u)" \
        '($1 == name || $1 == id) && $3 >= 65535 { print $2, $3; exit }' "$1" 2>/dev/null
}

why=
if command -v newuidmap >/dev/null && command -v newgidmap >/dev/null; then
    uids=$(range /etc/subuid)
    gids=$(range /etc/subgid)
    if [ -n "$uids" ] && [ -n "$gids" ]; then
        # Ids 1 to 65535 inside, nobody (65534) among them.
        ids="--map-user=0 --map-group=0 --map-users=${uids% *},1,65535 --map-groups=${gids% *},1,65535"
        # shellcheck disable=SC2086 # the options, split on purpose
        unshare $ids --mount true 2>/dev/null && exec unshare $ids --mount --propagation private "$@"
        why="unshare with the ids of /etc/subuid failed"
    else
        why="no range of 65535 ids for $(id -un) in /etc/subuid and /etc/subgid"
    fi
else
    why="newuidmap is missing (package uidmap)"
fi
if unshare --map-root-user --mount true 2>/dev/null; then
    echo "ownroot: $(basename "$1"): root of a namespace of its own without other users ($why):" \
        "the cases acting as another user skip" >&2
    exec unshare --map-root-user --mount --propagation private "$@"
fi
echo "ownroot: $(basename "$1"): no user namespace can be had here: the cases that mount or" \
    "need another user skip" >&2
exec "$@"
