# Installing and packaging. On Linux: install rules for the five programs,
# their fine-clock builds and zorm (bin/), their manual pages (share/man/man1/,
# gzipped as Debian wants), zorm's completion for bash
# (share/bash-completion/completions/), the documentation (share/doc/zorm/)
# and lintian's overrides (share/lintian/overrides/), and a Debian package of
# that tree
# (`make package`, CPack's DEB generator). The Win32 build installs nothing; it
# packs the programs' .exe files and a text README into a zip instead.
set(package_name zorm)

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/win32_zip.cmake)
  return()
endif()

# Unless given: GoogleTest built from its sources (in a cross build) has
# included GNUInstallDirs before, which leaves the variable cached empty.
if(NOT CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR share/doc/${package_name} CACHE PATH "Documentation (share/doc/${package_name})" FORCE)
endif()
include(GNUInstallDirs)
# Directories as Debian's policy wants them, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# zorm goes into the package where the package can depend on the packages of
# its libraries: on this machine's own architecture, and in a cross build
# whose libcrypto and SQLite are the target's Debian packages, installed
# beside this machine's or unpacked with their symbols files
# (cmake/fetch_target_libraries.sh). Built from Debian's sources for a
# target Debian 12 has no packages for (riscv64), they serve zorm's tests
# alone.
set(ZORM_PACKAGED FALSE)
if(TARGET zorm AND NOT (CMAKE_CROSSCOMPILING AND ZORM_TARGET_LIBRARIES AND IS_DIRECTORY "${ZORM_TARGET_LIBRARIES}/usr"
                        AND NOT EXISTS "${ZORM_TARGET_LIBRARIES}/DEBIAN/symbols"))
  set(ZORM_PACKAGED TRUE)
endif()

set(installed_programs)
foreach(type IN LISTS ANALYZER_PROGRAMS ANALYZER_FINE_PROGRAMS)
  list(APPEND installed_programs analyzer-${type})
endforeach()
if(ZORM_PACKAGED)
  list(APPEND installed_programs zorm)
endif()
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# docs/ keeps its name beside README.md, so that the README's references to
# docs/... hold in the installed tree too.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian wants every page gzipped at maximum compression, without a name or a
# time stamp in the gzip header (gzip -9n).
set(gzip_script ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake)
set(man_dir ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${man_dir})

# analyzer(1) is written by hand; every program's name reaches it through a
# symbolic link, so that `man analyzer-i16` works as well as `man analyzer`.
add_custom_command(OUTPUT ${man_dir}/analyzer.1.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/man/analyzer.1 -DOUTPUT=${man_dir}/analyzer.1.gz
          -P ${gzip_script}
  DEPENDS ${PROJECT_SOURCE_DIR}/man/analyzer.1 ${gzip_script}
  COMMENT "Compressing the manual page analyzer(1)")
set(manual_pages ${man_dir}/analyzer.1.gz)
# The links dangle until the page is built, so make never sees them as files
# to build: they are only installed.
set(manual_page_links)
foreach(type IN LISTS ANALYZER_PROGRAMS ANALYZER_FINE_PROGRAMS)
  file(CREATE_LINK analyzer.1.gz ${man_dir}/analyzer-${type}.1.gz SYMBOLIC)
  list(APPEND manual_page_links ${man_dir}/analyzer-${type}.1.gz)
endforeach()

# zorm's pages, zorm(1) and one per subcommand, are made from the built
# zorm's own help and the hand-written parts in man/ (cmake/zorm_manpage.cmake),
# so that they cannot drift from the program. They are installed as a
# folder: the subcommands are known only once zorm is built, and a new one
# brings its page with its man/zorm-SUBCOMMAND.h2m.
# A cross build's zorm runs under qemu-user, through its launcher.
if(ZORM_PACKAGED)
  if(CMAKE_CROSSCOMPILING)
    analyzer_qemu_launcher(zorm zorm_page_command)
    set(zorm_page_depends zorm zorm_launcher)
  else()
    set(zorm_page_command $<TARGET_FILE:zorm>)
    set(zorm_page_depends zorm)
  endif()
  if(CMAKE_CROSSCOMPILING AND NOT ANALYZER_CAN_EMULATE)
    message(WARNING "${ZORM_QEMU} or the target's C library not found (Debian: qemu-user, "
                    "libc6-${ZORM_DEBIAN_ARCHITECTURE}-cross): zorm's manual pages are not built, and the "
                    "package lacks them")
  else()
    set(zorm_page_script ${PROJECT_SOURCE_DIR}/cmake/zorm_manpage.cmake)
    file(GLOB zorm_page_parts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.h2m)
    set(zorm_pages_dir ${man_dir}/zorm)
    # Their list, rewritten only when it changes: a part removed makes the
    # pages again too.
    file(CONFIGURE OUTPUT ${zorm_pages_dir}/parts.txt CONTENT "${zorm_page_parts}")
    list(APPEND zorm_page_parts ${zorm_pages_dir}/parts.txt)
    add_custom_command(OUTPUT ${zorm_pages_dir}/pages.stamp
      COMMAND ${CMAKE_COMMAND} -DZORM=${zorm_page_command} -DINCLUDE_DIR=${PROJECT_SOURCE_DIR}/man
              -DWORK_DIR=${zorm_pages_dir} -DGZIP_SCRIPT=${gzip_script} -P ${zorm_page_script}
      COMMAND ${CMAKE_COMMAND} -E touch ${zorm_pages_dir}/pages.stamp
      DEPENDS ${zorm_page_depends} ${zorm_page_parts} ${zorm_page_script} ${gzip_script}
      COMMENT "Generating zorm's manual pages from its help"
      VERBATIM)
    list(APPEND manual_pages ${zorm_pages_dir}/pages.stamp)
    install(DIRECTORY ${zorm_pages_dir}/pages/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            FILES_MATCHING PATTERN "*.1.gz")
  endif()
endif()
add_custom_target(manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${man_dir}/analyzer.1.gz ${manual_page_links} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# zorm's completion, where bash-completion loads a command's completion the
# first time that command is completed.
if(ZORM_PACKAGED)
  get_target_property(bash_completion zorm_bash_completion completion_file)
  install(FILES ${bash_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# What the package holds, as its description says.
if(ZORM_PACKAGED)
  string(JOIN "\n" package_holds
    "This package holds the programs and zorm, which runs them repeatably"
    "and draws and checks their results (the pictures need gnuplot).")
else()
  string(JOIN "\n" package_holds
    "This package holds the programs alone: zorm, the front end that runs"
    "them repeatably and draws and checks their results, is not in it, since"
    "this build had no packages of libcrypto and SQLite for this architecture"
    "to depend on.")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/description.txt.in ${PROJECT_BINARY_DIR}/packaging/description.txt
               @ONLY)

# What Debian expects in every package's documentation folder: the copyright,
# the upstream changelog (CHANGELOG.md, as changelog.gz) and the Debian
# changelog, made from it with an entry for each release.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ZORM developers <maintainers@users.noreply.c-seed-9045ca4a.example>"
    CACHE STRING "Maintainer of the Debian package, as Name <address>")
# The Debian revision of the package: 1 for each new version, raised only for
# a package that changes while the version does not.
set(ZORM_DEBIAN_REVISION 1)
set(ZORM_PACKAGE_VERSION ${PROJECT_VERSION}-${ZORM_DEBIAN_REVISION})
set(changelog_dir ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${changelog_dir})
set(changelog_script ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake)
add_custom_command(OUTPUT ${changelog_dir}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
          -DENTRY=${PROJECT_SOURCE_DIR}/packaging/changelog.in -DPACKAGE=${package_name}
          -DVERSION=${PROJECT_VERSION} -DREVISION=${ZORM_DEBIAN_REVISION}
          -DMAINTAINER=${CPACK_DEBIAN_PACKAGE_MAINTAINER} -DOUTPUT=${changelog_dir}/changelog.Debian
          -P ${changelog_script}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${changelog_dir}/changelog.Debian -DOUTPUT=${changelog_dir}/changelog.Debian.gz
          -P ${gzip_script}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/changelog.in ${changelog_script}
          ${gzip_script}
  COMMENT "Writing the package's Debian changelog from CHANGELOG.md"
  VERBATIM)
add_custom_command(OUTPUT ${changelog_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${changelog_dir}/changelog.gz
          -P ${gzip_script}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${gzip_script}
  COMMENT "Compressing CHANGELOG.md"
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog_dir}/changelog.Debian.gz ${changelog_dir}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog_dir}/changelog.gz
              ${changelog_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian may say of the package and why that stands, where lintian
# finds it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides RENAME ${package_name}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

# The Debian package: `make package` leaves zorm_<version>-<revision>_<architecture>.deb
# in the build folder (this machine's architecture, or a cross build's).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZORM_DEBIAN_REVISION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian strips, once staged; a cross build's dependencies come
# from the cross libraries, by way of cmake/cross_package_depends.cmake.
set(CPACK_ZORM_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_package_programs.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZORM_DEBIAN_ARCHITECTURE})
  set(CPACK_ZORM_CROSS_SYSROOT ${ZORM_CROSS_SYSROOT})
  if(ZORM_PACKAGED AND IS_DIRECTORY "${ZORM_TARGET_LIBRARIES}/usr")
    set(CPACK_ZORM_TARGET_LIBRARIES ${ZORM_TARGET_LIBRARIES})
  endif()
  list(APPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cross_package_depends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# gnuplot draws zorm's pictures.
if(ZORM_PACKAGED)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnuplot-nox)
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CPU benchmark: how fast a computer improves a numeric answer")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_BINARY_DIR}/packaging/description.txt)
include(CPack)

# The package's tests come last, once every installed target, zorm included,
# is known. The first of them builds the package into package-test/, where
# the fleet's test over SSH installs it from.
if(CMAKE_CROSSCOMPILING)
  set(ZORM_PACKAGE_ARCHITECTURE ${ZORM_DEBIAN_ARCHITECTURE})
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ZORM_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(ZORM_PACKAGE_TEST_DEB
    ${PROJECT_BINARY_DIR}/package-test/${package_name}_${ZORM_PACKAGE_VERSION}_${ZORM_PACKAGE_ARCHITECTURE}.deb)
if(ANALYZER_BUILD_TESTS)
  add_subdirectory(tests/package)
endif()
