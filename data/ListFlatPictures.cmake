# Lists the TGA pictures under a folder that are one flat colour, one
# "flat: <path under the folder>" line each, in name order:
#
#   cmake -DPICTURES=<folder> -P ListFlatPictures.cmake
include(${CMAKE_CURRENT_LIST_DIR}/FlatPicture.cmake)
file(GLOB_RECURSE pictures RELATIVE ${PICTURES} ${PICTURES}/*.tga)
list(SORT pictures)
foreach(picture ${pictures})
  flat_picture(${PICTURES}/${picture} flat)
  if(flat)
    message("flat: ${picture}")
  endif()
endforeach()
