# Run by cpack on the installed files before they are packed, as Debian's
# own tools treat a package: the programs stripped of symbols and of the
# compilers' .comment and .note sections; their debug information, when the
# build made one (-g), kept in the build tree under debug/ by build ID, with
# a link to it from each program; every folder 0755, whatever the umask of
# the one who built it.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(NOT IS_DIRECTORY "${root}/usr")
  message(FATAL_ERROR "no installed files under ${root}")
endif()
find_program(OBJCOPY objcopy REQUIRED)
find_program(READELF readelf REQUIRED)
file(GLOB programs "${root}/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND env LC_ALL=C ${READELF} -S -n "${program}" OUTPUT_VARIABLE sections
                  COMMAND_ERROR_IS_FATAL ANY)
  if(sections MATCHES "\\.debug_info" AND sections MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    set(debug "${CPACK_HORALIND_DEBUG_DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
    get_filename_component(debug_dir "${debug}" DIRECTORY)
    file(MAKE_DIRECTORY "${debug_dir}")
    execute_process(COMMAND ${OBJCOPY} --only-keep-debug "${program}" "${debug}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  execute_process(COMMAND ${OBJCOPY} --strip-all --remove-section=.comment --remove-section=.note
                          "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${root}/*")
foreach(folder IN LISTS folders "${root}/usr")
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
