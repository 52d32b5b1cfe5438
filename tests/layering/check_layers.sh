#!/usr/bin/env bash
# Every include between the source folders must point down the layers:
#   platform < model < settings, store < backup, offsite, notify < core < ui < app
# Usage: check_layers.sh <src-folder>      checks that tree
#        check_layers.sh --self-test <src> shows that a wrong include is caught
set -euo pipefail

declare -A allowed=(
    [platform]="platform"
    [model]="model platform"
    [settings]="settings model platform"
    [store]="store model platform"
    [backup]="backup model platform"
    [offsite]="offsite settings model platform"
    [notify]="notify settings model platform"
    [core]="core backup offsite notify settings store model platform"
    [ui]="ui core backup offsite notify settings store model platform"
    [app]="app ui core backup offsite notify settings store model platform"
)

# Boundaries inside the layers: the windows reach the engine only through the core's services (no
# store, no notice, no dump or off-site copy of their own), and inside the core only AppCore
# composes the services (no service includes it).
declare -A forbidden=(
    [ui]="store/ notify/ backup/ offsite/"
    [core]="core/app_core.h"
)
# Files allowed what their layer forbids.
declare -A exempt=(
    [core/app_core.h]=1
    [core/app_core.cpp]=1
)

check_boundaries() {
    local src=$1 status=0 layer file include rule
    for layer in "${!forbidden[@]}"; do
        [ -d "$src/$layer" ] || continue
        while IFS= read -r -d '' file; do
            [ -n "${exempt[${file#"$src"/}]:-}" ] && continue
            while IFS= read -r include; do
                for rule in ${forbidden[$layer]}; do
                    if [[ "$include" == "$rule"* ]]; then
                        echo "layering: ${file#"$src"/} includes \"$include\", past the $layer boundary" >&2
                        status=1
                    fi
                done
            done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
        done < <(find "$src/$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
    done
    return $status
}

check() {
    local src=$1 status=0 layer file target
    for layer in "${!allowed[@]}"; do
        [ -d "$src/$layer" ] || continue
        while IFS= read -r -d '' file; do
            # Project includes name their folder first: #include "store/job_store.h".
            while IFS= read -r target; do
                [ -z "$target" ] && continue
                [ "$target" = vardelo ] && continue # generated version header
                if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
                    echo "layering: ${file#"$src"/} includes \"$target/...\", a layer above $layer" >&2
                    status=1
                fi
            done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\)\/.*/\1/p' "$file")
        done < <(find "$src/$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
    done
    check_boundaries "$src" || status=1
    return $status
}

if [ "${1:-}" = --self-test ]; then
    copy=$(mktemp -d)
    trap 'rm -rf "$copy"' EXIT
    cp -r "$2/." "$copy"
    echo '#include "ui/tfprincipal.h"' >> "$copy/store/agenda.cpp"
    if check "$copy" 2>/dev/null; then
        echo "layering: a store file including the window was not caught" >&2
        exit 1
    fi
    { check "$copy" 2>&1 || true; } | grep -q 'store/agenda.cpp includes "ui/...", a layer above store'
    # A window that opens the store itself, a service that includes the composer.
    cp -r "$2/." "$copy"
    echo '#include "store/job_store.h"' >> "$copy/ui/tfcadastro.cpp"
    echo '#include "core/app_core.h"' >> "$copy/core/scheduler.cpp"
    messages=$({ check "$copy" 2>&1 || true; })
    grep -q 'ui/tfcadastro.cpp includes "store/job_store.h", past the ui boundary' <<<"$messages"
    grep -q 'core/scheduler.cpp includes "core/app_core.h", past the core boundary' <<<"$messages"
    echo "layering: a wrong include is caught"
    exit 0
fi

check "$1"
echo "layering: every include points down"
