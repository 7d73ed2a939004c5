# Sourced by scripts/run and scripts/test: the compiler cache and the trees' configuration, in one
# place, so that either script reuses the regular tree the other built instead of configuring it
# anew (a changed cmake argument would reconfigure and recompile it).
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Hits across clones in other folders (CI builds a fresh clone elsewhere).
export CCACHE_BASEDIR=$ROOT
export CCACHE_NOHASHDIR=1

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  # A tree configured with another compiler starts afresh: cmake would otherwise clear its cache for
  # the new compiler and drop every other setting given here with it (the sanitizers, the unity build).
  local want="" arg
  for arg in "$@"; do
    case $arg in -DCMAKE_CXX_COMPILER=*) want=${arg#-DCMAKE_CXX_COMPILER=} ;; esac
  done
  if [ -f "$dir/CMakeCache.txt" ]; then
    local have
    have=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
    if [ -n "$want" ] && [ "$(basename "$have")" != "$want" ]; then
      rm -rf "$dir"
    elif [ -z "$want" ] && [[ "$(basename "$have")" == clang* ]]; then
      rm -rf "$dir"
    fi
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
}

# The regular tree, build/: the client scripts/run starts and the tests scripts/test runs first.
# Unity units (see CMakeLists.txt); scripts/standalone proves that every source also compiles alone.
configure_regular() {
  configure "$ROOT/build" -DZERATH_WERROR=ON -DZERATH_UNITY=ON
}
