# Every shipped program carries a version resource made from the one version
# in the top-level project() call.
set(QOVA_PRODUCT_NAME qova)

# qova_version_resource(<target> <description>): adds the resource, with the
# program's own description and file name, to <target>.
function(qova_version_resource target description)
  get_target_property(QOVA_RC_NAME ${target} OUTPUT_NAME)
  if(NOT QOVA_RC_NAME)
    set(QOVA_RC_NAME ${target})
  endif()
  set(QOVA_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
