# Shared by run.sh, test.sh and bench.sh: phase timing and the build.
VELMAR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELMAR_BUILD=${VELMAR_BUILD:-$VELMAR_ROOT/build}

velmar_phase_start=$SECONDS
velmar_phase() {
  local now=$SECONDS
  [ -n "${velmar_phase_name:-}" ] && \
    printf '== %s took %d s\n' "$velmar_phase_name" $((now - velmar_phase_start))
  velmar_phase_name=$1
  velmar_phase_start=$now
  [ -n "$1" ] && printf '== %s\n' "$1"
  return 0
}

velmar_build() {
  local type=${VELMAR_BUILD_TYPE:-RelWithDebInfo}
  cmake -S "$VELMAR_ROOT" -B "$VELMAR_BUILD" -DCMAKE_BUILD_TYPE="$type" ${VELMAR_CMAKE_ARGS:-} >/dev/null
  cmake --build "$VELMAR_BUILD" -j "$(nproc)"
}
