#!/usr/bin/env bash
# Runs the layering check on small trees: a clean one passes, an include of a
# game header from a platform library or from the interpreter fails and is
# named, the platform libraries' tests may include the game, and the counts
# of application-header includers are right.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
check="$here/check-layers.sh"
source "$here/check-cases.sh"

# make_tree <dir>: the folders and headers the check looks at.
make_tree() {
  local t="$1"
  mkdir -p "$t/Source/CommonLibs/TWUtil/tests" "$t/Source/Lua" "$t/Source/game/luatest/Game" \
           "$t/Source/game/luatest/VERirezo" "$t/Source/game/luatest/Entity" "$t/Source/game/luatest/ScriptVM"
  printf '#pragma once\n' > "$t/Source/game/luatest/Game/GameApp.h"
  printf '#pragma once\n' > "$t/Source/game/luatest/Game/FrameClock.h"
  printf '#pragma once\n' > "$t/Source/CommonLibs/TWUtil/String.h"
  printf '#include "TWUtil/String.h"\n' > "$t/Source/CommonLibs/TWUtil/String.cpp"
  printf '#include "lua.h"\n' > "$t/Source/Lua/lapi.cpp"
  printf '#pragma once\n' > "$t/Source/Lua/lua.h"
}

# case <name> <expected status> <text expected in the output> <file=content>...
case_() {
  local name="$1" want="$2" text="$3"
  shift 3
  local t="$tmp/$name"
  make_tree "$t"
  write_files %s "$t" "$@"
  expect_run "$name" "$want" "$text" "$check" "$t"
}

case_ clean 0 "World library, entities and script host core together: 0 files"
case_ library_includes_game 1 "layering: Source/CommonLibs/TWUtil/Bad.cpp includes Source/game/luatest/Game/GameApp.h" \
  'Source/CommonLibs/TWUtil/Bad.cpp=#include "Game/GameApp.h"'
case_ library_includes_game_in_angle_brackets 1 "layering: Source/CommonLibs/TWUtil/Angle.cpp includes Source/game/luatest/Game/GameApp.h" \
  'Source/CommonLibs/TWUtil/Angle.cpp=#include <vector>
#include <Game/GameApp.h>'
case_ interpreter_includes_game_in_angle_brackets 1 "layering: Source/Lua/ldo.cpp includes Source/game/luatest/Game/FrameClock.h" \
  'Source/Lua/ldo.cpp=#include<Game/FrameClock.h>'
case_ interpreter_includes_game 1 "layering: Source/Lua/lgc.cpp includes Source/game/luatest/Game/FrameClock.h" \
  'Source/Lua/lgc.cpp=  #  include "Game/FrameClock.h"'
case_ library_header_by_full_path 1 "layering: Source/CommonLibs/TWUtil/Bad.h includes" \
  'Source/CommonLibs/TWUtil/Bad.h=#include "game/luatest/Game/GameApp.h"'
case_ library_reaches_up_by_a_relative_path 1 "layering: Source/CommonLibs/TWUtil/Rel.cpp includes Source/game/luatest/Game/GameApp.h" \
  'Source/CommonLibs/TWUtil/Rel.cpp=#include "../../game/luatest/Game/GameApp.h"'
case_ library_tests_may_include_game 0 "together: 0 files" \
  'Source/CommonLibs/TWUtil/tests/UtilTest.cpp=#include "Game/GameApp.h"'
case_ counts 0 "together: 3 files" \
  'Source/game/luatest/VERirezo/Mesh.cpp=#include "Game/GameApp.h"' \
  'Source/game/luatest/VERirezo/Light.cpp=#include "Game/FrameClock.h"' \
  'Source/game/luatest/VERirezo/tests/MeshTest.cpp=#include "Game/GameApp.h"' \
  'Source/game/luatest/Entity/Player.cpp=#include <Game/PCGameApp.h>' \
  'Source/game/luatest/ScriptVM/ScriptVM.cpp=#include "Game/GameApp.h"' \
  'Source/game/luatest/ScriptVM/ScriptCameraFuncs.cpp=#include "Game/GameApp.h"' \
  'Source/game/luatest/ScriptVM/Script_Sound.cpp=#include "Game/GameApp.h"'
case_ counts_by_folder 0 "included by 3 files of ScriptVM" \
  'Source/game/luatest/ScriptVM/ScriptVM.cpp=#include "Game/GameApp.h"' \
  'Source/game/luatest/ScriptVM/ScriptCameraFuncs.cpp=#include "Game/GameApp.h"' \
  'Source/game/luatest/ScriptVM/Script_Sound.cpp=#include "Game/GameApp.h"'

finish "layering check: all cases pass"
