#!/usr/bin/env bash
# The same set-up as test.sh, then starts the game with the arguments given.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

BUILD="$QUILLOMAR_ROOT/build"
quillomar_install_missing
quillomar_configure "$BUILD" -DCMAKE_BUILD_TYPE=Release
# The game, its sample data beside it, the sound-output probe, and the
# script debugger and gameplay-log listener that README.md's steps use.
cmake --build "$BUILD" -j "$(quillomar_jobs)" --target quillomar quillomar_sample_data alprobe qdbg gpllisten

# A machine without a sound card (or sound server) gets OpenAL Soft's silent
# output from a configuration file of our own instead of the game's
# "no audio device" start-up failure.
if ! "$BUILD/tools/alprobe" >/dev/null 2>&1; then
  conf="$BUILD/alsoft-null.conf"
  printf '[general]\ndrivers = null\n' >"$conf"
  export ALSOFT_CONF="$conf"
  unset ALSOFT_DRIVERS
  echo "run.sh: OpenAL finds no output device; the game plays on OpenAL Soft's silent output ($conf)" >&2
fi

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" "$BUILD/quillomar" "$@"
fi
exec "$BUILD/quillomar" "$@"
