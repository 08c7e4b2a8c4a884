# Real JPEG files for the bezel tests, drawn at build time with ImageMagick
# into bin/bezel-pictures beside the test program. Each is a grid of solid
# colour cells, so pixels read back from the screen are easy to judge;
# bezel_test.cpp describes the same grids.
# ImageMagick's own convert, not a wrapper earlier on the PATH.
find_program(QOVA_CONVERT NAMES convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(bezel_dir ${CMAKE_BINARY_DIR}/bin/bezel-pictures)
# 8x8 chroma blocks keep the colours crisp at the cell edges.
set(bezel_jpeg -strip -sampling-factor 1x1 -quality 90)

# 1600 x 1200, split at x 800 and y 600: red, green / yellow, blue.
set(quad -size 1600x1200 "xc:rgb(40,60,220)"
  -fill "rgb(220,30,30)" -draw "rectangle 0,0 799,599"
  -fill "rgb(30,200,60)" -draw "rectangle 800,0 1599,599"
  -fill "rgb(230,210,40)" -draw "rectangle 0,600 799,1199")
# 1200 x 1600, split at x 600 and y 600, 1000:
# cyan, magenta / orange, purple / white, teal.
set(bands -size 1200x1600 "xc:rgb(20,140,140)"
  -fill "rgb(40,210,230)" -draw "rectangle 0,0 599,599"
  -fill "rgb(220,40,200)" -draw "rectangle 600,0 1199,599"
  -fill "rgb(240,140,20)" -draw "rectangle 0,600 599,999"
  -fill "rgb(120,40,160)" -draw "rectangle 600,600 1199,999"
  -fill "rgb(235,235,235)" -draw "rectangle 0,1000 599,1599")
# 320 x 240 mid grey: a picture that must not be the one shown.
set(decoy -size 320x240 "xc:rgb(128,128,128)")

set(bezel_pictures)
foreach(spec "quad-baseline;quad;" "quad-progressive;quad;-interlace;JPEG"
             "bands-progressive;bands;-interlace;JPEG" "decoy-baseline;decoy;")
  list(POP_FRONT spec name grid)
  set(out ${bezel_dir}/${name}.jpg)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bezel_dir}
    COMMAND ${QOVA_CONVERT} ${${grid}} ${bezel_jpeg} ${spec} ${out}
    DEPENDS ${CMAKE_CURRENT_LIST_FILE}
    VERBATIM)
  list(APPEND bezel_pictures ${out})
endforeach()
add_custom_target(bezel_pictures DEPENDS ${bezel_pictures})
add_dependencies(qova_e2e_tests bezel_pictures qova)
