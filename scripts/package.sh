#!/usr/bin/env bash
# Installs what is missing, builds a release tree in build-package/ (prefix /usr, no tests)
# and makes the Debian package of it there: build-package/velmar_<version>_<arch>.deb,
# which installs with `apt install ./build-package/velmar_*.deb`. Its dependencies are
# those of the programs' shared libraries plus the MariaDB ODBC driver.
set -euo pipefail
source "$(dirname "$0")/common.sh"
VELMAR_BUILD=$VELMAR_ROOT/build-package

velmar_phase "install"
"$VELMAR_ROOT/scripts/install-deps.sh"
velmar_phase "build"
cmake -S "$VELMAR_ROOT" -B "$VELMAR_BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELMAR_BUILD_TESTS=OFF -DVELMAR_BUILD_BENCH=OFF >/dev/null
cmake --build "$VELMAR_BUILD" -j "$(nproc)"
velmar_phase "package"
rm -f "$VELMAR_BUILD"/velmar_*.deb
(cd "$VELMAR_BUILD" && cpack -G DEB >/dev/null)
velmar_phase ""
deb=$(ls "$VELMAR_BUILD"/velmar_*.deb)
echo "$deb"
dpkg-deb --field "$deb" Package Version Architecture Depends
