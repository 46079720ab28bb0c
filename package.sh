#!/usr/bin/env bash
# Builds the Debian package of the program: build/package/vodcert_<version>_<arch>.deb
# (installs missing system packages and builds first, as ./test.sh does).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
frx_install_packages
frx_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cpack --config build/CPackConfig.cmake -B build/package
ls -1 build/package/vodcert_*.deb
