# SPDX-License-Identifier: MIT
# Run by CPack in the staging directory, before the .deb is made: what Debian asks of a package
# beyond the plain install. Manual pages and the changelog are compressed with gzip -9n, as
# Debian's tools compress them, and the copyright file is the licence in Debian's machine-readable
# form.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(source ${CPACK_KLARWORT_SOURCE_DIR})
set(docdir ${root}/${CPACK_KLARWORT_DOCDIR})

function(compress file)
  execute_process(COMMAND gzip -9n ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

# CPack has stripped the programs; the compiler's notes in .comment go as well, as Debian's own
# tools take them out.
foreach(program ${CPACK_KLARWORT_BINDIR}/klarwort ${CPACK_KLARWORT_TONE_PROGRAM})
  execute_process(COMMAND ${CPACK_OBJCOPY_EXECUTABLE} --remove-section=.comment ${root}/${program}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objcopy ${program} failed")
  endif()
endforeach()

# klarwort is linked statically on purpose, which lintian takes for a shared library; it is told
# why.
file(MAKE_DIRECTORY ${root}/${CPACK_KLARWORT_DATADIR}/lintian/overrides)
file(COPY_FILE ${source}/package/lintian-overrides
     ${root}/${CPACK_KLARWORT_DATADIR}/lintian/overrides/klarwort)

file(GLOB_RECURSE pages ${root}/${CPACK_KLARWORT_MANDIR}/*.1)
foreach(page ${pages})
  compress(${page})
endforeach()

file(COPY_FILE ${source}/package/changelog ${docdir}/changelog)
compress(${docdir}/changelog)

# LICENSE: a title line, a blank line, the copyright line, a blank line, the licence text.
file(READ ${source}/LICENSE licence)
if(NOT licence MATCHES "^[^\n]*\n\nCopyright \\(c\\) ([^\n]*)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has not the form this script expects")
endif()
set(holder ${CMAKE_MATCH_1})
set(text ${CMAKE_MATCH_2})
# In the copyright format the licence text is indented, and a blank line is a lone " .".
string(REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")
file(WRITE ${docdir}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: KLARWORT\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${text}\n")
