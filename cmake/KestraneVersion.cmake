# The one version: project(VERSION) gives the text both programs print with
# --version (kestrane_version.h, target kestrane_version) and the Windows version
# block (the configured resource script, KESTRANE_RC_FILE). The version text in
# the window's caption is the form's own and is not touched here.
if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "The project version must have four numbers, as a Windows version block does "
                      "(got \"${PROJECT_VERSION}\")")
endif()
foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} GREATER 65535)
    message(FATAL_ERROR "Each number of the project version must fit in 16 bits (got \"${PROJECT_VERSION}\")")
  endif()
endforeach()

set(KESTRANE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestrane_version.h.in ${KESTRANE_GENERATED_DIR}/kestrane_version.h @ONLY)
add_library(kestrane_version INTERFACE)
target_include_directories(kestrane_version INTERFACE ${KESTRANE_GENERATED_DIR})

if(WIN32)
  # Names the icon and the manifest by their full paths, as the script is
  # compiled from the build folder.
  set(KESTRANE_RES_DIR ${PROJECT_SOURCE_DIR}/res)
  set(KESTRANE_RC_FILE ${KESTRANE_GENERATED_DIR}/kestrane.rc)
  configure_file(${PROJECT_SOURCE_DIR}/res/kestrane.rc.in ${KESTRANE_RC_FILE} @ONLY)
endif()
