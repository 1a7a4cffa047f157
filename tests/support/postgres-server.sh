#!/usr/bin/env bash
# A throwaway PostgreSQL server for the archive tests and benchmarks:
#   postgres-server.sh start DIR [--durable]   initdb into DIR/data, listen only on a Unix socket in DIR
#   postgres-server.sh stop DIR                stop it and remove DIR
#   postgres-server.sh halt DIR                stop it at once, keeping DIR (a server gone mid-import)
#   postgres-server.sh resume DIR              start a halted server again
#   postgres-server.sh freeze DIR [SECONDS]    stop the server's processes (SIGSTOP): a server that no
#                                              longer answers; thawed by itself after SECONDS (30)
#   postgres-server.sh thaw DIR                let a frozen server go on (SIGCONT)
# The server never listens on TCP and knows one role, "dltest", a superuser trusted on the socket.
# Run as root, the server runs as "nobody" (PostgreSQL refuses root), with DIR owned by it. Without
# --durable it skips fsync, which tests do not need.
set -euo pipefail

action="${1:-}"
dir="${2:-}"
if [ -z "$action" ] || [ -z "$dir" ]; then
    echo "usage: $0 start|stop|halt|resume|freeze|thaw DIR [--durable]" >&2
    exit 2
fi

bindir=""
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
        bindir=$candidate
        break
    fi
done
if [ -z "$bindir" ]; then
    echo "postgres-server.sh: no PostgreSQL server found (scripts/install-deps installs the postgresql package)" >&2
    exit 1
fi

as_owner()
{
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

# The postmaster and every backend it started.
processes()
{
    local postmaster
    postmaster=$(head -n 1 "$dir/data/postmaster.pid" 2>/dev/null) || return 0
    [ -n "$postmaster" ] || return 0
    echo "$postmaster"
    pgrep -P "$postmaster" || true
}

thaw()
{
    local pid
    for pid in $(processes); do
        kill -CONT "$pid" 2>/dev/null || true
    done
}

stop()
{
    # A frozen server would not take the signal to stop.
    thaw
    if [ -f "$dir/thawer" ]; then
        thawer=$(cat "$dir/thawer")
        pkill -P "$thawer" 2>/dev/null || true
        kill "$thawer" 2>/dev/null || true
    fi
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
}

case "$action" in
start)
    stop
    mkdir -p "$dir"
    chmod 0755 "$dir"
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody "$dir"
    fi
    as_owner "$bindir/initdb" -D "$dir/data" -U dltest -A trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    options="-c listen_addresses='' -k $dir -c max_connections=60 -c shared_buffers=64MB"
    if [ "${3:-}" != "--durable" ]; then
        # A committed transaction still reaches the server's files (a halted server loses nothing
        # the operating system holds); only the flush to the disk is skipped.
        options+=" -c fsync=off -c full_page_writes=off"
    fi
    echo "$options" >"$dir/options"
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -o "$options" -w -t 60 start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
    ;;
halt)
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
    ;;
resume)
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -o "$(cat "$dir/options")" -w -t 60 start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
    ;;
freeze)
    seconds="${3:-30}"
    # The postmaster first, so that it starts no backend after its children are listed.
    postmaster=$(head -n 1 "$dir/data/postmaster.pid")
    kill -STOP "$postmaster"
    for pid in $(pgrep -P "$postmaster"); do
        kill -STOP "$pid"
    done
    # However the test ends, the server goes on again: nothing waits on it for ever.
    (sleep "$seconds"; thaw) </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/thawer"
    ;;
thaw)
    thaw
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop|halt|resume|freeze|thaw DIR [--durable]" >&2
    exit 2
    ;;
esac
