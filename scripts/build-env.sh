# Sourced by the scripts: the compiler cache they share. Paths relative to the checkout,
# so a fresh clone in another folder hits the same cache. A HOME that is unset, empty or
# not writable (a service account, a bare container) puts the cache in the temporary folder.
cache_home=${XDG_CACHE_HOME:-}
if [ -z "$cache_home" ]; then
  if [ -n "${HOME:-}" ] && [ -w "${HOME}" ]; then cache_home=$HOME/.cache; else cache_home=${TMPDIR:-/tmp}/velmor-$(id -u)-cache; fi
fi
export CCACHE_DIR=${CCACHE_DIR:-$cache_home/velmor-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
unset cache_home
