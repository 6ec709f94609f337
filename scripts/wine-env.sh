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

# Boots the prefix WINEPREFIX and keeps its server up; its log goes to $1.
wine_env_boot() {
    # Wine's background processes inherit whatever pipes their first starter holds: keep the
    # caller's output away from them.
    wineboot -i </dev/null >"$1" 2>&1
    wineserver -w
    wineserver -p
    # One long-lived process keeps services.exe and friends up between test programs.
    (wine cmd /c "ping -n 86400 127.0.0.1 >NUL" </dev/null >/dev/null 2>&1 &)
    sleep 1
}

wine_env_start() {
    WINE_ENV_ROOT=$(mktemp -d "${WINE_ENV_BASE:-${TMPDIR:-/tmp}}/harvelo-wine.XXXXXX")
    export WINEPREFIX="$WINE_ENV_ROOT/prefix"
    wine_env_boot "$WINE_ENV_ROOT/wineboot.log"
}

# Runs a command as the test user, with that user's home and prefix.
wine_env_as_test_user() {
    setpriv --reuid="$HARVELO_TEST_USER" --regid="$(id -g "$HARVELO_TEST_USER")" --init-groups \
        env HOME="$HARVELO_TEST_USER_HOME" USER="$HARVELO_TEST_USER" LOGNAME="$HARVELO_TEST_USER" \
        WINEPREFIX="$HARVELO_TEST_USER_PREFIX" "$@"
}

# Makes the user and its home, and boots its prefix in the background (wine_env_wait_unprivileged
# waits for it). Does nothing unless run as root.
wine_env_start_unprivileged() {
    [ "$(id -u)" = 0 ] || return 0
    export HARVELO_TEST_USER="harvelo-test-$$"
    useradd --no-create-home --no-user-group --shell /usr/sbin/nologin "$HARVELO_TEST_USER"
    WINE_ENV_USER_ROOT=$(mktemp -d "${WINE_ENV_BASE:-${TMPDIR:-/tmp}}/harvelo-wine-user.XXXXXX")
    chown "$HARVELO_TEST_USER" "$WINE_ENV_USER_ROOT"
    export HARVELO_TEST_USER_HOME="$WINE_ENV_USER_ROOT"
    export HARVELO_TEST_USER_PREFIX="$WINE_ENV_USER_ROOT/prefix"
    # Wine refuses a prefix that another user owns: this one is made by the user itself.
    wine_env_as_test_user bash -c "$(declare -f wine_env_boot); wine_env_boot '$WINE_ENV_USER_ROOT/wineboot.log'" \
        </dev/null >/dev/null 2>&1 &
    WINE_ENV_USER_BOOT=$!
}

wine_env_wait_unprivileged() {
    if [ -n "${WINE_ENV_USER_BOOT:-}" ]; then
        wait "$WINE_ENV_USER_BOOT"
        WINE_ENV_USER_BOOT=
    fi
}

# Only in the shell that made the user: the scripts that ctest runs inherit its name, not the
# duty to remove it.
wine_env_stop_unprivileged() {
    [ -n "${WINE_ENV_USER_ROOT:-}" ] || return 0
    wine_env_wait_unprivileged || true
    if [ -d "${HARVELO_TEST_USER_PREFIX:-}" ]; then
        wine_env_as_test_user wineserver -k >/dev/null 2>&1 || true
        wine_env_as_test_user wineserver -w >/dev/null 2>&1 || true
    fi
    userdel "$HARVELO_TEST_USER" >/dev/null 2>&1 || true
    if [ -n "${WINE_ENV_USER_ROOT:-}" ]; then rm -rf "$WINE_ENV_USER_ROOT"; fi
    unset HARVELO_TEST_USER HARVELO_TEST_USER_HOME HARVELO_TEST_USER_PREFIX WINE_ENV_USER_ROOT
}

wine_env_stop() {
    wine_env_stop_unprivileged
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
    fi
    if [ -n "${WINE_ENV_ROOT:-}" ]; then rm -rf "$WINE_ENV_ROOT"; fi
}
