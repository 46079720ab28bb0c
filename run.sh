#!/usr/bin/env bash
# Installs what is missing, builds, and starts the certificate program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
frx_install_packages
frx_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRX_BENCH=OFF
exec ./build/app/vodcert "$@"
