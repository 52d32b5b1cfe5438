#!/bin/bash
# The alert rules the README gives (its first yaml block), checked and tested with promtool.
# Usage: alert_rules_test.sh <README.md>
set -euo pipefail
readme=$1
here=$(cd "$(dirname "$0")" && pwd)
promtool=$(command -v promtool || true)
if [ -z "$promtool" ]; then
    echo "promtool is not installed (package prometheus, scripts/deps.sh)" >&2
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
awk '/^### Metrics for Prometheus/ { inside = 1 } inside && /^```yaml$/ { copy = 1; next }
     copy && /^```$/ { exit } copy { print }' "$readme" > "$scratch/rules.yml"
[ -s "$scratch/rules.yml" ] || { echo "no yaml block under \"### Metrics for Prometheus\"" >&2; exit 1; }
sed "s|@RULES@|$scratch/rules.yml|" "$here/alert_rules_test.yml" > "$scratch/test.yml"
"$promtool" check rules "$scratch/rules.yml"
"$promtool" test rules "$scratch/test.yml"
