# CLI11 (the command line) and nlohmann-json (its JSON output): header-only,
# from Debian's packages libcli11-dev and nlohmann-json3-dev, for both
# systems. The Windows build's compiler must not see the rest of
# /usr/include (Linux's own headers), so both builds get a directory that
# holds links to these two alone.
set(SODREL_HEADER_ONLY_INCLUDE ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${SODREL_HEADER_ONLY_INCLUDE})
foreach(dir CLI nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: install libcli11-dev and nlohmann-json3-dev")
  endif()
  if(NOT EXISTS ${SODREL_HEADER_ONLY_INCLUDE}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${SODREL_HEADER_ONLY_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(sodrel_header_only INTERFACE)
target_include_directories(sodrel_header_only SYSTEM INTERFACE ${SODREL_HEADER_ONLY_INCLUDE})
