# Runs mkplb on a mesh with skeletons and collision rectangles: the joints
# are written, the collision tree is the one mkcollision builds over the
# same triangles, and misplaced joints and rectangles are reported.
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/figure.txt "texture skin.dds
domain -
  mesh Figure
    quad 0 -1 0 0 2 0 0 0 3 0
    solid -10 0 -10 0 0 20 20 0 0
    skeleton bodyRoot
      joint bodyRoot - 0 0 0
      joint spine bodyRoot 0 1 0
      joint head spine 0 2 0
      joint arm spine 1 0 0
    skeleton hat
      joint hat - 0 0 0
  end
end
")
execute_process(COMMAND ${MKPLB} ${WORK}/figure.txt ${WORK}/figure.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mkplb failed (${status}): ${err}")
endif()
file(READ ${WORK}/figure.plb all HEX)
# Two skeletons, the second named "hat" with its one joint "hat".
if(NOT all MATCHES "02000000[0-9a-f]*626f6479526f6f74[0-9a-f]*7370696e65[0-9a-f]*68656164[0-9a-f]*61726d[0-9a-f]*686174[0-9a-f]*686174")
  message(FATAL_ERROR "the skeletons are missing or out of order: ${all}")
endif()

# The rectangle as two triangles, solid on the side facing up.
file(WRITE ${WORK}/floor.tri "v -10 0 -10\nv -10 0 10\nv 10 0 10\nv 10 0 -10\nf 0 3 1 0x400\nf 1 3 2 0x400\n")
execute_process(COMMAND ${MKCOLLISION} 318 ${WORK}/floor.tri ${WORK}/floor.col RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mkcollision failed (${status}): ${err}")
endif()
file(READ ${WORK}/floor.col tree HEX)
# The tree follows the mesh's flag 1 for "has a tree".
if(NOT all MATCHES "01000000${tree}")
  message(FATAL_ERROR "the mesh's collision tree is not mkcollision's tree of the rectangle")
endif()
# Surface flags of its own: 0x401 in the tree's triangles.
file(WRITE ${WORK}/flags.txt "domain -\n  mesh M\n    solid -10 0 -10 0 0 20 20 0 0 0x401\n  end\nend\n")
execute_process(COMMAND ${MKPLB} ${WORK}/flags.txt ${WORK}/flags.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
file(WRITE ${WORK}/flags.tri "v -10 0 -10\nv -10 0 10\nv 10 0 10\nv 10 0 -10\nf 0 3 1 0x401\nf 1 3 2 0x401\n")
execute_process(COMMAND ${MKCOLLISION} 318 ${WORK}/flags.tri ${WORK}/flags.col OUTPUT_QUIET)
file(READ ${WORK}/flags.plb all HEX)
file(READ ${WORK}/flags.col tree HEX)
if(NOT status EQUAL 0 OR NOT all MATCHES "01000000${tree}")
  message(FATAL_ERROR "the surface flags of a solid were not written: ${err}")
endif()

# Rectangles that rise (a wall with its height along the first edge, one
# with it along the second): each triangle starts with a level edge, the
# top or the bottom, and its third corner lies off that edge, so that the
# top edge found from either triangle is the wall's top, never the diagonal.
file(WRITE ${WORK}/wall.txt "domain -\n  mesh M\n    solid 0 0 0 0 50 0 0 0 -500 0x405\n    solid 0 0 0 0 0 -500 0 50 0 0x405\n  end\nend\n")
execute_process(COMMAND ${MKPLB} ${WORK}/wall.txt ${WORK}/wall.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
file(WRITE ${WORK}/wall.tri "v 0 0 0\nv 0 50 0\nv 0 50 -500\nv 0 0 -500\nv 0 0 0\nv 0 0 -500\nv 0 50 -500\nv 0 50 0\n"
     "f 0 3 1 0x405\nf 2 1 3 0x405\nf 5 4 7 0x405\nf 7 6 5 0x405\n")
execute_process(COMMAND ${MKCOLLISION} 318 ${WORK}/wall.tri ${WORK}/wall.col OUTPUT_QUIET)
file(READ ${WORK}/wall.plb all HEX)
file(READ ${WORK}/wall.col tree HEX)
if(NOT status EQUAL 0 OR NOT all MATCHES "01000000${tree}")
  message(FATAL_ERROR "a rising rectangle's triangles do not start along its level edges: ${err}")
endif()

foreach(bad
    "joint a - 0 0 0;line 3: joint outside a skeleton"
    "skeleton s\n    joint a b 0 0 0;line 4: joint a: no joint b before it"
    "skeleton s\n    joint a - 0 0 0\n    joint b - 0 0 0;line 5: skeleton s has a root already"
    "skeleton s\n    joint a - 0 0 0\n    joint b a 0 0;line 5: joint needs a name, a parent and a position"
    "skeleton s\n    joint a - 0 0 0\n    joint b a 0 0 0\n    joint c b 0 0 0\n    joint d a 0 0 0\n    joint e c 0 0 0;line 8: joint e: the joints must follow their parents"
    "skeleton s;line 4: skeleton s has no joints"
    "solid 0 0 0 1 0 0;line 3: solid needs a corner and two edges"
    "solid 0 0 0 1 0 0 0 0 1 physical;line 3: solid's surface flags are a number")
  list(GET bad 0 lines)
  list(GET bad 1 text)
  string(REPLACE "\\n" "\n" lines "${lines}")
  file(WRITE ${WORK}/bad.txt "domain -\n  mesh M\n    ${lines}\n  end\nend\n")
  execute_process(COMMAND ${MKPLB} ${WORK}/bad.txt ${WORK}/bad.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err MATCHES "${text}")
    message(FATAL_ERROR "bad lines '${lines}' not reported as '${text}': ${status} ${err}")
  endif()
endforeach()
file(WRITE ${WORK}/loose.txt "domain -\n  solid 0 0 0 1 0 0 0 0 1\nend\n")
execute_process(COMMAND ${MKPLB} ${WORK}/loose.txt ${WORK}/loose.plb RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "line 2: solid outside a mesh")
  message(FATAL_ERROR "a solid outside a mesh was not reported: ${status} ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
