# Sourced by the Windows scripts: a fresh wine prefix in a temporary folder, with a home folder of
# its own (so the user's documents folder that wine links stays inside it), file names in UTF-8, no
# crash debugger and no offer to install Mono or Gecko. The caller runs `wine_prefix_cleanup` on exit.
#   wine_prefix_start x11|null     x11: wine's X11 driver on $DISPLAY (real windows on Xvfb);
#                                  null: no window system
wine_prefix_start() {
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/carvex-wine.XXXXXX")
  export WINEPREFIX WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  # Wine keeps Windows file names as Unix names in the locale's character set: in the C locale
  # (ASCII) a name that is not ASCII cannot be made at all. In UTF-8 every Windows name can.
  export LC_ALL=C.UTF-8
  export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
  mkdir -p "$WINEPREFIX/home"
  export HOME="$WINEPREFIX/home"
  timeout 300 wine wineboot --init >/dev/null 2>&1
  if [ "$1" = null ]; then
    timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  fi
  timeout 60 wineserver -w
}

wine_prefix_cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
}
