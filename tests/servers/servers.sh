# shellcheck shell=bash
# Sourced by ./test (and by start-servers.sh): starts the real MariaDB and
# Firebird servers the tests talk to, on 127.0.0.1 only, on free non-default
# ports, with private data folders under a state folder, and stops them by PID.
#
#   vardelo_start_test_servers <state-folder>
#   vardelo_stop_test_servers
#
# The start exports, for the tests:
#   VARDELO_MARIADB_PORT, VARDELO_MARIADB_USER, VARDELO_MARIADB_PASSWORD,
#   VARDELO_MARIADB_DATABASE (table cliente, a few rows, one with accents),
#   VARDELO_FIREBIRD_PORT, VARDELO_FIREBIRD_USER, VARDELO_FIREBIRD_PASSWORD,
#   VARDELO_FIREBIRD_DATABASE (path of a .fdb with the same table and rows),
#   VARDELO_FIREBIRD_BIN (folder holding gbak and isql-fb, ending in "/"),
#   VARDELO_FTP_PORT, VARDELO_FTP_USER, VARDELO_FTP_PASSWORD, VARDELO_FTP_ROOT
#   (the FTP server's folder on this machine; every user below shares it and
#   the password), VARDELO_FTP_READONLY_USER (every STOR refused),
#   VARDELO_FTP_FULL_USER (writes fail with "disk full" after 1 MiB),
#   VARDELO_FTP_DROP_USER (the server resets both connections after 1 MiB),
#   VARDELO_FTP_SHORT_USER (the server keeps only 1 MiB yet confirms the upload),
#   VARDELO_FTP_NORENAME_USER (every right but renaming),
#   VARDELO_FTP_HALF_USER (keeps 1 MiB, confirms it, answers SIZE in a multi-line form),
#   VARDELO_FTP_UNREADABLE_SIZE_USER (answers SIZE "213 abc"),
#   VARDELO_FTP_NOREPLACE_USER (RNTO onto an existing file refused),
#   VARDELO_FTP_LISTING_PORT, VARDELO_FTP_LISTING_ROOT, VARDELO_FTP_LISTING_NAME
#   (a second FTP server whose LIST of a folder sends the bytes of the file of
#   that name in the folder, which refuses
#   active mode, knows no SIZE and receives uploads at 1 MiB/s),
#   VARDELO_FTPS_PORT, VARDELO_FTPS_USER, VARDELO_FTPS_PASSWORD, VARDELO_FTPS_HOME
#   (vsftpd demanding TLS on login and data, with its default session reuse
#   requirement; the user is a local Unix account whose home is that folder),
#   VARDELO_FTPS_FINGERPRINT (its self-signed certificate's SHA-256 fingerprint
#   as `openssl x509 -fingerprint -sha256` prints it), VARDELO_FTPS_CERT (that
#   certificate, usable as a CA file; it names 127.0.0.1),
#   VARDELO_SFTP_PORT, VARDELO_SFTP_FINGERPRINT (OpenSSH's ed25519 host key's
#   fingerprint, as `ssh-keygen -l` prints it), VARDELO_SFTP_PIN_ED25519,
#   VARDELO_SFTP_PIN_ECDSA, VARDELO_SFTP_PIN_RSA (the whole `ssh-keygen -l -f`
#   line of each of its three host keys), VARDELO_SFTP_RSA_ONLY_PORT (a second
#   sshd for the same users with the RSA host key alone), VARDELO_SFTP_USER,
#   VARDELO_SFTP_PASSWORD, VARDELO_SFTP_HOME (a user logging in by password),
#   VARDELO_SFTP_KEY_USER, VARDELO_SFTP_KEY_HOME, VARDELO_SFTP_KEY (a user
#   logging in with that ed25519 private key, its .pub beside it) or with
#   VARDELO_SFTP_KEY_RSA (an RSA one).
#
# vsftpd and sshd log in local Unix accounts: the start creates (or reuses)
# the users vardeloftps, vardelosftp and vardelochave (VARDELO_TEST_ACCOUNT_TAG
# appended), their homes (and the
# key user's authorised key) in a folder of their own under /tmp that any
# user may enter, whatever the state folder's parents allow (a checkout under
# /root, a mktemp -d folder); it must run as root.
#
# Works under `set -euo pipefail`; every wait is bounded, and a server that
# does not come up has its log printed before the start fails.

# The passwords carry a blank and both quote characters on purpose: a tool
# command line that splits or re-quotes them breaks visibly.
VARDELO_TEST_MARIADB_PASSWORD="Senha mdb'teste\"1"
VARDELO_TEST_FIREBIRD_PASSWORD="Senha fb'teste\"2"
VARDELO_TEST_FTP_PASSWORD="Senha ftp'teste\"3"
VARDELO_TEST_START_TIMEOUT_TENTHS=300 # 30 s per server
VARDELO_FIREBIRD_SYSTEM_ROOT=/usr/lib/x86_64-linux-gnu/firebird/3.0
VARDELO_FIREBIRD_SYSTEM_SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb

_vardelo_mariadb_pid=""
_vardelo_firebird_pid=""
_vardelo_firebird_port=""
_vardelo_ftp_pid=""
_vardelo_ftp_listing_pid=""
_vardelo_vsftpd_pid=""
_vardelo_sshd_pid=""
_vardelo_sshd_rsa_pid=""
_vardelo_homes=""

_vardelo_log() { echo "servers: $*" >&2; }

# Two server sets on one machine (two checkouts tested at once) must not share
# the local accounts: a start moves its accounts' homes. VARDELO_TEST_ACCOUNT_TAG
# (a few lower-case letters or digits) makes this set's account names its own.
_vardelo_account() {
    printf '%s%s' "$1" "${VARDELO_TEST_ACCOUNT_TAG:-}"
}

# SQL text literal, single quotes doubled (MariaDB runs without backslash
# escapes, so both servers read the text alike).
_vardelo_sql_quote() {
    printf "'%s'" "${1//\'/\'\'}"
}

_vardelo_port_in_use() {
    ss -Htan 2>/dev/null | awk '{print $4}' | grep -E "[:.]$1\$" >/dev/null
}

# First port from $1 upwards that nothing on this machine uses.
_vardelo_free_port() {
    local port=$1
    while _vardelo_port_in_use "$port"; do
        port=$((port + 1))
        if [ "$port" -ge $(($1 + 200)) ]; then
            _vardelo_log "no free port near $1"
            return 1
        fi
    done
    echo "$port"
}

_vardelo_port_accepts() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# PID still alive and not yet a zombie waiting to be reaped.
_vardelo_alive() {
    [ -n "$1" ] && [ -r "/proc/$1/stat" ] && ! awk '{exit !($3 == "Z")}' "/proc/$1/stat" 2>/dev/null
}

# Waits (bounded) until a server started by us accepts connections; fails with
# its log when it dies or the time runs out.
_vardelo_wait_ready() {
    local name=$1 pid=$2 port=$3
    shift 3
    local tenths=0
    until _vardelo_port_accepts "$port"; do
        if ! _vardelo_alive "$pid"; then
            _vardelo_log "$name ended before accepting connections"
            _vardelo_show_logs "$@"
            return 1
        fi
        if [ "$tenths" -ge "$VARDELO_TEST_START_TIMEOUT_TENTHS" ]; then
            _vardelo_log "$name did not accept connections on port $port in time"
            _vardelo_show_logs "$@"
            return 1
        fi
        sleep 0.1
        tenths=$((tenths + 1))
    done
}

_vardelo_show_logs() {
    local log
    for log in "$@"; do
        if [ -s "$log" ]; then
            echo "----- $log (last lines)" >&2
            tail -n 40 "$log" >&2
        fi
    done
}

# SIGTERM, a bounded wait ($3 tenths of a second), then SIGKILL; reaps the
# child when it is ours. With a port ($4) the server is poked with a connection
# now and then: Firebird 3 notices a SIGTERM taken by one of its worker threads
# only when its listener wakes up.
_vardelo_stop_pid() {
    local name=$1 pid=$2 grace=$3 poke_port=${4:-}
    [ -n "$pid" ] || return 0
    if _vardelo_alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        local tenths=0
        while _vardelo_alive "$pid" && [ "$tenths" -lt "$grace" ]; do
            sleep 0.1
            tenths=$((tenths + 1))
            if [ -n "$poke_port" ] && [ $((tenths % 5)) -eq 0 ]; then
                _vardelo_port_accepts "$poke_port" || true
            fi
        done
        if _vardelo_alive "$pid"; then
            _vardelo_log "$name (PID $pid) still running $((grace / 10)) s after SIGTERM, killing it"
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    wait "$pid" 2>/dev/null || true
}

# A server left running by an interrupted earlier start would lose its data
# folder under it: stop it first, by the PID it recorded, if that process still
# carries the marker line in its /proc cmdline or environ file.
_vardelo_stop_leftover() {
    local pid_file=$1 proc_file=$2 marker=$3 poke_port=${4:-} pid
    [ -r "$pid_file" ] || return 0
    pid=$(tr -dc '0-9' <"$pid_file")
    [ -n "$pid" ] || return 0
    if _vardelo_alive "$pid" && tr '\0' '\n' <"/proc/$pid/$proc_file" 2>/dev/null | grep -xF -- "$marker" >/dev/null; then
        _vardelo_log "stopping leftover server PID $pid"
        _vardelo_stop_pid leftover "$pid" 50 "$poke_port"
    fi
}

_vardelo_start_mariadb() {
    local dir=$1
    local data=$dir/data sock=$dir/mysqld.sock log=$dir/server.log install_log=$dir/install.log
    _vardelo_stop_leftover "$dir/mysqld.pid" cmdline "--datadir=$data"
    rm -rf "$dir"
    mkdir -p "$dir"
    if ! mariadb-install-db --no-defaults --datadir="$data" --user=root \
        --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
        >"$install_log" 2>&1; then
        _vardelo_log "mariadb-install-db failed"
        _vardelo_show_logs "$install_log"
        return 1
    fi

    local port
    port=$(_vardelo_free_port 33306)
    mariadbd --no-defaults --datadir="$data" --user=root --bind-address=127.0.0.1 \
        --port="$port" --socket="$sock" --pid-file="$dir/mysqld.pid" --log-error="$log" \
        --skip-name-resolve --innodb-buffer-pool-size=32M </dev/null >>"$log" 2>&1 &
    _vardelo_mariadb_pid=$!
    _vardelo_wait_ready MariaDB "$_vardelo_mariadb_pid" "$port" "$log"

    local password=$VARDELO_TEST_MARIADB_PASSWORD quoted
    quoted=$(_vardelo_sql_quote "$password")
    # Root has no password yet; the script text (not the command line) carries it.
    if ! mariadb --no-defaults --socket="$sock" -uroot --default-character-set=utf8mb4 \
        >>"$log" 2>&1 <<SQL; then
SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');
DELETE FROM mysql.global_priv
    WHERE User = 'root' AND Host NOT IN ('localhost', '127.0.0.1', '::1');
FLUSH PRIVILEGES;
ALTER USER 'root'@'localhost' IDENTIFIED BY $quoted;
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY $quoted;
ALTER USER 'root'@'::1' IDENTIFIED BY $quoted;
CREATE DATABASE vardelo_amostra CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE TABLE vardelo_amostra.cliente (
    id INT NOT NULL PRIMARY KEY,
    nome VARCHAR(60) NOT NULL
) ENGINE=InnoDB;
INSERT INTO vardelo_amostra.cliente VALUES
    (1, 'Ana Souza'), (2, 'João Conceição'), (3, 'Zoë Müller & Cia');
SQL
        _vardelo_log "MariaDB set-up failed"
        _vardelo_show_logs "$log"
        return 1
    fi

    export VARDELO_MARIADB_PORT=$port
    export VARDELO_MARIADB_USER=root
    export VARDELO_MARIADB_PASSWORD=$password
    export VARDELO_MARIADB_DATABASE=vardelo_amostra
    export VARDELO_MARIADB_SOCKET=$sock
}

_vardelo_isql() {
    FIREBIRD=$1 FIREBIRD_LOCK=$2 FIREBIRD_TMP=$3 isql-fb -q -ch UTF8 -b
}

_vardelo_start_firebird() {
    local dir=$1
    local root=$dir/root data=$dir/data lock=$dir/lock tmp=$dir/tmp log=$dir/server.log
    local old_port=""
    [ -r "$root/firebird.conf" ] &&
        old_port=$(sed -n 's/^RemoteServicePort = \([0-9]*\)$/\1/p' "$root/firebird.conf")
    _vardelo_stop_leftover "$dir/firebird.pid" environ "FIREBIRD=$root" "$old_port"
    rm -rf "$dir"
    mkdir -p "$root" "$data" "$lock" "$tmp"

    if [ ! -r "$VARDELO_FIREBIRD_SYSTEM_SECURITY_DB" ] ||
        [ ! -r "$VARDELO_FIREBIRD_SYSTEM_ROOT/firebird.msg" ]; then
        _vardelo_log "Firebird 3 files not found (firebird3.0-server installed?)"
        return 1
    fi
    local port
    port=$(_vardelo_free_port 30550)
    _vardelo_firebird_port=$port

    # A private root: our own configuration and security database, the
    # system's messages, character sets and plugins.
    cp "$VARDELO_FIREBIRD_SYSTEM_ROOT/firebird.msg" "$root/"
    cp /etc/firebird/3.0/plugins.conf /etc/firebird/3.0/fbintl.conf "$root/"
    local sub
    for sub in intl plugins UDF lib; do
        ln -s "$VARDELO_FIREBIRD_SYSTEM_ROOT/$sub" "$root/$sub"
    done
    cp "$VARDELO_FIREBIRD_SYSTEM_SECURITY_DB" "$data/security3.fdb"
    # The port goes into the configuration, not onto the command line: the
    # server's -p option drops RemoteBindAddress and listens everywhere.
    cat >"$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $data/security3.fdb
DatabaseAccess = Restrict $data
UdfAccess = None
IpcName = vardelo_test_$port
TempDirectories = $tmp
DefaultDbCachePages = 256
CONF
    cat >"$root/databases.conf" <<CONF
security.db = $data/security3.fdb
CONF

    local password=$VARDELO_TEST_FIREBIRD_PASSWORD quoted
    quoted=$(_vardelo_sql_quote "$password")
    # Embedded attachment to the private security database, before the server
    # runs, so nobody can log in with a password we did not choose.
    if ! _vardelo_isql "$root" "$lock" "$tmp" >"$dir/security.log" 2>&1 <<SQL; then
CONNECT '$data/security3.fdb' USER 'SYSDBA';
CREATE OR ALTER USER SYSDBA PASSWORD $quoted USING PLUGIN Srp;
COMMIT;
SQL
        _vardelo_log "setting the Firebird SYSDBA password failed"
        _vardelo_show_logs "$dir/security.log"
        return 1
    fi

    FIREBIRD=$root FIREBIRD_LOCK=$lock FIREBIRD_TMP=$tmp \
        /usr/sbin/firebird </dev/null >>"$log" 2>&1 &
    _vardelo_firebird_pid=$!
    echo "$_vardelo_firebird_pid" >"$dir/firebird.pid"
    _vardelo_wait_ready Firebird "$_vardelo_firebird_pid" "$port" "$log" \
        /var/log/firebird/firebird3.0.log

    local database=$data/amostra.fdb
    if ! _vardelo_isql "$root" "$lock" "$tmp" >>"$log" 2>&1 <<SQL; then
CREATE DATABASE '127.0.0.1/$port:$database' USER 'SYSDBA' PASSWORD $quoted
    DEFAULT CHARACTER SET UTF8;
CREATE TABLE cliente (id INTEGER NOT NULL PRIMARY KEY, nome VARCHAR(60) NOT NULL);
INSERT INTO cliente VALUES (1, 'Ana Souza');
INSERT INTO cliente VALUES (2, 'João Conceição');
INSERT INTO cliente VALUES (3, 'Zoë Müller & Cia');
COMMIT;
SQL
        _vardelo_log "creating the Firebird sample database failed"
        _vardelo_show_logs "$log" /var/log/firebird/firebird3.0.log
        return 1
    fi

    local gbak
    gbak=$(command -v gbak)
    export VARDELO_FIREBIRD_PORT=$port
    export VARDELO_FIREBIRD_USER=SYSDBA
    export VARDELO_FIREBIRD_PASSWORD=$password
    export VARDELO_FIREBIRD_DATABASE=$database
    export VARDELO_FIREBIRD_BIN=${gbak%/*}/
}

# One pyftpdlib server (tests/servers/ftp_server.py) on a free port; its PID
# goes to $_vardelo_started_pid.
_vardelo_start_one_ftp() {
    local name=$1 dir=$2 first_port=$3
    shift 3
    local root=$dir/root log=$dir/server.log here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    _vardelo_stop_leftover "$dir/ftp.pid" cmdline "$root"
    rm -rf "$dir"
    mkdir -p "$root"
    (umask 077 && printf '%s\n' "$VARDELO_TEST_FTP_PASSWORD" >"$dir/password")
    local port
    port=$(_vardelo_free_port "$first_port")
    /usr/bin/python3 "$here/ftp_server.py" --port "$port" --root "$root" \
        --password-file "$dir/password" "$@" </dev/null >>"$log" 2>&1 &
    _vardelo_started_pid=$!
    echo "$_vardelo_started_pid" >"$dir/ftp.pid"
    _vardelo_started_port=$port
    _vardelo_wait_ready "$name" "$_vardelo_started_pid" "$port" "$log"
}

_vardelo_start_ftp() {
    local dir=$1
    _vardelo_start_one_ftp FTP "$dir/main" 30021
    _vardelo_ftp_pid=$_vardelo_started_pid
    export VARDELO_FTP_PORT=$_vardelo_started_port
    export VARDELO_FTP_ROOT=$dir/main/root

    _vardelo_start_one_ftp "FTP (scripted listing)" "$dir/listing" 30121 \
        --scripted-listing .listagem
    _vardelo_ftp_listing_pid=$_vardelo_started_pid
    export VARDELO_FTP_LISTING_PORT=$_vardelo_started_port
    export VARDELO_FTP_LISTING_ROOT=$dir/listing/root
    export VARDELO_FTP_LISTING_NAME=.listagem

    export VARDELO_FTP_USER=vardelo
    export VARDELO_FTP_PASSWORD=$VARDELO_TEST_FTP_PASSWORD
    export VARDELO_FTP_READONLY_USER=leitor
    export VARDELO_FTP_FULL_USER=cheio
    export VARDELO_FTP_DROP_USER=queda
    export VARDELO_FTP_SHORT_USER=curto
    export VARDELO_FTP_NORENAME_USER=fixo
    export VARDELO_FTP_HALF_USER=metade
    export VARDELO_FTP_UNREADABLE_SIZE_USER=ilegivel
    export VARDELO_FTP_NOREPLACE_USER=semtroca
}

# A local account for the file servers, home $2 made fresh, password $3.
_vardelo_local_user() {
    local user=$1 home=$2 password=$3
    if ! id -u "$user" >/dev/null 2>&1; then
        useradd --no-create-home --home-dir "$home" --shell /bin/bash "$user" || return 1
    else
        usermod --home "$home" --shell /bin/bash "$user" || return 1
    fi
    rm -rf "$home"
    mkdir -p "$home"
    chown "$user:" "$home"
    chmod 755 "$home"
    printf '%s:%s\n' "$user" "$password" | chpasswd
    _vardelo_home_reachable "$user" "$home"
}

# vsftpd enters the home as the account and, when it cannot, ends the session
# right after PASS with "500 OOPS: cannot change directory" written in clear
# into the TLS stream (the client sees the connection dropped); sshd falls
# back to /. A state folder below one only root may enter (mktemp -d makes
# 0700 folders, /root is 0700) is refused here rather than there.
_vardelo_home_reachable() {
    local user=$1 home=$2
    if ! runuser -u "$user" -- /bin/sh -c 'cd "$1"' sh "$home" 2>/dev/null; then
        _vardelo_log "$user cannot enter its home $home: a folder above it is closed to" \
            "other users; the state folder must be below folders anyone may enter"
        return 1
    fi
}

_vardelo_start_vsftpd() {
    local dir=$1
    local log=$dir/server.log conf=$dir/vsftpd.conf home=$_vardelo_homes/ftps
    _vardelo_stop_leftover "$dir/vsftpd.pid" cmdline "$conf"
    rm -rf "$dir"
    mkdir -p "$dir/empty"
    chmod 755 "$dir/empty"
    if [ "$(id -u)" -ne 0 ]; then
        _vardelo_log "vsftpd needs root (it logs in local accounts)"
        return 1
    fi
    _vardelo_local_user "$(_vardelo_account vardeloftps)" "$home" "$VARDELO_TEST_FTP_PASSWORD" || {
        _vardelo_log "could not create the FTPS test user"
        return 1
    }
    if ! openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=127.0.0.1" \
        -addext "subjectAltName=IP:127.0.0.1" -keyout "$dir/key.pem" -out "$dir/cert.pem" \
        >"$dir/openssl.log" 2>&1; then
        _vardelo_log "could not make the FTPS certificate"
        _vardelo_show_logs "$dir/openssl.log"
        return 1
    fi
    local port pasv
    port=$(_vardelo_free_port 30990)
    pasv=$(_vardelo_free_port 31000)
    cat >"$conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
pam_service_name=vsftpd
secure_chroot_dir=$dir/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=$pasv
pasv_max_port=$((pasv + 20))
port_enable=YES
connect_from_port_20=NO
ssl_enable=YES
force_local_logins_ssl=YES
force_local_data_ssl=YES
ssl_ciphers=HIGH
rsa_cert_file=$dir/cert.pem
rsa_private_key_file=$dir/key.pem
vsftpd_log_file=$dir/transfer.log
xferlog_enable=YES
log_ftp_protocol=YES
CONF
    /usr/sbin/vsftpd "$conf" </dev/null >>"$log" 2>&1 &
    _vardelo_vsftpd_pid=$!
    echo "$_vardelo_vsftpd_pid" >"$dir/vsftpd.pid"
    _vardelo_wait_ready vsftpd "$_vardelo_vsftpd_pid" "$port" "$log" "$dir/transfer.log"

    export VARDELO_FTPS_PORT=$port
    export VARDELO_FTPS_USER=$(_vardelo_account vardeloftps)
    export VARDELO_FTPS_PASSWORD=$VARDELO_TEST_FTP_PASSWORD
    export VARDELO_FTPS_HOME=$home
    export VARDELO_FTPS_CERT=$dir/cert.pem
    VARDELO_FTPS_FINGERPRINT=$(openssl x509 -noout -fingerprint -sha256 -in "$dir/cert.pem")
    export VARDELO_FTPS_FINGERPRINT=${VARDELO_FTPS_FINGERPRINT#*=}
}

_vardelo_start_sshd() {
    local dir=$1
    local log=$dir/server.log conf=$dir/sshd_config
    _vardelo_stop_leftover "$dir/sshd.pid" cmdline "$conf"
    _vardelo_stop_leftover "$dir/sshd-rsa.pid" cmdline "$dir/sshd_rsa_config"
    rm -rf "$dir"
    mkdir -p "$dir/keys"
    mkdir -p /run/sshd
    chmod 755 /run/sshd
    _vardelo_local_user "$(_vardelo_account vardelosftp)" "$_vardelo_homes/sftp-senha" "$VARDELO_TEST_FTP_PASSWORD" &&
        _vardelo_local_user "$(_vardelo_account vardelochave)" "$_vardelo_homes/sftp-chave" \
            "$VARDELO_TEST_FTP_PASSWORD" || {
        _vardelo_log "could not create the SFTP test users"
        return 1
    }
    # Host keys of the three families a default OpenSSH server has; the key user logs in with
    # an ed25519 key or an RSA one.
    if ! ssh-keygen -q -t ed25519 -N "" -C vardelo-teste-host -f "$dir/host_ed25519" ||
        ! ssh-keygen -q -t ecdsa -N "" -C vardelo-teste-host -f "$dir/host_ecdsa" ||
        ! ssh-keygen -q -t rsa -b 3072 -N "" -C vardelo-teste-host -f "$dir/host_rsa" ||
        ! ssh-keygen -q -t ed25519 -N "" -C vardelo-teste-chave -f "$dir/keys/chave" ||
        ! ssh-keygen -q -t rsa -b 3072 -N "" -C vardelo-teste-chave-rsa -f "$dir/keys/chave_rsa"; then
        _vardelo_log "could not make the SSH keys"
        return 1
    fi
    # sshd reads an authorised key as its user: it lies beside the homes.
    mkdir -p "$_vardelo_homes/chaves"
    chmod 755 "$_vardelo_homes/chaves"
    cat "$dir/keys/chave.pub" "$dir/keys/chave_rsa.pub" >"$dir/keys/authorized"
    install -m 644 "$dir/keys/authorized" "$_vardelo_homes/chaves/$(_vardelo_account vardelochave)"
    local port
    port=$(_vardelo_free_port 30220)
    cat >"$conf" <<CONF
ListenAddress 127.0.0.1
HostKey $dir/host_ed25519
HostKey $dir/host_ecdsa
HostKey $dir/host_rsa
PidFile $dir/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AuthorizedKeysFile $_vardelo_homes/chaves/%u
StrictModes no
PermitRootLogin no
AllowUsers $(_vardelo_account vardelosftp) $(_vardelo_account vardelochave)
Subsystem sftp internal-sftp
CONF
    /usr/sbin/sshd -D -e -f "$conf" -p "$port" </dev/null >>"$log" 2>&1 &
    _vardelo_sshd_pid=$!
    _vardelo_wait_ready sshd "$_vardelo_sshd_pid" "$port" "$log"

    # A second server with its RSA host key alone, as older installations have.
    local port_rsa
    port_rsa=$(_vardelo_free_port $((port + 1)))
    sed -e '/^HostKey .*host_ed25519$/d' -e '/^HostKey .*host_ecdsa$/d' \
        -e "s|^PidFile .*|PidFile $dir/sshd-rsa.pid|" "$conf" >"$dir/sshd_rsa_config"
    /usr/sbin/sshd -D -e -f "$dir/sshd_rsa_config" -p "$port_rsa" </dev/null >>"$dir/server-rsa.log" 2>&1 &
    _vardelo_sshd_rsa_pid=$!
    _vardelo_wait_ready "sshd (RSA only)" "$_vardelo_sshd_rsa_pid" "$port_rsa" "$dir/server-rsa.log"
    export VARDELO_SFTP_RSA_ONLY_PORT=$port_rsa

    local fingerprint
    fingerprint=$(ssh-keygen -l -f "$dir/host_ed25519.pub")
    fingerprint=${fingerprint#* }
    export VARDELO_SFTP_PORT=$port
    export VARDELO_SFTP_FINGERPRINT=${fingerprint%% *}
    export VARDELO_SFTP_USER=$(_vardelo_account vardelosftp)
    export VARDELO_SFTP_PASSWORD=$VARDELO_TEST_FTP_PASSWORD
    export VARDELO_SFTP_HOME=$_vardelo_homes/sftp-senha
    export VARDELO_SFTP_KEY_USER=$(_vardelo_account vardelochave)
    export VARDELO_SFTP_KEY_HOME=$_vardelo_homes/sftp-chave
    export VARDELO_SFTP_KEY=$dir/keys/chave
    export VARDELO_SFTP_KEY_RSA=$dir/keys/chave_rsa
    # The whole lines of the README's recipe, `ssh-keygen -l -f <host key>.pub`.
    VARDELO_SFTP_PIN_ED25519=$(ssh-keygen -l -f "$dir/host_ed25519.pub")
    VARDELO_SFTP_PIN_ECDSA=$(ssh-keygen -l -f "$dir/host_ecdsa.pub")
    VARDELO_SFTP_PIN_RSA=$(ssh-keygen -l -f "$dir/host_rsa.pub")
    export VARDELO_SFTP_PIN_ED25519 VARDELO_SFTP_PIN_ECDSA VARDELO_SFTP_PIN_RSA
}

# vsftpd (FTPS) and sshd (SFTP); start-servers.sh and the tests of the secure
# transports may start these alone.
vardelo_start_secure_test_servers() {
    local state=${1:?usage: vardelo_start_secure_test_servers <state-folder>}
    mkdir -p "$state"
    state=$(cd "$state" && pwd)
    _vardelo_homes=$(mktemp -d /tmp/vardelo-contas.XXXXXX)
    chmod 755 "$_vardelo_homes"
    _vardelo_start_vsftpd "$state/vsftpd"
    _vardelo_start_sshd "$state/sshd"
    _vardelo_log "vsftpd (FTPS) on 127.0.0.1:$VARDELO_FTPS_PORT (PID $_vardelo_vsftpd_pid)," \
        "sshd (SFTP) on 127.0.0.1:$VARDELO_SFTP_PORT (PID $_vardelo_sshd_pid)"
}

vardelo_start_test_servers() {
    local state=${1:?usage: vardelo_start_test_servers <state-folder>}
    mkdir -p "$state"
    state=$(cd "$state" && pwd)
    local started=$SECONDS
    _vardelo_start_mariadb "$state/mariadb"
    _vardelo_start_firebird "$state/firebird"
    _vardelo_start_ftp "$state/ftp"
    vardelo_start_secure_test_servers "$state"
    _vardelo_log "MariaDB on 127.0.0.1:$VARDELO_MARIADB_PORT (PID $_vardelo_mariadb_pid)," \
        "Firebird on 127.0.0.1:$VARDELO_FIREBIRD_PORT (PID $_vardelo_firebird_pid)," \
        "FTP on 127.0.0.1:$VARDELO_FTP_PORT and :$VARDELO_FTP_LISTING_PORT" \
        "(PIDs $_vardelo_ftp_pid, $_vardelo_ftp_listing_pid), ready in $((SECONDS - started)) s"
}

vardelo_stop_test_servers() {
    _vardelo_stop_pid MariaDB "${_vardelo_mariadb_pid:-}" 300
    # Even so, Firebird 3 now and then never finishes a SIGTERM shutdown (its
    # listener keeps serving); its data is disposable, so a short grace.
    _vardelo_stop_pid Firebird "${_vardelo_firebird_pid:-}" 40 "${_vardelo_firebird_port:-}"
    _vardelo_stop_pid FTP "${_vardelo_ftp_pid:-}" 30
    _vardelo_stop_pid "FTP (scripted listing)" "${_vardelo_ftp_listing_pid:-}" 30
    _vardelo_stop_pid vsftpd "${_vardelo_vsftpd_pid:-}" 30
    _vardelo_stop_pid sshd "${_vardelo_sshd_pid:-}" 30
    _vardelo_stop_pid "sshd (RSA only)" "${_vardelo_sshd_rsa_pid:-}" 30
    _vardelo_mariadb_pid=""
    _vardelo_firebird_pid=""
    _vardelo_firebird_port=""
    _vardelo_ftp_pid=""
    _vardelo_ftp_listing_pid=""
    _vardelo_vsftpd_pid=""
    if [ -n "$_vardelo_homes" ]; then
        rm -rf "$_vardelo_homes"
        _vardelo_homes=""
    fi
    _vardelo_sshd_pid=""
    _vardelo_sshd_rsa_pid=""
}
