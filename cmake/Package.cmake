# The installation for every prefix at once, as a Linux user installs a tool:
# the install component "system", which a plain `cmake --install` leaves out
# (that one fills a program directory inside a prefix, as it always has):
#
#   cmake --install build/release --prefix /usr/local --component system
#   cpack -G DEB --config build/release/CPackConfig.cmake   (scripts/package)
#
#   bin/sveltix, bin/Purgr17, bin/purgr17 -> Purgr17
#   share/sveltix/                     the language files, a sample UNINSTAL.INI
#   share/man/man1/                    sveltix.1.gz, Purgr17.1.gz, purgr17.1.gz
#   share/bash-completion/completions/ sveltix, Purgr17 and purgr17
#   share/doc/sveltix/                 README.md, copyright, changelog.gz, and
#                                      docs/ (the pages the README links to)
#
# The programs' and the data's own rules are in their folders' CMakeLists.txt.
include_guard(GLOBAL)

set(sveltix_packed ${CMAKE_BINARY_DIR}/packed)
set(sveltix_gzipped)
foreach(pair "docs/man/sveltix.1;sveltix.1.gz" "docs/man/Purgr17.1;Purgr17.1.gz"
             "docs/changelog;changelog.gz")
  list(GET pair 0 source)
  list(GET pair 1 packed)
  add_custom_command(OUTPUT ${sveltix_packed}/${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sveltix_packed}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${sveltix_packed}/${packed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND sveltix_gzipped ${sveltix_packed}/${packed})
endforeach()
add_custom_target(sveltix_packed ALL DEPENDS ${sveltix_gzipped})

install(FILES ${sveltix_packed}/sveltix.1.gz ${sveltix_packed}/Purgr17.1.gz
        DESTINATION share/man/man1 COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/data/completion/sveltix
        DESTINATION share/bash-completion/completions COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/copyright
              ${sveltix_packed}/changelog.gz
        DESTINATION share/doc/sveltix COMPONENT system EXCLUDE_FROM_ALL)
# The pages the README links to, where its links find them.
file(GLOB sveltix_doc_pages ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${sveltix_doc_pages} DESTINATION share/doc/sveltix/docs COMPONENT system EXCLUDE_FROM_ALL)
install(CODE [[
  set(top "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share")
  file(CREATE_LINK Purgr17.1.gz "${top}/man/man1/purgr17.1.gz" SYMBOLIC)
  foreach(name Purgr17 purgr17)
    file(CREATE_LINK sveltix "${top}/bash-completion/completions/${name}" SYMBOLIC)
  endforeach()
]] COMPONENT system EXCLUDE_FROM_ALL)

# The programs in bin go stripped, as a package's programs do, and are
# stamped again, since their self-check reads their own file.
if(TARGET sveltix_stamp_crc AND CMAKE_STRIP)
  install(CODE "
    foreach(program sveltix Purgr17)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/\${program}\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              --strip-unneeded \"\${file}\" COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND \"$<TARGET_FILE:sveltix_stamp_crc>\" \"\${file}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  " COMPONENT system EXCLUDE_FROM_ALL)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sveltix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "record what a Windows application's installation adds, and take it away")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "sveltix lists a Wine prefix's watched folders, INI files and registry\nbefore and after an installation and records what it added; Purgr17\nshows the records and moves the added files to drive A:, from where\nthey can be put back. One installation serves every prefix.")
set(CPACK_PACKAGE_CONTACT "Sveltix developers <sveltix@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL system)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs check their own stamp: they are packed byte for byte.
set(CPACK_STRIP_FILES OFF)
include(CPack)
