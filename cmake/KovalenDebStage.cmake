# Run by cpack on the staged files before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): removes the .comment and .note sections from
# every ELF file, as dh_strip does beyond CPack's own strip, and adds the
# package's lintian overrides (Debian's own place for them, so
# `cmake --install` does not install them).
file(GLOB_RECURSE _files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_file ${_files})
  if(IS_SYMLINK "${_file}")
    continue()
  endif()
  file(READ "${_file}" _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${_file}"
      RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
      message(FATAL_ERROR "strip failed on ${_file}")
    endif()
  endif()
endforeach()
set(_overrides "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
file(MAKE_DIRECTORY "${_overrides}")
file(COPY_FILE "${CPACK_KOVALEN_LINTIAN_OVERRIDES}" "${_overrides}/${CPACK_PACKAGE_NAME}")
