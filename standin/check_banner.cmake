# Post-build check: the banner must sit at the file offset the free-play
# patch overwrites, or the patched copy would corrupt something else.
#   cmake -DEXE=<brambleton.exe> -P check_banner.cmake
set(offset 87404)
set(expected "BRAMBLETON  ")
file(SIZE "${EXE}" size)
math(EXPR needed "${offset} + 12")
if(size LESS needed)
  message(FATAL_ERROR "${EXE} is ${size} bytes, needs at least ${needed}")
endif()
file(READ "${EXE}" found OFFSET ${offset} LIMIT 12 HEX)
string(HEX "${expected}" want)
if(NOT found STREQUAL want)
  message(FATAL_ERROR "${EXE}: bytes at ${offset} are ${found}, expected '${expected}' (${want})")
endif()
