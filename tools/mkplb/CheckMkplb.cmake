# Runs mkplb on a small description and checks the scene file it writes.
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/room.txt "# a room with a chair
texture walls.tga
texture floor.tga 1 0
domain Room -1 -1 -1 1 1 1
  mesh Walls
    frag 0
    mesh Window 0 1 0
    end
  end
  place Chair global.props.Chair 1 -1 2 0 0
  vars speed = 2
  ref other.plb
  domain Attic
  end
end
")
execute_process(COMMAND ${MKPLB} ${WORK}/room.txt ${WORK}/room.plb
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mkplb failed (${status}): ${err}")
endif()
file(READ ${WORK}/room.plb head LIMIT 16 HEX)
# "PROV", version 318, flags 0, two textures.
if(NOT head STREQUAL "50524f563e0100000000000002000000")
  message(FATAL_ERROR "unexpected scene header: ${head}")
endif()
file(READ ${WORK}/room.plb all HEX)
foreach(tag 4853454d 54414445 50524353 46525452)
  if(NOT all MATCHES ${tag})
    message(FATAL_ERROR "tag ${tag} missing")
  endif()
endforeach()
if(NOT all MATCHES "6f746865722e706c6200")  # other.plb
  message(FATAL_ERROR "runtime reference missing")
endif()

# A rectangle is one fragment of two triangles: four vertices, six indices.
file(WRITE ${WORK}/quad.txt "texture floor.dds\ndomain R\n  mesh Floor\n    quad 0 -5 0 -5 10 0 0 0 0 10\n    light 2 1 0.5 0.25 0 5 0\n    light 3 1 1 1 0 0 0 0 -1 0\n  end\nend\n")
execute_process(COMMAND ${MKPLB} ${WORK}/quad.txt ${WORK}/quad.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mkplb failed on a quad (${status}): ${err}")
endif()
file(READ ${WORK}/quad.plb all HEX)
if(NOT all MATCHES "466c6f6f724c6967687431")  # FloorLight1, the second light's name
  message(FATAL_ERROR "the mesh's lights are missing")
endif()
foreach(bad "quad 0 1 2 3;quad needs a corner and two edges" "quad 4 0 0 0 1 0 0 0 0 1;quad needs a texture of the table"
            "light 1 1 1 1 0 0 0;light needs a type" "light 2 1 1;light needs a type" "light 3 1 1 1 0 0 0;a directional light needs a direction")
  list(GET bad 0 line)
  list(GET bad 1 text)
  file(WRITE ${WORK}/badquad.txt "texture floor.dds\ndomain R\n  mesh Floor\n    ${line}\n  end\nend\n")
  execute_process(COMMAND ${MKPLB} ${WORK}/badquad.txt ${WORK}/badquad.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err MATCHES "line 4: ${text}")
    message(FATAL_ERROR "bad quad '${line}' not reported: ${status} ${err}")
  endif()
endforeach()

# A sphere: more meridians, a larger fragment; a bad sphere is reported.
set(spheres)
foreach(n 8 16)
  file(WRITE ${WORK}/ball.txt "texture ball.dds\ndomain -\n  mesh Ball\n    sphere 0 0 0 0 50 ${n}\n  end\nend\n")
  execute_process(COMMAND ${MKPLB} ${WORK}/ball.txt ${WORK}/ball.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mkplb failed on a sphere of ${n} (${status}): ${err}")
  endif()
  file(SIZE ${WORK}/ball.plb size)
  list(APPEND spheres ${size})
endforeach()
list(GET spheres 0 coarse)
list(GET spheres 1 fine)
if(NOT fine GREATER coarse)
  message(FATAL_ERROR "a sphere of 16 meridians (${fine} bytes) is not larger than one of 8 (${coarse})")
endif()
foreach(bad "sphere 0 0 0 0;sphere needs a centre and a radius above 0" "sphere 0 0 0 0 -5;sphere needs a centre and a radius above 0"
            "sphere 3 0 0 0 5;sphere needs a texture of the table" "sphere 0 0 0 0 5 4;sphere's meridians are 8 to 64"
            "sphere 0 0 0 0 5 65;sphere's meridians are 8 to 64" "sphere 0 0 0 0 5 12 1;sphere's meridians are 8 to 64")
  list(GET bad 0 line)
  list(GET bad 1 text)
  file(WRITE ${WORK}/badball.txt "texture ball.dds\ndomain R\n  mesh Ball\n    ${line}\n  end\nend\n")
  execute_process(COMMAND ${MKPLB} ${WORK}/badball.txt ${WORK}/badball.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err MATCHES "line 4: ${text}")
    message(FATAL_ERROR "bad sphere '${line}' not reported: ${status} ${err}")
  endif()
endforeach()

# Skinned boxes: six rectangles, each with its joint palette, one record
# per palette entry and a weight per vertex (4 vertices): 112 bytes more per
# rectangle for one joint, 170 for a blend of two.
set(figure "texture cloth.dds\ndomain -\n  mesh Figure\n    skeleton root\n      joint root - 0 0 0\n      joint knee root 0 40 0\n    end_skeleton\n    BIND\n    box 0 -5 0 -5 5 40 5\n  end\nend\n")
string(REPLACE "    end_skeleton\n" "" figure "${figure}")
set(sizes)
foreach(bind "bind -" "bind knee" "bind knee root 0.25")
  string(REPLACE "BIND" "${bind}" text "${figure}")
  file(WRITE ${WORK}/figure.txt "${text}")
  execute_process(COMMAND ${MKPLB} ${WORK}/figure.txt ${WORK}/figure.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mkplb failed on '${bind}' (${status}): ${err}")
  endif()
  file(SIZE ${WORK}/figure.plb size)
  list(APPEND sizes ${size})
endforeach()
list(GET sizes 0 plain)
list(GET sizes 1 one)
list(GET sizes 2 two)
math(EXPR one "${one} - ${plain}")
math(EXPR two "${two} - ${plain}")
if(NOT one EQUAL 672 OR NOT two EQUAL 1020)
  message(FATAL_ERROR "skinning of a box: ${one} and ${two} bytes more, not 672 and 1020")
endif()
foreach(bad "bind elbow;bind: no joint elbow in the mesh's skeletons" "bind knee root;bind: the weight of knee is a number from 0 to 1"
            "bind knee root 1.5;bind: the weight of knee is a number from 0 to 1" "bind;bind needs a joint, or -"
            "box 0 1 1 1 0 0 0;box needs its lowest and its highest corner" "box 3 0 0 0 1 1 1;box needs a texture of the table"
            "quad 0 0 0 0 1 0 0 0 1 0 4;quad's repeats are two numbers above 0"
            "quad 0 0 0 0 1 0 0 0 1 0 4 0;quad's repeats are two numbers above 0"
            "trigger Talk 0 0 0 1 1;trigger needs a name, its lowest and its highest corner"
            "trigger Talk 0 0 0 1 0 1;trigger needs a name, its lowest and its highest corner")
  list(GET bad 0 line)
  list(GET bad 1 text)
  file(WRITE ${WORK}/badfigure.txt "texture cloth.dds\ndomain -\n  mesh Figure\n    skeleton root\n      joint root - 0 0 0\n      joint knee root 0 40 0\n    ${line}\n  end\nend\n")
  execute_process(COMMAND ${MKPLB} ${WORK}/badfigure.txt ${WORK}/badfigure.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err MATCHES "badfigure.txt: line 7: ${text}")
    message(FATAL_ERROR "bad line '${line}' not reported with its file and line: ${status} ${err}")
  endif()
endforeach()

# A trigger volume: its name (length 5 with the zero), then the box's centre
# (2, 0.5, -1) and its half extents round it.
file(WRITE ${WORK}/trigger.txt "domain -\n  mesh Room\n    trigger Talk 1 0 -3 3 1 1\n  end\nend\n")
execute_process(COMMAND ${MKPLB} ${WORK}/trigger.txt ${WORK}/trigger.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mkplb failed on a trigger (${status}): ${err}")
endif()
file(READ ${WORK}/trigger.plb all HEX)
# 2, 0.5, -1; rotation 0; -1 -0.5 -2; 1 0.5 2
if(NOT all MATCHES "0500000054616c6b00000000400000003f000080bf000000000000000000000000000080bf000000bf000000c00000803f0000003f00000040")
  message(FATAL_ERROR "the trigger record is not the box round its centre: ${all}")
endif()
file(WRITE ${WORK}/bad.txt "mesh Loose\n")
execute_process(COMMAND ${MKPLB} ${WORK}/bad.txt ${WORK}/bad.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "line 1: mesh outside a domain")
  message(FATAL_ERROR "bad description not reported: ${status} ${err}")
endif()
execute_process(COMMAND ${MKPLB} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "usage error not reported")
endif()
file(REMOVE_RECURSE ${WORK})
