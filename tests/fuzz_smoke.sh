#!/usr/bin/env bash
# The fuzz targets for a few seconds each: the kept regression cases, the seeds the asset
# generator makes, then fresh inputs. They are built with clang into a folder of their own
# beside the calling build ($1). ./run-fuzzers runs them for longer.
set -uo pipefail
build=$(cd "${1:?usage: fuzz_smoke.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v clang++-14 >/dev/null && ! command -v clang++ >/dev/null; then
  echo "SKIPPED: no clang to build the fuzz targets (scripts/install-deps installs it)"
  exit 77
fi
exec "$root/fuzz/run.sh" "$build/fuzz" "${KORVANDEL_FUZZ_SECONDS:-4}"
