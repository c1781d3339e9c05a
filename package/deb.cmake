# SPDX-License-Identifier: MIT
# The Debian package, built by `cpack` (scripts/package): what `cmake --install` puts in place,
# stripped, plus what Debian asks of every package and a plain install does not need: compressed
# manual pages, the changelog and the copyright file (deb_staging.cmake adds them).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klarwort)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The KLARWORT developers <klarwort@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
# CPack hands on to its scripts only the variables that begin with CPACK_.
set(CPACK_KLARWORT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KLARWORT_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_KLARWORT_TONE_PROGRAM ${CMAKE_INSTALL_LIBEXECDIR}/klarwort/${KLARWORT_TONE_PROGRAM})
set(CPACK_KLARWORT_DATADIR ${CMAKE_INSTALL_DATADIR})
set(CPACK_KLARWORT_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_KLARWORT_MANDIR ${CMAKE_INSTALL_MANDIR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tone program loads alsa-lib when the tune is due, so the linker does not name it: without it
# the tune is silent.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis, then the extended description: English, then German. CPack indents the lines
# after the first itself; a lone "." keeps the blank line between the two languages.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[convert an HTML page to plain text in a German dialogue
KLARWORT turns an HTML page into a plain text file. It is a console
program in the style of the PC text-mode era: it asks in German for the
page and for the name of the text file (or derives it: klarwort
seite.htm writes SEITE.TXT), cuts out every tag, reports the size of
the page and plays a short rising tune when the file is written. Texts
on the screen and in the files are code page 437. F3 and F2 lead to a
small hidden command console.
.
KLARWORT wandelt eine HTML-Seite in eine reine Textdatei um. Das
Konsolenprogramm im Stil der PC-Textmodus-Zeit fragt auf Deutsch nach
der Seite und nach dem Namen der Textdatei (oder leitet ihn ab:
klarwort seite.htm schreibt SEITE.TXT), schneidet alle Tags heraus,
meldet die Größe der Seite und spielt eine kurze aufsteigende Melodie,
wenn die Datei geschrieben ist. Texte auf dem Bildschirm und in den
Dateien sind in Codepage 437. Hinter F3 und F2 liegt eine kleine
versteckte Befehlskonsole.]=])

include(CPack)
