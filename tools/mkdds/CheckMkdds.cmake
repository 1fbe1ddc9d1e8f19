# mkdds turns a TGA image into a DDS texture with its mipmap chain, and
# refuses what it cannot turn.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# An image whose alpha is 255 throughout becomes X8R8G8B8 (pixel format flags
# 0x40, 24 bits, no alpha mask at bytes 80..107), one with real transparency
# A8R8G8B8 (flags 0x41, 32 bits, alpha mask 0xFF000000). Both keep 4 bytes a
# texel: 128 header bytes and 4 x (32x32 + 16x16 + ... + 1x1) texel bytes.
foreach(case "checker32.tga;X8R8G8B8;4000000000000000180000000000ff0000ff0000ff00000000000000"
             "halo32.tga;A8R8G8B8;4100000000000000200000000000ff0000ff0000ff000000000000ff")
  list(GET case 0 image)
  list(GET case 1 format)
  list(GET case 2 pixelformat)
  execute_process(COMMAND ${MKDDS} ${IMAGES}/${image} ${WORK}/out.dds RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "32x32, 6 levels, ${format}")
    message(FATAL_ERROR "mkdds failed on ${image} (${status}): ${out} ${err}")
  endif()
  # "DDS ", header size 124; height 32 and width 32 at bytes 12 and 16; six
  # levels at byte 28.
  file(READ ${WORK}/out.dds head LIMIT 32 HEX)
  if(NOT head MATCHES "^444453207c000000........2000000020000000................06000000$")
    message(FATAL_ERROR "unexpected DDS header of ${image}: ${head}")
  endif()
  file(READ ${WORK}/out.dds pf OFFSET 80 LIMIT 28 HEX)
  if(NOT pf MATCHES "^${pixelformat}$")
    message(FATAL_ERROR "unexpected pixel format of ${image}: ${pf}")
  endif()
  file(SIZE ${WORK}/out.dds size)
  if(NOT size EQUAL 5588)
    message(FATAL_ERROR "unexpected size ${size} of ${image}")
  endif()
endforeach()

foreach(args "" "${IMAGES}/checker32.tga;${WORK}/a.dds;${IMAGES}/halo32.tga")
  execute_process(COMMAND ${MKDDS} ${args} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 2)
    message(FATAL_ERROR "usage error not reported for '${args}'")
  endif()
endforeach()
file(WRITE ${WORK}/text.tga "not an image")
# Several pairs in one run, each as alone; a failing pair stops the run there
# and names its file.
execute_process(COMMAND ${MKDDS} ${IMAGES}/checker32.tga ${WORK}/a.dds ${IMAGES}/halo32.tga ${WORK}/b.dds
                        ${WORK}/text.tga ${WORK}/c.dds ${IMAGES}/halo32.tga ${WORK}/d.dds
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${WORK}/out.dds alone HEX)
file(READ ${WORK}/b.dds second HEX)
if(NOT status EQUAL 1 OR NOT out MATCHES "X8R8G8B8.*A8R8G8B8" OR NOT second STREQUAL alone OR EXISTS ${WORK}/c.dds
   OR EXISTS ${WORK}/d.dds OR NOT err MATCHES "text.tga")
  message(FATAL_ERROR "pairs in one run (${status}): ${out} ${err}")
endif()
execute_process(COMMAND ${MKDDS} ${WORK}/text.tga ${WORK}/bad.dds RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR EXISTS ${WORK}/bad.dds OR NOT err MATCHES "text.tga")
  message(FATAL_ERROR "damaged image not reported: ${status} ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
