# Sourced by the benchmarks. CORES=n runs the calling script again pinned (taskset) to the n
# processors that were least busy over the last two seconds, so everything it starts (the
# program, the dump tool, the database servers, the compressors) shares those n and no other.
# Call as: vardelo_pin_cores "$@"

# Busy and total jiffies of every processor this process may use: "cpu busy total" lines.
_vardelo_cpu_times() {
    local allowed
    allowed=$(taskset -pc $$ | sed 's/.*: //')
    awk -v allowed="$allowed" '
        BEGIN {
            n = split(allowed, ranges, ",")
            for (i = 1; i <= n; i++) {
                m = split(ranges[i], ends, "-")
                for (c = ends[1]; c <= (m > 1 ? ends[2] : ends[1]); c++) ok[c] = 1
            }
        }
        /^cpu[0-9]+ / {
            c = substr($1, 4)
            if (!(c in ok)) next
            total = 0
            for (i = 2; i <= NF; i++) total += $i
            print c, total - $5 - $6, total
        }' /proc/stat
}

vardelo_pin_cores() {
    [[ -n ${CORES:-} && -z ${VARDELO_PINNED_CORES:-} ]] || return 0
    local before after list
    before=$(_vardelo_cpu_times)
    sleep 2
    after=$(_vardelo_cpu_times)
    list=$(join <(sort <<<"$before") <(sort <<<"$after") |
        awk '{ d = $5 - $3; print $1, (d > 0 ? ($4 - $2) / d : 0) }' |
        sort -k2,2g -k1,1n | head -n "$CORES" | cut -d' ' -f1 | sort -n | paste -sd, -)
    [[ $(tr ',' '\n' <<<"$list" | wc -l) -eq $CORES ]] || {
        echo "CORES=$CORES: only $(taskset -pc $$ | sed 's/.*: //') may be used" >&2
        exit 1
    }
    echo "== pinned to processors $list (the $CORES least busy over 2 s; load: $(cut -d' ' -f1-3 /proc/loadavg))"
    VARDELO_PINNED_CORES=$list exec taskset -c "$list" bash "$0" "$@"
}
