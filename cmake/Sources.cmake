# Every folder under Source/ compiles into one engine library; the folders
# call each other in cycles, so they cannot be separate libraries. The game
# takes it statically and is one executable. The instrumented test build
# makes it a shared library instead: its hundred-odd programs (tests, tools,
# fuzz harnesses, benchmarks) would each carry a 50 MB copy of the engine,
# ten gigabytes in all and one long link apiece.
# The program entry (UnixMain.cpp) holds `main` and is compiled only into
# the executable and into its own tests.

set(QUILLOMAR_ENTRY ${PROJECT_SOURCE_DIR}/Source/game/luatest/UnixMain/UnixMain.cpp)

file(GLOB_RECURSE ENGINE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/Source/*.cpp ${PROJECT_SOURCE_DIR}/Source/*.c)
list(FILTER ENGINE_SOURCES EXCLUDE REGEX "/tests/")
list(REMOVE_ITEM ENGINE_SOURCES ${QUILLOMAR_ENTRY})

if(QUILLOMAR_SHARED_ENGINE)
  add_library(quillomar_engine SHARED ${ENGINE_SOURCES})
else()
  add_library(quillomar_engine STATIC ${ENGINE_SOURCES})
endif()
quillomar_unity_batches(quillomar_engine ${QUILLOMAR_UNITY_BATCH} ${ENGINE_SOURCES})
# The engine is optimised as fully as the release game is, in every build:
# the tests' games spend most of their time in it. Under the sanitizers a
# hall test's games took a quarter less CPU at -O2 than at -O1 (58 s
# against 78, side by side), for a few seconds more compile time apiece.
target_compile_options(quillomar_engine PRIVATE ${QUILLOMAR_COVERAGE_FLAGS} -O2)
target_include_directories(quillomar_engine PUBLIC
  ${PROJECT_SOURCE_DIR}/Source
  ${PROJECT_SOURCE_DIR}/Source/CommonLibs
  ${PROJECT_SOURCE_DIR}/Source/game/luatest
  ${MOJOSHADER_INCLUDE_DIR})
target_link_libraries(quillomar_engine PUBLIC
  PkgConfig::SDL PkgConfig::OPENAL PkgConfig::VORBISFILE
  ${MOJOSHADER_LIBRARY} Threads::Threads ${CMAKE_DL_LIBS} m)

# Programs that run the engine take every object of the library: script
# natives register themselves from static objects in files nothing else
# refers to, and a plain static link would leave those files out. Every
# program and helper library links it this way (CMake refuses one library
# linked both whole and plain into one program). A shared engine keeps all
# its objects anyway.
if(QUILLOMAR_SHARED_ENGINE)
  set(QUILLOMAR_ENGINE_WHOLE quillomar_engine)
else()
  set(QUILLOMAR_ENGINE_WHOLE "$<LINK_LIBRARY:WHOLE_ARCHIVE,quillomar_engine>")
endif()

# Writers that tests, tools and fuzz seeds share are small libraries that use
# the engine's headers; the programs that take them link the engine
# themselves (linked through both, its objects would come twice).
function(quillomar_engine_headers target)
  target_include_directories(${target} PUBLIC $<TARGET_PROPERTY:quillomar_engine,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} PUBLIC PkgConfig::SDL PkgConfig::OPENAL)
endfunction()

# The interpreter tests' chunk writer serves the tools, fuzz harnesses and
# benchmarks that write compiled chunks: compiled once for all of them.
add_library(quillomar_chunk_writer STATIC ${PROJECT_SOURCE_DIR}/Source/Lua/tests/ChunkWriter.cpp)
target_include_directories(quillomar_chunk_writer PUBLIC
  ${PROJECT_SOURCE_DIR}/Source/Lua ${PROJECT_SOURCE_DIR}/Source/Lua/tests)
quillomar_engine_headers(quillomar_chunk_writer)

set(SANITIZER_SUPPORT "")
set(TEST_SANITIZER_SUPPORT "")
if(QUILLOMAR_ASAN)
  set(SANITIZER_SUPPORT ${PROJECT_SOURCE_DIR}/cmake/AsanKeepDriver.cpp)
  # The test programs skip the leak check in death tests' children.
  set(TEST_SANITIZER_SUPPORT ${SANITIZER_SUPPORT} ${PROJECT_SOURCE_DIR}/cmake/TestLeakCheck.cpp)
endif()

add_executable(quillomar ${QUILLOMAR_ENTRY} ${SANITIZER_SUPPORT})
target_link_libraries(quillomar PRIVATE ${QUILLOMAR_ENGINE_WHOLE})

# Tests: one executable per folder that has a tests/ subfolder.
enable_testing()
set(QUILLOMAR_TESTS_PER_SHARD 30 CACHE STRING "Tests of one program run in one process")

# Test programs share one precompiled header of GoogleTest and the engine
# headers most tests include; it is compiled once, in a target of its own
# with the same flags as the test programs.
# Test code is compiled without optimisation: it is mostly assertions, which
# are slow to optimise and quick to run; the engine it drives is optimised.
set(QUILLOMAR_TEST_OPT -O0)
add_library(quillomar_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/TestPch.cpp)
target_compile_options(quillomar_test_pch PRIVATE ${QUILLOMAR_TEST_OPT})
target_link_libraries(quillomar_test_pch PRIVATE quillomar_engine GTest::gmock GTest::gtest)
target_compile_definitions(quillomar_test_pch PRIVATE
  QUILLOMAR_EXE="$<TARGET_FILE:quillomar>"
  QUILLOMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
if(QUILLOMAR_PCH)
  target_precompile_headers(quillomar_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/TestPch.h)
endif()
function(quillomar_test_pch target)
  if(QUILLOMAR_PCH)
    target_precompile_headers(${target} REUSE_FROM quillomar_test_pch)
  endif()
endfunction()
file(GLOB_RECURSE TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Source/*.cpp)
list(FILTER TEST_SOURCES INCLUDE REGEX "/tests/[^/]*\\.cpp$")
set(TEST_DIRS "")
foreach(src ${TEST_SOURCES})
  get_filename_component(dir ${src} DIRECTORY)
  list(APPEND TEST_DIRS ${dir})
endforeach()
list(REMOVE_DUPLICATES TEST_DIRS)

foreach(tdir ${TEST_DIRS})
  get_filename_component(owner ${tdir} DIRECTORY)
  get_filename_component(name ${owner} NAME)
  set(target ${name}_tests)
  file(GLOB srcs CONFIGURE_DEPENDS ${tdir}/*.cpp)
  add_executable(${target} ${srcs} ${TEST_SANITIZER_SUPPORT})
  target_compile_options(${target} PRIVATE ${QUILLOMAR_TEST_OPT})
  quillomar_test_pch(${target})
  quillomar_unity_batches(${target} ${QUILLOMAR_UNITY_BATCH} ${srcs})
  target_link_libraries(${target} PRIVATE ${QUILLOMAR_ENGINE_WHOLE} GTest::gmock GTest::gtest GTest::gtest_main)
  if(name STREQUAL "UnixMain")
    # Its games get their keys from the test's own X connection.
    target_link_libraries(${target} PRIVATE X11)
  endif()
  target_include_directories(${target} PRIVATE ${tdir} ${owner})
  target_compile_definitions(${target} PRIVATE
    QUILLOMAR_EXE="$<TARGET_FILE:quillomar>"
    QUILLOMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${target} quillomar)
  # A test program runs as a few shards: each shard is one process that
  # runs every n-th test of the program (GoogleTest's own sharding), so that
  # the suite starts a few dozen processes, not one per test, and still
  # spreads over every core. The count of tests is read off the sources.
  set(count 0)
  foreach(src ${srcs})
    file(STRINGS ${src} tests REGEX "^ *(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(LENGTH tests n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  # The program entry's tests run the whole game, most of them for tens of
  # seconds each, every run on an X server of its own: a few to a shard.
  # Its recorded plays (the tests of *EndToEndTest.cpp), minutes each, run
  # as entries of their own, <folder>.<suite> labelled recorded_play, side
  # by side with the shards, which leave them out.
  set(per_shard ${QUILLOMAR_TESTS_PER_SHARD})
  set(plays "")
  if(name STREQUAL "UnixMain")
    set(per_shard 4)
    foreach(src ${srcs})
      if(src MATCHES "EndToEndTest\\.cpp$")
        file(STRINGS ${src} tests REGEX "^ *TEST\\(")
        foreach(t ${tests})
          string(REGEX REPLACE "^ *TEST\\(([A-Za-z0-9_]+),.*" "\\1" suite "${t}")
          list(APPEND plays ${suite})
          math(EXPR count "${count} - 1")
        endforeach()
      endif()
    endforeach()
  endif()
  set(shard_args "")
  if(plays)
    list(REMOVE_DUPLICATES plays)
    set(left_out "")
    foreach(play ${plays})
      list(APPEND left_out "${play}.*")
    endforeach()
    list(JOIN left_out ":" shard_args)
    set(shard_args "--gtest_filter=-${shard_args}")
  endif()
  math(EXPR shards "(${count} + ${per_shard} - 1) / ${per_shard}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  # The input tests move the one pointer of their display: one at a time.
  set(lock "")
  if(name STREQUAL "DirectX")
    set(lock RESOURCE_LOCK x_pointer)
  endif()
  # Where ctest has no times of its own yet (a fresh clone, as CI runs), it
  # starts the tests by their COST, highest first: the recorded plays
  # (below), then the program entry's shards (minutes each: games started
  # one after the other), then the Game tests' shards, then the rest, which
  # take seconds. On two cores the cheap tests then fill the end of the run
  # instead of one core idling while a long shard, started last, runs on.
  set(cost 0)
  if(name STREQUAL "UnixMain")
    set(cost 100)
  elseif(name STREQUAL "Game")
    set(cost 50)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}.${i} COMMAND ${target} ${shard_args})
    set_tests_properties(${name}.${i} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}"
      LABELS ${name}
      COST ${cost}
      TIMEOUT 900 ${lock})
  endforeach()
  # The long recorded plays start first, so that none of them trails the run.
  foreach(play ${plays})
    add_test(NAME ${name}.${play} COMMAND ${target} --gtest_filter=${play}.*)
    set_tests_properties(${name}.${play} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      LABELS "${name};recorded_play"
      COST 1000
      TIMEOUT 900)
  endforeach()
endforeach()

# The layering check: the platform libraries and the interpreter include no
# game header; it also prints how many engine files include the
# application's headers. Its own cases run on small trees of their own.
add_test(NAME Layering.check COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-layers.sh ${PROJECT_SOURCE_DIR})
add_test(NAME Layering.cases COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-layers-test.sh)
set_tests_properties(Layering.check Layering.cases PROPERTIES LABELS Layering TIMEOUT 120)
# The test sources compile in unity batches: no two test files of a folder
# define a helper of one name (a call could take the neighbour's).
add_test(NAME Layering.test_names COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-test-names.sh ${PROJECT_SOURCE_DIR}/Source)
add_test(NAME Layering.test_names_cases COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-test-names-test.sh)
set_tests_properties(Layering.test_names Layering.test_names_cases PROPERTIES LABELS Layering TIMEOUT 120)

# The debug server's tests take free ports; one test takes the real ones
# (TCP 40001, UDP 40002/40003), one program at a time.
if(TARGET DebugServer_tests)
  add_test(NAME DebugServer.real_ports COMMAND DebugServer_tests --gtest_filter=DebugServerRealPorts.*)
  set_tests_properties(DebugServer.real_ports PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    ENVIRONMENT "QUILLOMAR_REAL_PORTS=1" LABELS DebugServer TIMEOUT 120 RESOURCE_LOCK debug_server_ports)
endif()

# The bench of the input-mode and camera tests: a library beside the Game
# tests, kept out of the engine and linked by the Game test program.
set(CONTROL_HARNESS_DIR ${PROJECT_SOURCE_DIR}/Source/game/luatest/Game/tests/harness)
if(TARGET Game_tests AND EXISTS ${CONTROL_HARNESS_DIR})
  file(GLOB control_harness_srcs CONFIGURE_DEPENDS ${CONTROL_HARNESS_DIR}/*.cpp)
  add_library(quillomar_control_harness STATIC ${control_harness_srcs})
  quillomar_engine_headers(quillomar_control_harness)
  target_compile_options(quillomar_control_harness PRIVATE ${QUILLOMAR_TEST_OPT})
  target_include_directories(quillomar_control_harness PUBLIC ${CONTROL_HARNESS_DIR})
  target_link_libraries(Game_tests PRIVATE quillomar_control_harness)
  # The natives that switch the input modes are tested on the same bench.
  if(TARGET ScriptVM_tests)
    target_link_libraries(ScriptVM_tests PRIVATE quillomar_control_harness)
  endif()
  # The dialogue manager's tests use its overlay recorder and sound answers.
  if(TARGET DialogManager_tests)
    target_link_libraries(DialogManager_tests PRIVATE quillomar_control_harness)
  endif()
  # The HUD's and the journal's tests draw on the same bench.
  if(TARGET UI_tests)
    target_link_libraries(UI_tests PRIVATE quillomar_control_harness)
  endif()
  # The powers' tests use its player, logging scripts and sound recorder.
  if(TARGET Entity_tests)
    target_link_libraries(Entity_tests PRIVATE quillomar_control_harness)
  endif()
  if(TARGET UIIngameMenu_tests)
    target_link_libraries(UIIngameMenu_tests PRIVATE quillomar_control_harness)
  endif()
endif()

# The front-end test driver: the real application under the X display with
# frames stepped and the overlay read back; the menu tests use it.
set(FRONTEND_DRIVER_DIR ${PROJECT_SOURCE_DIR}/Source/game/luatest/Game/tests/frontend)
if(TARGET quillomar_control_harness AND EXISTS ${FRONTEND_DRIVER_DIR})
  file(GLOB frontend_driver_srcs CONFIGURE_DEPENDS ${FRONTEND_DRIVER_DIR}/*.cpp)
  add_library(quillomar_frontend_driver STATIC ${frontend_driver_srcs})
  quillomar_engine_headers(quillomar_frontend_driver)
  target_compile_options(quillomar_frontend_driver PRIVATE ${QUILLOMAR_TEST_OPT})
  target_include_directories(quillomar_frontend_driver PUBLIC ${FRONTEND_DRIVER_DIR})
  target_link_libraries(quillomar_frontend_driver PUBLIC quillomar_control_harness)
  # The game it starts needs stand-in claw meshes, written with the scene writer.
  target_link_libraries(quillomar_frontend_driver PRIVATE quillomar_scene_writer)
  target_link_libraries(Game_tests PRIVATE quillomar_frontend_driver)
endif()

# The table runner and argument sweep of the script native tests: a library
# beside the script host's tests, kept out of the engine.
set(NATIVE_TABLE_DIR ${PROJECT_SOURCE_DIR}/Source/game/luatest/ScriptVM/tests/nativetable)
if(TARGET ScriptVM_tests AND EXISTS ${NATIVE_TABLE_DIR})
  file(GLOB native_table_srcs CONFIGURE_DEPENDS ${NATIVE_TABLE_DIR}/*.cpp)
  add_library(quillomar_native_table STATIC ${native_table_srcs})
  quillomar_engine_headers(quillomar_native_table)
  target_compile_options(quillomar_native_table PRIVATE ${QUILLOMAR_TEST_OPT})
  target_include_directories(quillomar_native_table PUBLIC ${NATIVE_TABLE_DIR})
  target_link_libraries(ScriptVM_tests PRIVATE quillomar_native_table)
endif()

if(EXISTS ${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt)
  add_subdirectory(tools)
endif()
# The debugger's pipe test drives qdbg against a test game.
if(TARGET DebugServer_tests AND TARGET qdbg)
  target_compile_definitions(DebugServer_tests PRIVATE QUILLOMAR_QDBG="$<TARGET_FILE:qdbg>")
  add_dependencies(DebugServer_tests qdbg)
endif()
# The sample game's data, built with the tools.
if(EXISTS ${PROJECT_SOURCE_DIR}/data/CMakeLists.txt)
  add_subdirectory(data)
endif()
if(QUILLOMAR_BENCH AND EXISTS ${PROJECT_SOURCE_DIR}/benchmarks/CMakeLists.txt)
  add_subdirectory(benchmarks)
endif()
if(QUILLOMAR_FUZZ AND EXISTS ${PROJECT_SOURCE_DIR}/fuzz/CMakeLists.txt)
  add_subdirectory(fuzz)
endif()
