# Sourced first by every end-to-end script, with the script's arguments:
#   SCRIPT PATH_TO_HORALIND SCREENSHOT_FOLDER
# sets E2E_PROGRAM and SHOTS, then brings in the harness (harness.sh) and the
# program's own places and steps (horalind.sh).
E2E_PROGRAM=${1:?usage: $(basename "$0") PATH_TO_HORALIND SCREENSHOT_FOLDER}
SHOTS=${2:?usage: $(basename "$0") PATH_TO_HORALIND SCREENSHOT_FOLDER}
here=$(dirname "$0")
# shellcheck source=harness.sh
source "$here/harness.sh"
# shellcheck source=horalind.sh
source "$here/horalind.sh"
