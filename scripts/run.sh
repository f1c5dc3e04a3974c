#!/usr/bin/env bash
# Set-up and build, then start the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/ui/horalind
