#!/usr/bin/env bash
# Starts the test servers by hand (as root, like ./test does).
#
#   tests/servers/start-servers.sh [state-folder] [-- command [args...]]
#
# With a command: runs it with the VARDELO_* variables set, then stops the
# servers, e.g. `tests/servers/start-servers.sh -- ctest --test-dir build/x -R real_servers`.
# Without one: prints the variables and keeps the servers up until Ctrl-C.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
state=$here/../../build/servers-manual
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
    state=$1
    shift
fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift

# shellcheck source=tests/servers/servers.sh
source "$here/servers.sh"
trap vardelo_stop_test_servers EXIT
trap 'exit 130' INT TERM
vardelo_start_test_servers "$state"

if [ $# -gt 0 ]; then
    status=0
    "$@" || status=$?
    exit $status
fi

env | grep '^VARDELO_' | sort | while IFS='=' read -r name value; do
    printf 'export %s=%q\n' "$name" "$value"
done
echo "Servers running; Ctrl-C stops them." >&2
# Returns on Ctrl-C, or when a server ends by itself (the other is then stopped).
wait -n "$_vardelo_mariadb_pid" "$_vardelo_firebird_pid" "$_vardelo_ftp_pid" \
    "$_vardelo_ftp_listing_pid" "$_vardelo_vsftpd_pid" "$_vardelo_sshd_pid" || true
echo "A server ended by itself." >&2
exit 1
