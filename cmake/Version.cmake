# The version of both programs is the top project's VERSION. This configures
# it into cli/version.h under BINARY_DIR/configured, which the targets get
# as an include directory; a build of its own (the fuzz targets) reads the
# version from the top CMakeLists.txt, so that it is set in one place.
function(sveltix_configure_version source_dir binary_dir)
  if(PROJECT_NAME STREQUAL "sveltix")
    set(version ${PROJECT_VERSION})
  else()
    file(STRINGS ${source_dir}/CMakeLists.txt line REGEX "^project\\(sveltix VERSION ")
    string(REGEX REPLACE "^project\\(sveltix VERSION ([0-9.]+).*" "\\1" version "${line}")
  endif()
  set(PROJECT_VERSION ${version})
  configure_file(${source_dir}/cli/version.h.in ${binary_dir}/configured/cli/version.h @ONLY)
endfunction()
