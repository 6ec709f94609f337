# Sourced by the scripts: a private Wine prefix with a persistent server, as on a Russian Windows.
# Sets WINEPREFIX and friends; call wine_env_start before using Wine and wine_env_stop at the end.
# As root, wine_env_start_unprivileged also makes a throwaway unprivileged user with a prefix of
# its own, for the tests of refusals (scripts/as-test-user.sh); wine_env_stop removes it again.
# WINE_ENV_BASE: where the prefixes go (default: the temporary folder).

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ru_RU.UTF-8
export LC_ALL=ru_RU.UTF-8
unset DISPLAY

# Boots the prefix WINEPREFIX and keeps its server up; its log goes to $1, what the server
# itself says (an assertion that aborts it, say) to wineserver.log beside it.
wine_env_boot() {
    # Wine's background processes inherit whatever pipes their first starter holds: keep the
    # caller's output away from them.
    wineboot -i </dev/null >"$1" 2>&1
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>>"${1%/*}/wineserver.log"
    # One long-lived process keeps services.exe and friends up between test programs.
    (wine cmd /c "ping -n 86400 127.0.0.1 >NUL" </dev/null >/dev/null 2>&1 &)
    sleep 1
}

wine_env_start() {
    WINE_ENV_ROOT=$(mktemp -d "${WINE_ENV_BASE:-${TMPDIR:-/tmp}}/harvelo-wine.XXXXXX")
    export WINEPREFIX="$WINE_ENV_ROOT/prefix"
    wine_env_boot "$WINE_ENV_ROOT/wineboot.log"
    WINE_ENV_SERVER_ID=$(wine_env_server_identity "$WINEPREFIX")
}

# Runs a command as the test user, with that user's home and prefix.
wine_env_as_test_user() {
    setpriv --reuid="$HARVELO_TEST_USER" --regid="$(id -g "$HARVELO_TEST_USER")" --init-groups \
        env HOME="$HARVELO_TEST_USER_HOME" USER="$HARVELO_TEST_USER" LOGNAME="$HARVELO_TEST_USER" \
        WINEPREFIX="$HARVELO_TEST_USER_PREFIX" "$@"
}

# The folder of the wine server of prefix $1, in the temporary folder: Debian's Wine records its
# name in the prefix (file "wineserver"), upstream Wine keeps one per user (.wine-<uid>, given
# as $2). Prints nothing when there is none.
wine_env_server_dir() {
    local tmp=${TMPDIR:-/tmp} name
    if [ -r "$1/wineserver" ]; then
        name=$(cat "$1/wineserver")
        case $name in
            wine-??????) echo "$tmp/$name" ;;
            /*/wine-??????) echo "$name" ;;
        esac
    elif [ -n "${2:-}" ] && [ -d "$tmp/.wine-$2" ]; then
        echo "$tmp/.wine-$2"
    fi
    return 0
}

# Makes the user and its home, and boots its prefix in the background (wine_env_wait_unprivileged
# waits for it). Does nothing unless run as root.
wine_env_start_unprivileged() {
    [ "$(id -u)" = 0 ] || return 0
    # The home first: once the user exists, everything that the removal needs is known.
    WINE_ENV_USER_ROOT=$(mktemp -d "${WINE_ENV_BASE:-${TMPDIR:-/tmp}}/harvelo-wine-user.XXXXXX")
    export HARVELO_TEST_USER="harvelo-test-$$"
    export HARVELO_TEST_USER_HOME="$WINE_ENV_USER_ROOT"
    export HARVELO_TEST_USER_PREFIX="$WINE_ENV_USER_ROOT/prefix"
    useradd --no-create-home --no-user-group --shell /usr/sbin/nologin "$HARVELO_TEST_USER"
    WINE_ENV_USER_MADE=$HARVELO_TEST_USER
    WINE_ENV_USER_UID=$(id -u "$HARVELO_TEST_USER")
    chown "$HARVELO_TEST_USER" "$WINE_ENV_USER_ROOT"
    # Wine refuses a prefix that another user owns: this one is made by the user itself.
    wine_env_as_test_user bash -c "$(declare -f wine_env_boot); wine_env_boot '$WINE_ENV_USER_ROOT/wineboot.log'" \
        </dev/null >/dev/null 2>&1 &
    WINE_ENV_USER_BOOT=$!
}

wine_env_wait_unprivileged() {
    if [ -n "${WINE_ENV_USER_BOOT:-}" ]; then
        wait "$WINE_ENV_USER_BOOT"
        WINE_ENV_USER_BOOT=
        WINE_ENV_USER_SERVER_ID=$(wine_env_server_identity "$HARVELO_TEST_USER_PREFIX" "$WINE_ENV_USER_UID")
    fi
}

# The process ids of the wine servers that work in the server folder of prefix $1 ($2: as for
# wine_env_server_dir), one a line. There may be more than one for a moment: the boot's first
# server still ending beside the persistent one, a server that a client starts and that ends at
# once on finding one running.
wine_env_server_pids() {
    local dir pid
    dir=$(wine_env_server_dir "$1" "${2:-}")
    [ -n "$dir" ] || return 0
    for pid in $(pgrep -x 'wineserver(64)?'); do
        case $(readlink "/proc/$pid/cwd" 2>/dev/null) in
            "$dir"/*) echo "$pid" ;;
        esac
    done
    return 0
}

# A process as "pid:start time" (field 22 of its stat, after the name, which may hold spaces),
# so that a pid given to another process since does not pass for it; nothing once it has ended,
# a zombie included.
wine_env_process_identity() {
    local pid=$1 stat
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    case $1 in Z | X | x) return 0 ;; esac
    echo "$pid:${20}"
}

# The persistent server of prefix $1 ($2: as for wine_env_server_dir), as "pid:start time": the
# only server in its folder, once the boot's first one has ended (the newest one if that takes
# over 30 s); nothing when none runs.
wine_env_server_identity() {
    local pids pid identity newest= tries=0
    while :; do
        pids=$(wine_env_server_pids "$1" "${2:-}")
        [ -n "$pids" ] || return 0
        if [ "$(wc -l <<<"$pids")" = 1 ] || [ "$tries" -ge 300 ]; then break; fi
        tries=$((tries + 1))
        sleep 0.1
    done
    for pid in $pids; do
        identity=$(wine_env_process_identity "$pid")
        if [ -n "$identity" ] && { [ -z "$newest" ] || [ "${identity#*:}" -gt "${newest#*:}" ]; }; then
            newest=$identity
        fi
    done
    [ -z "$newest" ] || echo "$newest"
}

# Whether the persistent servers that the prefixes were booted with still run. Wine 8's server
# can abort (an assertion in its socket polling); the programs of its prefix then end at once
# with status 0 whatever they were doing, or hang, and no result of theirs counts.
# The very process is asked after, not whichever server its folder holds first: another one may
# be there for a moment, with a lower pid once the pids have wrapped. WINE_ENV_GONE says which.
wine_env_servers_run() {
    WINE_ENV_GONE=
    if [ -n "${WINE_ENV_SERVER_ID:-}" ] &&
        [ "$(wine_env_process_identity "${WINE_ENV_SERVER_ID%%:*}")" != "$WINE_ENV_SERVER_ID" ]; then
        WINE_ENV_GONE="the server of $WINEPREFIX (process ${WINE_ENV_SERVER_ID%%:*})"
        return 1
    fi
    if [ -n "${WINE_ENV_USER_SERVER_ID:-}" ] &&
        [ "$(wine_env_process_identity "${WINE_ENV_USER_SERVER_ID%%:*}")" != "$WINE_ENV_USER_SERVER_ID" ]; then
        WINE_ENV_GONE="the server of $HARVELO_TEST_USER_PREFIX (process ${WINE_ENV_USER_SERVER_ID%%:*})"
        return 1
    fi
    return 0
}

# Waits until the processes $@ have ended; false as soon as a server of the prefixes has gone.
wine_env_watch() {
    local pid running
    for (( ; ; )); do
        running=0
        for pid in "$@"; do
            if kill -0 "$pid" 2>/dev/null; then running=1; fi
        done
        wine_env_servers_run || return 1
        [ "$running" = 1 ] || return 0
        sleep 1
    done
}

# Ends every Wine process of prefix $1: once its server has died they follow it no more, and
# some of them wait for ever.
wine_env_kill_prefix() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        case $(readlink "/proc/$pid/exe" 2>/dev/null) in
            /usr/lib/wine/*) ;;
            *) continue ;;
        esac
        if tr '\0' '\n' <"$environ" 2>/dev/null | grep -qxF "WINEPREFIX=$1"; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    done
    return 0
}

# What the servers said, for a report.
wine_env_server_logs() {
    local log
    for log in "${WINE_ENV_ROOT:-}/wineserver.log" "${WINE_ENV_USER_ROOT:-}/wineserver.log"; do
        [ -s "$log" ] && sed 's/^/    /' "$log"
    done
    return 0
}

# Removes the user: its wine server, the account, what it owns in the temporary folder (its wine
# server's folder among them, which a later user of the same id would otherwise inherit) and its
# home. Says what it cannot remove. Only in the shell that made the user: the scripts that ctest
# runs inherit its name, not the duty to remove it.
wine_env_stop_unprivileged() {
    [ -n "${WINE_ENV_USER_MADE:-}${WINE_ENV_USER_ROOT:-}" ] || return 0
    wine_env_wait_unprivileged || true
    local failed=0
    if [ -n "${WINE_ENV_USER_MADE:-}" ]; then
        local tmp=${TMPDIR:-/tmp} uid=${WINE_ENV_USER_UID:-} server_dir refusal left tries=0
        server_dir=$(wine_env_server_dir "$HARVELO_TEST_USER_PREFIX" "$uid")
        if [ -d "$HARVELO_TEST_USER_PREFIX" ]; then
            wine_env_as_test_user wineserver -k >/dev/null 2>&1 || true
            wine_env_as_test_user wineserver -w >/dev/null 2>&1 || true
        fi
        # The last Wine processes may take a moment to follow their server.
        until refusal=$(userdel "$WINE_ENV_USER_MADE" 2>&1); do
            tries=$((tries + 1))
            if [ "$tries" -ge 20 ]; then
                echo "wine-env: cannot remove the user $WINE_ENV_USER_MADE: $refusal" >&2
                failed=1
                break
            fi
            sleep 0.5
        done
        if [ -n "$server_dir" ]; then rm -rf "$server_dir" || true; fi
        if [ -n "$uid" ]; then
            find "$tmp" -mindepth 1 -maxdepth 1 -uid "$uid" -exec rm -rf {} + 2>/dev/null || true
            left=$(find "$tmp" -mindepth 1 -maxdepth 1 -uid "$uid" 2>/dev/null || true)
            if [ -n "$left" ]; then
                echo "wine-env: cannot remove what the user $WINE_ENV_USER_MADE left in $tmp:" $left >&2
                failed=1
            fi
        fi
    fi
    if [ -n "${WINE_ENV_USER_ROOT:-}" ] && ! rm -rf "$WINE_ENV_USER_ROOT"; then
        echo "wine-env: cannot remove the user's folder $WINE_ENV_USER_ROOT" >&2
        failed=1
    fi
    unset HARVELO_TEST_USER HARVELO_TEST_USER_HOME HARVELO_TEST_USER_PREFIX WINE_ENV_USER_ROOT WINE_ENV_USER_MADE \
        WINE_ENV_USER_SERVER_ID \
        WINE_ENV_USER_UID
    return "$failed"
}

wine_env_stop() {
    local failed=0
    wine_env_stop_unprivileged || failed=1
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        local server_dir
        server_dir=$(wine_env_server_dir "$WINEPREFIX")
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
        # Debian's Wine makes a server folder for every prefix; upstream's one per user stays.
        if [ -n "$server_dir" ] && ! rm -rf "$server_dir"; then
            echo "wine-env: cannot remove the wine server's folder $server_dir" >&2
            failed=1
        fi
    fi
    if [ -n "${WINE_ENV_ROOT:-}" ]; then rm -rf "$WINE_ENV_ROOT"; fi
    return "$failed"
}
