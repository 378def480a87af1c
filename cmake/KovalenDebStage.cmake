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
# A spelling override stays only while a file it names holds the word:
# some of them are bytes of machine code that spell a word by chance, which
# another compiler run may not repeat (lintian fails on an unused override).
file(STRINGS "${CPACK_KOVALEN_LINTIAN_OVERRIDES}" _lines)
set(_kept "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^[^#]*: spelling-error-in-binary ([^ ]+) [^ ]+ \\[([^]]+)\\]$")
    set(_word "${CMAKE_MATCH_1}")
    file(GLOB _named "${CPACK_TEMPORARY_DIRECTORY}/${CMAKE_MATCH_2}")
    set(_found FALSE)
    foreach(_file IN LISTS _named)
      file(STRINGS "${_file}" _hits REGEX "${_word}")
      if(_hits)
        set(_found TRUE)
      endif()
    endforeach()
    if(NOT _found)
      continue()
    endif()
  endif()
  string(APPEND _kept "${_line}\n")
endforeach()
file(WRITE "${_overrides}/${CPACK_PACKAGE_NAME}" "${_kept}")
