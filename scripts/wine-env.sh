# Sourced by the scripts: a private Wine prefix with a persistent server, as on a Russian Windows.
# Sets WINEPREFIX and friends; call wine_env_start before using Wine and wine_env_stop at the end.

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ru_RU.UTF-8
export LC_ALL=ru_RU.UTF-8
unset DISPLAY

wine_env_start() {
    WINE_ENV_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/harvelo-wine.XXXXXX")
    export WINEPREFIX="$WINE_ENV_ROOT/prefix"
    # Wine's background processes inherit whatever pipes their first starter holds: keep the
    # caller's output away from them.
    wineboot -i </dev/null >"$WINE_ENV_ROOT/wineboot.log" 2>&1
    wineserver -w
    wineserver -p
    # One long-lived process keeps services.exe and friends up between test programs.
    (wine cmd /c "ping -n 86400 127.0.0.1 >NUL" </dev/null >/dev/null 2>&1 &)
    sleep 1
}

wine_env_stop() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
    fi
    if [ -n "${WINE_ENV_ROOT:-}" ]; then rm -rf "$WINE_ENV_ROOT"; fi
}
