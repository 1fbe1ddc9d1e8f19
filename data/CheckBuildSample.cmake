# Runs BuildSample.cmake the way docs/making-levels.md shows it, from a work
# folder with relative paths: a small data folder of one's own is built
# whole (its level, picture, string table and scripts reach the package),
# and a source folder that is missing or lacks the layout, or a missing
# tool, fails the command with a message naming what is missing.
#   cmake -DBUILD_SAMPLE=<BuildSample.cmake> -DSAMPLE=<data/sample> -DSHADERS=<data/Workresource>
#         -DFPO=<assembled pixel shaders> -DTOOLS=<folder of the tools> -DWORK=<work folder> -P CheckBuildSample.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# A data folder with the sample's layout and a little in it: one level, one
# picture, one string table, the boot script and the script classes.
set(mine ${WORK}/my-data)
foreach(dir Loose Levels Localization/English Fonts Textures/Mine Characters GlobalModels Anims Sounds Movies)
  file(MAKE_DIRECTORY ${mine}/${dir})
endforeach()
file(COPY ${SAMPLE}/Loose/ DESTINATION ${mine}/Loose)
file(COPY ${SAMPLE}/scripts DESTINATION ${mine})
file(COPY ${SAMPLE}/StandIn.tga DESTINATION ${mine})
file(WRITE ${mine}/TextureStandIns.txt "# none\n")
file(WRITE ${mine}/TextureFlatByDesign.txt "# none\n")
file(COPY ${SAMPLE}/Levels/CAKC.txt DESTINATION ${mine}/Levels)
file(RENAME ${mine}/Levels/CAKC.txt ${mine}/Levels/MYLV.txt)
file(COPY ${SAMPLE}/Textures/FXTextures/TK_Reticle.tga DESTINATION ${mine}/Textures/Mine)
file(COPY ${SAMPLE}/Localization/English/CA_StringTable.lua DESTINATION ${mine}/Localization/English)

set(tools "")
foreach(tool mkplb mklub mklpf mkdds mkpkg mkriff mktwf mkjan mkeve mkzoe mktones)
  string(TOUPPER ${tool} var)
  list(APPEND tools -D${var}=${TOOLS}/${tool})
endforeach()

# build(<result prefix> <SRC as given> [more -D arguments]): runs the
# command in the work folder, with every other path relative to it too.
function(build prefix src)
  file(RELATIVE_PATH shaders ${WORK} ${SHADERS})
  file(RELATIVE_PATH fpo ${WORK} ${FPO})
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${src} -DSHADERS=${shaders} -DFPO=${fpo} -DOUT=my-game
                          -DSTAGE=my-game-stage ${tools} ${ARGN} -P ${BUILD_SAMPLE}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${prefix}_status ${status} PARENT_SCOPE)
  set(${prefix}_out "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures 0)
macro(fail)
  message(SEND_ERROR ${ARGN})
  math(EXPR failures "${failures} + 1")
endmacro()

build(ok my-data)
if(NOT ok_status EQUAL 0)
  fail("the relative data folder did not build (${ok_status}): ${ok_out}")
endif()
foreach(built my-game-stage/Levels/MYLV.plb my-game-stage/Textures/Mine/TK_Reticle.dds
        my-game-stage/Localization/English/CA_StringTable.lub my-game/WorkResource/scripts/boot.lua
        my-game/WorkResource/scripts/packfile/common.lpf my-game/QuillomarData2.pkg)
  if(NOT EXISTS ${WORK}/${built})
    fail("a relative data folder's build did not make ${built}:\n${ok_out}")
  endif()
endforeach()
# The package names the level, the picture and the string table (its
# directory holds base names in lower case).
file(READ ${WORK}/my-game/QuillomarData2.pkg pkg HEX)
foreach(name mylv tk_reticle ca_stringtable)
  string(HEX "${name}" hex)
  string(FIND "${pkg}" "${hex}" at)
  if(at EQUAL -1)
    fail("the package does not name ${name}")
  endif()
endforeach()

# What is missing is named; the command fails.
file(MAKE_DIRECTORY ${WORK}/bare/Loose/scripts ${WORK}/bare/Levels)
file(WRITE ${WORK}/bare/Loose/scripts/boot.lua "")
set(cases
  "no-data|the source folder ${WORK}/no-data does not exist"
  "bare|${WORK}/bare/Localization/"
  "bare|${WORK}/bare/TextureStandIns.txt"
  "bare|${WORK}/bare/scripts/"
  "my-data|${WORK}/nowhere/mkplb (-DMKPLB)|-DMKPLB=nowhere/mkplb")
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 src)
  list(GET case 1 want)
  set(extra "")
  list(LENGTH case n)
  if(n GREATER 2)
    list(SUBLIST case 2 -1 extra)
  endif()
  build(bad ${src} ${extra})
  if(bad_status EQUAL 0)
    fail("SRC=${src} ${extra}: the command succeeded:\n${bad_out}")
  endif()
  # CMake wraps its error messages at spaces.
  string(REGEX REPLACE "[ \n]+" " " flat "${bad_out}")
  string(FIND "${flat}" "${want}" at)
  if(at EQUAL -1)
    fail("SRC=${src} ${extra}: no \"${want}\" in:\n${bad_out}")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failures")
endif()
file(REMOVE_RECURSE ${WORK})
