#!/bin/bash
# End-to-end backup benchmark: the whole program (an unattended EXECBKP run) against the dump
# tool alone and the usual pipes, on a private MariaDB and Firebird filled with a shop database.
#
#   bench/run_e2e.sh
#
# Starts MariaDB and Firebird on 127.0.0.1 (free ports, private folders, as the tests do), fills
# a shop database (customers, products, orders, order items) whose dump is about SIZE_MB
# (default 500) MB in both, then, in ROUNDS (default 3) rounds that take their turns in one
# run, measures with /usr/bin/time:
#   MariaDB: mysqldump to a file; the program at the normal and the rapida level (COMPRESSAO in
#   its settings file); mysqldump | pigz -6 -p <cores>; mysqldump | gzip -6; mysqldump to a file
#   then zip -6; and the program on an empty database, whose time over mysqldump's on that
#   database is the run's fixed part (its two 3000 ms pauses and the start), subtracted from
#   the program's figures.
#   Firebird (skipped with FIREBIRD=0): gbak alone, the program at both levels and on an empty
#   database.
# Prints the medians, their ratios to the dump tool alone, the CPU split (the database server,
# the dump tool, the program's own share), the peak memory of each, the load average and the
# goals. CORES=n pins the whole benchmark, servers included, to the n processors least busy when
# it starts (taskset; bench/pin_cores.sh), so every figure is of n processors on any host. Files go to BENCH_DIR (default: a new folder under /var/tmp, removed at
# the end). The program is built (release) in BUILD_DIR (default: build/release). KEEP_DUMP=file
# keeps one dump of the shop there.
# On a machine shared with other work, PRIORITY=-10 (root only) runs the whole benchmark, servers
# included, as a session of its own with that scheduling priority (Linux shares the processors
# between sessions first, so plain nice does nothing against other sessions); the figures are
# still disturbed, less so.
# Needs what ./test installs (scripts/deps.sh): MariaDB, Firebird 3, pigz, zip, time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=pin_cores.sh
source "$here/pin_cores.sh"
vardelo_pin_cores "$@"

if [[ -n ${PRIORITY:-} && -z ${VARDELO_BENCH_SESSION:-} ]]; then
    exec setsid --wait env VARDELO_BENCH_SESSION=1 bash "$0" "$@"
fi
if [[ -n ${PRIORITY:-} ]]; then
    echo "$PRIORITY" >/proc/self/autogroup
fi

root=$(dirname "$here")
size_mb=${SIZE_MB:-500}
rounds=${ROUNDS:-3}
with_firebird=${FIREBIRD:-1}
build=${BUILD_DIR:-$root/build/release}
cores=$(nproc)

for tool in cmake ninja mysqldump mariadb gbak isql-fb pigz gzip zip /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (see scripts/deps.sh)" >&2; exit 1; }
done

if [[ -n "${BENCH_DIR:-}" ]]; then
    work=$BENCH_DIR
    mkdir -p "$work"
    keep=1
else
    work=$(mktemp -d /var/tmp/vardelo-e2e-XXXXXX)
    keep=0
fi
work=$(cd "$work" && pwd)

# shellcheck source=../tests/servers/servers.sh
source "$root/tests/servers/servers.sh"
cleanup() {
    vardelo_stop_test_servers
    [[ $keep == 1 ]] || rm -rf "$work"
}
trap cleanup EXIT

echo "== building the program (release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vardelo-backup >/dev/null
program_dir=$work/programa
mkdir -p "$program_dir" "$work/saida"
cp "$build/vardelo-backup" "$program_dir/vardelo-backup-bench"

echo "== starting MariaDB and Firebird on 127.0.0.1"
_vardelo_start_mariadb "$work/servers/mariadb"
if [[ $with_firebird == 1 ]]; then
    _vardelo_start_firebird "$work/servers/firebird"
fi

# mysqldump's password in an option file, as the program gives it (quoted, escaped).
my_cnf=$work/mysql.cnf
escaped=${VARDELO_MARIADB_PASSWORD//\\/\\\\}
escaped=${escaped//\"/\\\"}
(umask 077 && printf '[client]\npassword="%s"\n' "$escaped" >"$my_cnf")
fb_password=$work/firebird.senha
if [[ $with_firebird == 1 ]]; then
    (umask 077 && printf '%s' "$VARDELO_FIREBIRD_PASSWORD" >"$fb_password")
fi

mariadb_sql() {
    mariadb --defaults-extra-file="$my_cnf" --no-auto-rehash -h 127.0.0.1 -P "$VARDELO_MARIADB_PORT" \
        -u "$VARDELO_MARIADB_USER" "$@"
}

# The shop's size in orders: an order with its three items and its share of the customers takes
# about 160 bytes of dump.
orders=$((size_mb * 1000000 / 160))
customers=$((orders / 8 + 1))
products=20000

fill_mariadb() {
    local database=$1 orders=$2
    mariadb_sql <<SQL
CREATE DATABASE $database CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
USE $database;
CREATE TABLE clientes (
    id INT PRIMARY KEY, nome VARCHAR(80) NOT NULL, email VARCHAR(120) NOT NULL,
    telefone VARCHAR(20), cidade VARCHAR(60), uf CHAR(2), criado_em DATETIME NOT NULL);
CREATE TABLE produtos (
    id INT PRIMARY KEY, sku VARCHAR(20) NOT NULL, descricao VARCHAR(200) NOT NULL,
    preco DECIMAL(10,2) NOT NULL, estoque INT NOT NULL);
CREATE TABLE pedidos (
    id INT PRIMARY KEY, cliente_id INT NOT NULL, data DATETIME NOT NULL,
    situacao VARCHAR(20) NOT NULL, total DECIMAL(12,2) NOT NULL, KEY (cliente_id));
CREATE TABLE itens_pedido (
    pedido_id INT NOT NULL, item INT NOT NULL, produto_id INT NOT NULL, quantidade INT NOT NULL,
    preco_unitario DECIMAL(10,2) NOT NULL, PRIMARY KEY (pedido_id, item));
SQL
    [[ $orders -gt 0 ]] || return 0
    local customers=$((orders / 8 + 1)) step=500000 from to
    mariadb_sql "$database" <<SQL
INSERT INTO produtos SELECT seq,
    CONCAT('SKU-', LPAD(seq, 6, '0')),
    CONCAT(ELT(1 + seq % 8, 'Camiseta', 'Caneca', 'Caderno', 'Mochila', 'Tênis', 'Boné',
                'Garrafa', 'Fone'), ' ',
           ELT(1 + CRC32(seq) % 6, 'azul', 'preto', 'branco', 'verde', 'estampado', 'básico'),
           ' tamanho ', ELT(1 + seq % 4, 'P', 'M', 'G', 'GG')),
    (CRC32(CONCAT('p', seq)) % 50000) / 100 + 5, CRC32(CONCAT('e', seq)) % 1000
FROM seq_1_to_$products;
SQL
    for ((from = 1; from <= customers; from += step)); do
        to=$((from + step - 1 < customers ? from + step - 1 : customers))
        mariadb_sql "$database" <<SQL
INSERT INTO clientes SELECT seq,
    CONCAT(ELT(1 + seq % 12, 'Ana', 'Bruno', 'Carla', 'Daniel', 'Eduarda', 'Fábio', 'Gisele',
                'Hugo', 'Inês', 'João', 'Karina', 'Luís'), ' ',
           ELT(1 + CRC32(seq) % 10, 'Souza', 'Silva', 'Oliveira', 'Santos', 'Pereira', 'Costa',
               'Rodrigues', 'Almeida', 'Nascimento', 'Conceição')),
    CONCAT('cliente', seq, '@', ELT(1 + CRC32(CONCAT('m', seq)) % 4, 'gmail.com',
           'hotmail.com', 'uol.com.br', 'exemplo.com.br')),
    CONCAT('(', 11 + CRC32(CONCAT('d', seq)) % 80, ') 9', LPAD(CRC32(CONCAT('t', seq)) % 100000000, 8, '0')),
    ELT(1 + CRC32(CONCAT('c', seq)) % 6, 'São Paulo', 'Rio de Janeiro', 'Belo Horizonte',
        'Curitiba', 'Porto Alegre', 'Recife'),
    ELT(1 + CRC32(CONCAT('c', seq)) % 6, 'SP', 'RJ', 'MG', 'PR', 'RS', 'PE'),
    '2015-01-01' + INTERVAL (CRC32(CONCAT('h', seq)) % 300000000) SECOND
FROM seq_${from}_to_${to};
SQL
    done
    for ((from = 1; from <= orders; from += step)); do
        to=$((from + step - 1 < orders ? from + step - 1 : orders))
        mariadb_sql "$database" <<SQL
INSERT INTO pedidos SELECT seq, 1 + CRC32(CONCAT('o', seq)) % $customers,
    '2018-01-01' + INTERVAL (seq * 60 + CRC32(seq) % 3600) SECOND,
    ELT(1 + CRC32(CONCAT('s', seq)) % 5, 'entregue', 'enviado', 'pago', 'cancelado', 'aguardando'),
    (CRC32(CONCAT('v', seq)) % 200000) / 100 + 10
FROM seq_${from}_to_${to};
INSERT INTO itens_pedido SELECT 1 + (seq - 1) DIV 3, 1 + (seq - 1) % 3,
    1 + CRC32(CONCAT('i', seq)) % $products, 1 + CRC32(CONCAT('q', seq)) % 4,
    (CRC32(CONCAT('u', seq)) % 50000) / 100 + 5
FROM seq_$((3 * from - 2))_to_$((3 * to));
SQL
    done
}

fb_sql() {
    _vardelo_isql "$work/servers/firebird/root" "$work/servers/firebird/lock" \
        "$work/servers/firebird/tmp"
}
fb_database() { echo "$work/servers/firebird/data/$1.fdb"; }

fill_firebird() {
    local database=$1 orders=$2
    local customers=$((orders / 8 + 1)) quoted address step=250000 from to
    quoted=$(_vardelo_sql_quote "$VARDELO_FIREBIRD_PASSWORD")
    address="'127.0.0.1/$VARDELO_FIREBIRD_PORT:$(fb_database "$database")' USER 'SYSDBA' PASSWORD $quoted"
    # One session: isql's CONNECT does not take a password with a quote in it.
    {
        cat <<SQL
CREATE DATABASE $address PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;
CREATE TABLE clientes (
    id INTEGER NOT NULL PRIMARY KEY, nome VARCHAR(80) NOT NULL, email VARCHAR(120) NOT NULL,
    telefone VARCHAR(20), cidade VARCHAR(60), uf CHAR(2), criado_em TIMESTAMP NOT NULL);
CREATE TABLE produtos (
    id INTEGER NOT NULL PRIMARY KEY, sku VARCHAR(20) NOT NULL, descricao VARCHAR(200) NOT NULL,
    preco DECIMAL(10,2) NOT NULL, estoque INTEGER NOT NULL);
CREATE TABLE pedidos (
    id INTEGER NOT NULL PRIMARY KEY, cliente_id INTEGER NOT NULL, data TIMESTAMP NOT NULL,
    situacao VARCHAR(20) NOT NULL, total DECIMAL(12,2) NOT NULL);
CREATE TABLE itens_pedido (
    pedido_id INTEGER NOT NULL, item INTEGER NOT NULL, produto_id INTEGER NOT NULL,
    quantidade INTEGER NOT NULL, preco_unitario DECIMAL(10,2) NOT NULL,
    PRIMARY KEY (pedido_id, item));
COMMIT;
SQL
        [[ $orders -gt 0 ]] || exit 0 # the braces are a subshell
        cat <<SQL
SET TERM ^;
EXECUTE BLOCK AS
DECLARE i INTEGER = 1;
DECLARE h BIGINT;
BEGIN
  WHILE (i <= $products) DO BEGIN
    h = BIN_AND(HASH('p' || i), 2147483647);
    INSERT INTO produtos VALUES (:i, 'SKU-' || LPAD(:i, 6, '0'),
      DECODE(MOD(:i, 4), 0, 'Camiseta', 1, 'Caneca', 2, 'Caderno', 'Mochila') || ' ' ||
      DECODE(MOD(:h, 3), 0, 'azul', 1, 'preto', 'estampado') || ' tamanho ' ||
      DECODE(MOD(:i, 3), 0, 'P', 1, 'M', 'G'), MOD(:h, 50000) / 100.0 + 5, MOD(:h, 1000));
    i = i + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
        for ((from = 1; from <= orders; from += step)); do
            to=$((from + step - 1 < orders ? from + step - 1 : orders))
            cat <<SQL
SET TERM ^;
EXECUTE BLOCK AS
DECLARE i INTEGER = $from;
DECLARE h BIGINT;
BEGIN
  WHILE (i <= $to) DO BEGIN
    IF (MOD(i, 8) = 1) THEN BEGIN
      h = BIN_AND(HASH('c' || i), 2147483647);
      INSERT INTO clientes VALUES (:i / 8 + 1,
        DECODE(MOD(:i / 8, 6), 0, 'Ana', 1, 'Bruno', 2, 'Carla', 3, 'Daniel', 4, 'Fábio', 'Inês')
        || ' ' || DECODE(MOD(:h, 5), 0, 'Souza', 1, 'Silva', 2, 'Oliveira', 3, 'Santos', 'Conceição'),
        'cliente' || (:i / 8 + 1) || '@' || DECODE(MOD(:h, 3), 0, 'gmail.com', 1, 'uol.com.br', 'exemplo.com.br'),
        '(' || (11 + MOD(:h, 80)) || ') 9' || LPAD(MOD(:h * 7919, 100000000), 8, '0'),
        DECODE(MOD(:h, 4), 0, 'São Paulo', 1, 'Curitiba', 2, 'Recife', 'Porto Alegre'),
        DECODE(MOD(:h, 4), 0, 'SP', 1, 'PR', 2, 'PE', 'RS'),
        DATEADD(MOD(:h, 300000000) SECOND TO TIMESTAMP '2015-01-01 00:00:00'));
    END
    h = BIN_AND(HASH('o' || i), 2147483647);
    INSERT INTO pedidos VALUES (:i, 1 + MOD(:h, $customers),
      DATEADD(:i * 60 + MOD(:h, 3600) SECOND TO TIMESTAMP '2018-01-01 00:00:00'),
      DECODE(MOD(:h, 5), 0, 'entregue', 1, 'enviado', 2, 'pago', 3, 'cancelado', 'aguardando'),
      MOD(:h, 200000) / 100.0 + 10);
    INSERT INTO itens_pedido VALUES (:i, 1, 1 + MOD(:h, $products), 1 + MOD(:h, 4),
      MOD(:h, 50000) / 100.0 + 5);
    INSERT INTO itens_pedido VALUES (:i, 2, 1 + MOD(:h / 7, $products), 1 + MOD(:h / 5, 4),
      MOD(:h / 3, 50000) / 100.0 + 5);
    INSERT INTO itens_pedido VALUES (:i, 3, 1 + MOD(:h / 11, $products), 1 + MOD(:h / 13, 4),
      MOD(:h / 17, 50000) / 100.0 + 5);
    i = i + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
        done
    } | fb_sql
}

echo "== filling the shop databases ($orders orders, about $size_mb MB of dump; load: $(cut -d' ' -f1-3 /proc/loadavg))"
fill_started=$SECONDS
# A server sized for its database, as a shop's would be.
mariadb_sql -e "SET GLOBAL innodb_buffer_pool_size = 1073741824"
fill_mariadb loja "$orders"
fill_mariadb vazia 0
if [[ $with_firebird == 1 ]]; then
    fill_firebird loja "$orders"
    fill_firebird vazia 0
fi
echo "   filled in $((SECONDS - fill_started)) s"

# CPU seconds a server process has used so far.
server_cpu() {
    [[ -n $1 && -r /proc/$1/stat ]] || { echo 0; return; }
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / hz }' "/proc/$1/stat"
}
servers_cpu() {
    awk -v a="$(server_cpu "${_vardelo_mariadb_pid:-}")" -v b="$(server_cpu "${_vardelo_firebird_pid:-}")" \
        'BEGIN { print a + b }'
}

# One measured command; appends "label wall_s peak_kib output_bytes cpu_s command_cpu_s
# server_cpu_s" to the results (cpu: the command and the children it waited for, plus the
# database servers'). The output
# file (a glob for the program's dated archive) is measured and removed.
results=$work/results.txt
: >"$results"
measure() {
    local label=$1 output=$2
    shift 2
    rm -f $output
    local servers_before
    servers_before=$(servers_cpu)
    /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
        echo "failed: $label" >&2
        tail -n 20 "$work/stderr.txt" >&2
        exit 1
    }
    local wall peak user system files size=0
    read -r wall peak user system <"$work/time.txt"
    files=$(ls $output 2>/dev/null || true)
    if [[ -z $files ]]; then
        echo "$label left no $output" >&2
        tail -n 20 "$work/stderr.txt" >&2
        [[ -d $program_dir/LogBackUp ]] && tail -n 20 "$(ls -t "$program_dir"/LogBackUp/* | head -n 1)" >&2
        exit 1
    fi
    size=$(stat -c %s $files)
    echo "$label $wall $peak $size $(awk -v u="$user" -v s="$system" -v b="$servers_before" \
        -v a="$(servers_cpu)" 'BEGIN { print u + s + a - b, u + s, a - b }')" >>"$results"
    rm -f $output
}

mysqldump_args() {
    echo --defaults-extra-file="$my_cnf" --opt -h 127.0.0.1 -u"$VARDELO_MARIADB_USER" \
        --port="$VARDELO_MARIADB_PORT" "$1"
}
gbak_args() {
    echo -b -t -l -user SYSDBA -fetch_password "$fb_password" \
        "127.0.0.1/$VARDELO_FIREBIRD_PORT:$(fb_database "$1")"
}

# The program, unattended, with the level in its settings file; it ends by itself about 3 s
# after the run, having published its archive in $work/saida.
program_run() {
    local label=$1 level=$2 protocol=$3 database=$4 port user password
    cat >"$program_dir/vardelo-backup-bench.ini" <<INI
[CONFIG]
COMPRESSAO=$level
[FTP]
ENVIAFTP=0
INI
    if [[ $protocol == mysql ]]; then
        port=$VARDELO_MARIADB_PORT user=$VARDELO_MARIADB_USER password=$VARDELO_MARIADB_PASSWORD
    else
        port=$VARDELO_FIREBIRD_PORT user=SYSDBA password=$VARDELO_FIREBIRD_PASSWORD
        database=$(fb_database "$database")
    fi
    rm -f "$work"/saida/*
    measure "$label" "$work/saida/bkp_*.zip" env -C "$program_dir" QT_QPA_PLATFORM=offscreen \
        ./vardelo-backup-bench EXECBKP \
        "BDPARANS#PROT=$protocol#BASE=$database#HOST=127.0.0.1#USER=$user#PASS=$password#PORT=$port#ARQU=$work/saida/bkp#"
}

for ((round = 1; round <= rounds; round++)); do
    echo "== round $round of $rounds (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    # shellcheck disable=SC2046
    measure dump "$work/dump.sql" sh -c 'exec mysqldump "$@" > "$0"' "$work/dump.sql" $(mysqldump_args loja)
    program_run program_normal normal mysql loja
    program_run program_rapida rapida mysql loja
    # shellcheck disable=SC2046
    measure pigz "$work/dump.gz" bash -c 'set -o pipefail; mysqldump "${@:2}" | pigz -6 -p '"$cores"' > "$1"' _ "$work/dump.gz" $(mysqldump_args loja)
    # shellcheck disable=SC2046
    measure gzip "$work/dump.gz" bash -c 'set -o pipefail; mysqldump "${@:2}" | gzip -6 > "$1"' _ "$work/dump.gz" $(mysqldump_args loja)
    # shellcheck disable=SC2046
    measure zip "$work/dump.zip" bash -c 'mysqldump "${@:2}" > "${1%.zip}.sql" && zip -q -6 "$1" "${1%.zip}.sql"; s=$?; rm -f "${1%.zip}.sql"; exit $s' _ "$work/dump.zip" $(mysqldump_args loja)
    # shellcheck disable=SC2046
    measure empty_dump "$work/vazia.sql" sh -c 'exec mysqldump "$@" > "$0"' "$work/vazia.sql" $(mysqldump_args vazia)
    program_run empty_program normal mysql vazia
    if [[ $with_firebird == 1 ]]; then
        # shellcheck disable=SC2046
        measure fb_gbak "$work/loja.fbk" gbak $(gbak_args loja) "$work/loja.fbk" -v -y "$work/gbak.log"
        rm -f "$work/gbak.log"
        program_run fb_program_normal normal firebird loja
        program_run fb_program_rapida rapida firebird loja
        # shellcheck disable=SC2046
        measure fb_empty_gbak "$work/vazia.fbk" gbak $(gbak_args vazia) "$work/vazia.fbk" -v -y "$work/gbak.log"
        rm -f "$work/gbak.log"
        program_run fb_empty_program normal firebird vazia
    fi
done

# KEEP_DUMP=file: one more dump of the shop kept there, to compare compressors on it
# (bench/packing.sh levels with DUMP=file).
if [[ -n ${KEEP_DUMP:-} ]]; then
    # shellcheck disable=SC2046
    mysqldump $(mysqldump_args loja) >"$KEEP_DUMP"
fi

# Medians of the wall and cpu times, highest peaks, sizes of the outputs, every wall time.
summary=$work/summary.txt
awk '
    function median(list,    n, v, i, j, t) {
        n = split(substr(list, 2), v, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { wall[$1] = wall[$1] " " $2; cpu[$1] = cpu[$1] " " $5; own[$1] = own[$1] " " $6
      server[$1] = server[$1] " " $7
      peak[$1] = ($3 > peak[$1] ? $3 : peak[$1]); size[$1] = $4 }
    END { for (k in wall) print k, median(wall[k]), peak[k], size[k], median(cpu[k]),
                                median(own[k]), median(server[k]), substr(wall[k], 2) }' \
    "$results" >"$summary"

value() { awk -v k="$1" -v f="$2" '$1 == k { print $f }' "$summary"; }

table() {
    local title=$1 reference=$2 fixed=$3
    shift 3
    local ref
    ref=$(value "$reference" 2)
    echo
    echo "| $title | wall, median of $rounds | vs the dump alone | cpu, server included | peak memory | output |"
    echo "|---|---|---|---|---|---|"
    local entry key label wall net
    for entry in "$@"; do
        key=${entry%%=*}
        label=${entry#*=}
        wall=$(value "$key" 2)
        net=$wall
        [[ $key == *program_* && $key != *empty* ]] && net=$(awk -v w="$wall" -v f="$fixed" 'BEGIN { print w - f }')
        awk -v label="$label" -v w="$wall" -v net="$net" -v ref="$ref" -v kib="$(value "$key" 3)" \
            -v out="$(value "$key" 4)" -v cpu="$(value "$key" 5)" 'BEGIN {
            shown = (net != w) ? sprintf("%.2f s (%.2f s measured)", net, w) : sprintf("%.2f s", w)
            printf "| %s | %s | %.2f | %.2f s | %.1f MiB | %s |\n", label, shown, net / ref, cpu, kib / 1024,
                   (out > 0 ? sprintf("%.1f MB", out / 1e6) : "–") }'
    done
}

mariadb_fixed=$(awk -v p="$(value empty_program 2)" -v d="$(value empty_dump 2)" 'BEGIN { print p - d }')
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $cores cores${PRIORITY:+; session priority $PRIORITY}"
table "MariaDB, $cores cores" dump "$mariadb_fixed" \
    "dump=\`mysqldump\` to a file" \
    "program_normal=the program, normal level" \
    "program_rapida=the program, rapida level" \
    "pigz=\`mysqldump | pigz -6 -p $cores\`" \
    "gzip=\`mysqldump | gzip -6\`" \
    "zip=\`mysqldump\` then \`zip -6\`" \
    "empty_program=the program on an empty database"
echo
# The floor a run cannot go below on these cores: the cpu it needs (server included) spread
# over all of them.
awk -v n="$(value program_normal 2)" -v r="$(value program_rapida 2)" -v f="$mariadb_fixed" \
    -v d="$(value dump 2)" -v p="$(value pigz 2)" -v nk="$(value program_normal 3)" \
    -v rk="$(value program_rapida 3)" -v ek="$(value empty_program 3)" -v cores="$cores" \
    -v nc="$(value program_normal 5)" -v rc="$(value program_rapida 5)" -v pc="$(value pigz 5)" 'BEGIN {
    printf "fixed part (empty database, less its dump): %.2f s\n", f
    printf "normal: %.2fx the dump alone (goal <= 1.6x); %.2fx ahead of pigz (goal >= 1.6x)\n", (n - f) / d, p / (n - f)
    printf "rapida: %.2fx the dump alone (goal <= 1.25x); %.2fx ahead of pigz\n", (r - f) / d, p / (r - f)
    printf "cpu over %d cores, as a multiple of the dump alone: normal %.2fx, rapida %.2fx, pigz %.2fx\n",
           cores, nc / cores / d, rc / cores / d, pc / cores / d
    printf "peak memory: normal %.1f MiB, rapida %.1f MiB, empty database %.1f MiB (goal < 64 MiB)\n", nk / 1024, rk / 1024, ek / 1024 }'
# The CPU split: the server's share is measured in each run; the dump tool'"'"'s is its own run'"'"'s
# (it runs as the program'"'"'s child, so the program'"'"'s figure includes it); the rest is the program'"'"'s.
awk -v dt="$(value dump 6)" -v et="$(value empty_dump 6)" '
    $1 == "dump" || $1 == "program_normal" || $1 == "program_rapida" || $1 == "pigz" ||
    $1 == "empty_program" {
        tool = ($1 == "empty_program") ? et : dt
        own = $6 - tool
        printf "cpu split, %s: server %.2f s, dump tool %.2f s, the rest (program or compressor) %.2f s\n",
               $1, $7, tool, ($1 == "dump") ? 0 : own }' "$summary" | sort

if [[ $with_firebird == 1 ]]; then
    fb_fixed=$(awk -v p="$(value fb_empty_program 2)" -v d="$(value fb_empty_gbak 2)" 'BEGIN { print p - d }')
    table "Firebird, $cores cores" fb_gbak "$fb_fixed" \
        "fb_gbak=\`gbak\` alone" \
        "fb_program_normal=the program, normal level" \
        "fb_program_rapida=the program, rapida level" \
        "fb_empty_program=the program on an empty database"
    echo
    awk -v n="$(value fb_program_normal 2)" -v r="$(value fb_program_rapida 2)" -v f="$fb_fixed" \
        -v d="$(value fb_gbak 2)" -v cores="$cores" -v nc="$(value fb_program_normal 5)" \
        -v rc="$(value fb_program_rapida 5)" 'BEGIN {
        printf "fixed part (empty database, less its gbak): %.2f s\n", f
        printf "normal: %.2fx gbak alone (goal <= 1.6x); rapida: %.2fx (goal <= 1.1x)\n", (n - f) / d, (r - f) / d
        printf "cpu over %d cores, as a multiple of gbak alone: normal %.2fx, rapida %.2fx\n",
               cores, nc / cores / d, rc / cores / d }'
fi
echo
echo "every round (wall s): "
awk '{ printf "  %s:", $1; for (i = 8; i <= NF; i++) printf " %s", $i; print "" }' "$summary" | sort
