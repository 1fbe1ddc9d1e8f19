# Builds the sample game's data from data/sample with the project's tools:
# the package QuillomarData2.pkg (everything the game reads through its
# file manager) and the loose files beside the executable.
#
#   cmake -DSRC=data/sample -DSHADERS=data/Workresource -DFPO=<assembled
#         pixel shaders> -DOUT=<folder of the executable> -DSTAGE=<work folder>
#         -DMKPLB=... -DMKLUB=... -DMKLPF=... -DMKDDS=... -DMKPKG=... -DMKRIFF=... -DMKTWF=...
#         -DMKJAN=... -DMKEVE=... -DMKZOE=... -DMKTONES=...
#         -P BuildSample.cmake
#
# A tool that fails stops the build with the name of the file it was given.

# Paths given relative are taken from the folder the command runs in (the
# file commands below would take RELATIVE paths from nowhere and find
# nothing, without a word).
foreach(var SRC SHADERS FPO OUT STAGE MKPLB MKLUB MKLPF MKDDS MKPKG MKRIFF MKTWF MKJAN MKEVE MKZOE MKTONES)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "sample data: -D${var}=<path> is missing")
  endif()
  get_filename_component(${var} "${${var}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
endforeach()

# What the source folder must hold: a missing piece would build a package
# that the game cannot start on. Every missing piece is named at once.
set(missing "")
if(NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "sample data: the source folder ${SRC} does not exist")
endif()
foreach(dir Loose scripts Levels Localization Fonts Textures Characters GlobalModels Anims Sounds Movies)
  if(NOT IS_DIRECTORY "${SRC}/${dir}")
    list(APPEND missing "${SRC}/${dir}/")
  endif()
endforeach()
foreach(file Loose/scripts/boot.lua TextureStandIns.txt TextureFlatByDesign.txt StandIn.tga)
  if(NOT EXISTS "${SRC}/${file}" OR IS_DIRECTORY "${SRC}/${file}")
    list(APPEND missing "${SRC}/${file}")
  endif()
endforeach()
foreach(dir "${SHADERS}/VertexShaders" "${FPO}")
  if(NOT IS_DIRECTORY "${dir}")
    list(APPEND missing "${dir}/")
  endif()
endforeach()
foreach(tool MKPLB MKLUB MKLPF MKDDS MKPKG MKRIFF MKTWF MKJAN MKEVE MKZOE MKTONES)
  if(NOT EXISTS "${${tool}}" OR IS_DIRECTORY "${${tool}}")
    list(APPEND missing "${${tool}} (-D${tool})")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "sample data: missing:\n  ${missing}")
endif()

function(sample_run file)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "sample data: ${file}: ${out}${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})

# The files the game reads only from its folder: the boot script, and the
# script classes compiled into the pack that start-up reads.
file(REMOVE_RECURSE ${OUT}/WorkResource/scripts)
file(COPY ${SRC}/Loose/ DESTINATION ${OUT}/WorkResource)
file(MAKE_DIRECTORY ${OUT}/WorkResource/scripts/packfile)
sample_run(${SRC}/scripts ${MKLPF} ${SRC}/scripts ${OUT}/WorkResource/scripts/packfile/common.lpf)

# Sound banks, read from the folder beside the game: wave banks (.isb) and
# sound banks (.icb) from their RIFF descriptions, named as the description.
# The generated sounds (mktones) lie beside copies of the descriptions, whose
# "file" fields name them, in a work folder of their own (not packed).
set(sounds ${STAGE}-sounds)
file(REMOVE_RECURSE ${OUT}/WorkResource/Sounds ${sounds})
file(MAKE_DIRECTORY ${OUT}/WorkResource/Sounds ${sounds})
sample_run(${sounds} ${MKTONES} ${sounds})
file(GLOB banks ${SRC}/Sounds/*.txt)
foreach(desc ${banks})
  get_filename_component(name ${desc} NAME_WE)
  file(STRINGS ${desc} form REGEX "^RIFF " LIMIT_COUNT 1)
  if(form MATCHES "isbf")
    set(ext isb)
  else()
    set(ext icb)
  endif()
  file(COPY ${desc} DESTINATION ${sounds})
  sample_run(${desc} ${MKRIFF} ${sounds}/${name}.txt ${OUT}/WorkResource/Sounds/${name}.${ext})
endforeach()

# Images become DDS textures. The tools that turn many small files each
# take every pair of its files in one run: a run's start-up costs more than
# most files' work.
file(GLOB_RECURSE images RELATIVE ${SRC}/Textures ${SRC}/Textures/*.tga)
set(pairs "")
foreach(image ${images})
  get_filename_component(dir ${image} DIRECTORY)
  get_filename_component(name ${image} NAME_WE)
  file(MAKE_DIRECTORY ${STAGE}/Textures/${dir})
  list(APPEND pairs ${SRC}/Textures/${image} ${STAGE}/Textures/${dir}/${name}.dds)
endforeach()

# Stand-ins for the textures the sample has no picture of its own for (a
# picture of its own, in any letter case, wins).
set(own_images "")
foreach(image ${images})
  string(REGEX REPLACE "\\.tga$" "" image "${image}")
  string(TOLOWER "${image}" image)
  list(APPEND own_images "${image}")
endforeach()
file(STRINGS ${SRC}/TextureStandIns.txt standins REGEX "^[^#]")
set(standin_count 0)
foreach(standin ${standins})
  string(TOLOWER "${standin}" key)
  list(FIND own_images "${key}" own)
  if(NOT own EQUAL -1)
    continue()
  endif()
  get_filename_component(dir "${standin}" DIRECTORY)
  file(MAKE_DIRECTORY "${STAGE}/Textures/${dir}")
  list(APPEND pairs ${SRC}/StandIn.tga "${STAGE}/Textures/${standin}.dds")
  math(EXPR standin_count "${standin_count} + 1")
endforeach()
if(pairs)
  sample_run(${SRC}/Textures ${MKDDS} ${pairs})
endif()
# A picture of one flat colour (every pixel the same colour and alpha) is a
# stand-in too, unless TextureFlatByDesign.txt lists it ("<path under
# Textures>: <why it is flat>"); each such picture is named.
include(${CMAKE_CURRENT_LIST_DIR}/FlatPicture.cmake)
file(STRINGS ${SRC}/TextureFlatByDesign.txt flat_lines REGEX "^[^#]")
set(flat_by_design "")
foreach(line ${flat_lines})
  if(NOT line MATCHES "^([^:]+\\.tga): *[^ ]")
    message(FATAL_ERROR "sample data: TextureFlatByDesign.txt: \"${line}\" is not \"<picture>.tga: <why it is flat>\"")
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" key)
  list(APPEND flat_by_design "${key}")
endforeach()
set(flat_count 0)
foreach(image ${images})
  string(TOLOWER "${image}" key)
  list(FIND flat_by_design "${key}" listed)
  if(NOT listed EQUAL -1)
    continue()
  endif()
  flat_picture(${SRC}/Textures/${image} flat)
  if(flat)
    message(STATUS "sample data: Textures/${image} is one flat colour (a stand-in)")
    math(EXPR flat_count "${flat_count} + 1")
  endif()
endforeach()
math(EXPR standin_count "${standin_count} + ${flat_count}")
message(STATUS "sample data: ${standin_count} stand-in textures (TextureStandIns.txt, and ${flat_count} pictures of one flat colour not in TextureFlatByDesign.txt)")

# The shaders: vertex shader sources and assembled pixel shaders.
file(COPY ${SHADERS}/VertexShaders DESTINATION ${STAGE})
file(GLOB fpos ${FPO}/*.fpo)
file(COPY ${fpos} DESTINATION ${STAGE}/PixelShaders/fpo)

# Scenes from their text descriptions, in their folders under Levels.
file(GLOB_RECURSE levels RELATIVE ${SRC}/Levels ${SRC}/Levels/*.txt)
foreach(level ${levels})
  get_filename_component(dir ${level} DIRECTORY)
  get_filename_component(name ${level} NAME_WE)
  file(MAKE_DIRECTORY ${STAGE}/Levels/${dir})
  sample_run(${SRC}/Levels/${level} ${MKPLB} ${SRC}/Levels/${level} ${STAGE}/Levels/${dir}/${name}.plb)
endforeach()

# Character meshes (single-mesh scenes) from their text descriptions, read
# as "characters/<path>.plb", and the global models as "GlobalModels/<path>.plb".
file(GLOB_RECURSE meshes RELATIVE ${SRC}/Characters ${SRC}/Characters/*.txt)
foreach(mesh ${meshes})
  get_filename_component(dir ${mesh} DIRECTORY)
  get_filename_component(name ${mesh} NAME_WE)
  file(MAKE_DIRECTORY ${STAGE}/characters/${dir})
  sample_run(${SRC}/Characters/${mesh} ${MKPLB} ${SRC}/Characters/${mesh} ${STAGE}/characters/${dir}/${name}.plb)
endforeach()
file(GLOB_RECURSE models RELATIVE ${SRC}/GlobalModels ${SRC}/GlobalModels/*.txt)
foreach(model ${models})
  get_filename_component(dir ${model} DIRECTORY)
  get_filename_component(name ${model} NAME_WE)
  file(MAKE_DIRECTORY ${STAGE}/GlobalModels/${dir})
  sample_run(${SRC}/GlobalModels/${model} ${MKPLB} ${SRC}/GlobalModels/${model} ${STAGE}/GlobalModels/${dir}/${name}.plb)
endforeach()

# Animations from their text descriptions (Anims/<path>.txt becomes
# anims/<path>.jan), and action tables as they are.
file(GLOB_RECURSE anims RELATIVE ${SRC}/Anims ${SRC}/Anims/*.txt)
set(pairs "")
foreach(anim ${anims})
  get_filename_component(dir ${anim} DIRECTORY)
  get_filename_component(name ${anim} NAME_WE)
  file(MAKE_DIRECTORY ${STAGE}/anims/${dir})
  list(APPEND pairs ${SRC}/Anims/${anim} ${STAGE}/anims/${dir}/${name}.jan)
endforeach()
if(pairs)
  sample_run(${SRC}/Anims ${MKJAN} ${pairs})
endif()
# Event tracks beside the animations: Anims/<path>.events becomes
# anims/<path>.eve, which the animation cache reads with <path>.jan (each
# line a channel, a frame and the event: channel 1 plays a sound cue from the
# entity, as the player's footsteps do).
file(GLOB_RECURSE eventtracks RELATIVE ${SRC}/Anims ${SRC}/Anims/*.events)
set(pairs "")
foreach(track ${eventtracks})
  get_filename_component(dir ${track} DIRECTORY)
  get_filename_component(name ${track} NAME_WE)
  file(MAKE_DIRECTORY ${STAGE}/anims/${dir})
  list(APPEND pairs ${SRC}/Anims/${track} ${STAGE}/anims/${dir}/${name}.eve)
endforeach()
if(pairs)
  sample_run(${SRC}/Anims ${MKEVE} ${pairs})
endif()
file(GLOB_RECURSE actiontables RELATIVE ${SRC}/Anims ${SRC}/Anims/*.asd)
foreach(table ${actiontables})
  get_filename_component(dir ${table} DIRECTORY)
  file(COPY ${SRC}/Anims/${table} DESTINATION ${STAGE}/anims/${dir})
endforeach()

# String tables compiled into chunks.
file(GLOB_RECURSE tables RELATIVE ${SRC}/Localization ${SRC}/Localization/*.lua)
foreach(table ${tables})
  get_filename_component(dir ${table} DIRECTORY)
  get_filename_component(name ${table} NAME_WE)
  file(MAKE_DIRECTORY ${STAGE}/Localization/${dir})
  sample_run(${SRC}/Localization/${table} ${MKLUB} ${SRC}/Localization/${table} ${STAGE}/Localization/${dir}/${name}.lub)
endforeach()

# Fonts: glyph grids become ".twf" fonts read as "<name>_lin.twf"; the
# options of mktwf (cell size, baseline, format) are in <name>.mktwf.
file(GLOB fonts ${SRC}/Fonts/*.tga)
foreach(font ${fonts})
  get_filename_component(name ${font} NAME_WE)
  file(STRINGS ${SRC}/Fonts/${name}.mktwf options)
  separate_arguments(options UNIX_COMMAND "${options}")
  file(MAKE_DIRECTORY ${STAGE}/fonts)
  sample_run(${font} ${MKTWF} ${options} ${font} ${STAGE}/fonts/${name}_lin.twf)
endforeach()

# Movies, read from the folder beside the game: Movies/<name>/ holds the
# pictures in the order of their names, Movies/<name>.mkzoe the options of
# mkzoe (frame rate, quantiser, frames a picture), and the sound track is
# Movies/<name>.txt (a wave file described for mkriff) when there is one,
# else the track of that name that mktones made (22050 Hz mono). Its
# subtitles, Movies/<name>.tws (a line code and its start and end in
# milliseconds a line; the logo's file is empty: it says nothing), lie
# beside it, where the game looks for them while subtitles are on.
file(REMOVE_RECURSE ${OUT}/WorkResource/cutScenes/prerendered)
file(MAKE_DIRECTORY ${OUT}/WorkResource/cutScenes/prerendered ${STAGE}/movies)
file(GLOB movies ${SRC}/Movies/*.mkzoe)
foreach(movie ${movies})
  get_filename_component(name ${movie} NAME_WE)
  file(STRINGS ${movie} options)
  separate_arguments(options UNIX_COMMAND "${options}")
  file(GLOB frames ${SRC}/Movies/${name}/*.tga)
  list(SORT frames)
  if(EXISTS ${SRC}/Movies/${name}.txt)
    sample_run(${SRC}/Movies/${name}.txt ${MKRIFF} ${SRC}/Movies/${name}.txt ${STAGE}/movies/${name}.wav)
    set(track -wav 0 ${STAGE}/movies/${name}.wav)
  else()
    set(track -raw 0 22050 1 ${sounds}/${name}.pcm)
  endif()
  sample_run(${movie} ${MKZOE} ${options} ${track} ${OUT}/WorkResource/cutScenes/prerendered/${name}.zoe ${frames})
  if(EXISTS ${SRC}/Movies/${name}.tws)
    file(COPY ${SRC}/Movies/${name}.tws DESTINATION ${OUT}/WorkResource/cutScenes/prerendered)
  endif()
endforeach()

sample_run(${OUT}/QuillomarData2.pkg ${MKPKG} ${STAGE} ${OUT}/QuillomarData2.pkg)
