# Installation into the usual directories and a Debian package made with
# CPack (cpack -G DEB in the build directory).
include(GNUInstallDirs)

set(FOCUS_BENCH_APP_ID io.github.focus_bench.FocusBench)

install(TARGETS focus-bench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The VNC gate and the Wayland layer, loaded from there by the program
# (toolkit/qt/modules.h).
install(TARGETS focus-bench-vnc focus-bench-wayland
        LIBRARY DESTINATION ${FOCUS_BENCH_MODULE_INSTALL_DIR})
# The compilers' notes in .comment tell a user nothing; Debian's own
# packages leave them out (dh_strip), and so does this one.
find_program(OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)
foreach(installed ${CMAKE_INSTALL_BINDIR}/focus-bench
                  ${FOCUS_BENCH_MODULE_INSTALL_DIR}/focus-bench-vnc.so
                  ${FOCUS_BENCH_MODULE_INSTALL_DIR}/focus-bench-wayland.so)
  install(CODE "execute_process(COMMAND \"${OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\"
    COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/focus-bench.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/focus-bench.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/${FOCUS_BENCH_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows the screenshot and links the trace's format and the
# performance figures.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/screenshot.png
              ${CMAKE_CURRENT_SOURCE_DIR}/docs/performance.md
              ${CMAKE_CURRENT_SOURCE_DIR}/docs/trace.md
              ${CMAKE_CURRENT_SOURCE_DIR}/docs/trace.schema.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The manual page, focus-bench(1), from its scdoc source, and the changelog,
# both compressed as Debian wants them.  data/changelog's newest entry must
# be this version.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/data/changelog FOCUS_BENCH_CHANGELOG_TOP
     LIMIT_COUNT 1)
if(NOT FOCUS_BENCH_CHANGELOG_TOP MATCHES "^focus-bench \\(${PROJECT_VERSION}\\)")
  message(FATAL_ERROR "data/changelog's newest entry is not version "
                      "${PROJECT_VERSION}: ${FOCUS_BENCH_CHANGELOG_TOP}")
endif()
find_program(GZIP gzip REQUIRED)
find_program(SCDOC scdoc)
set(FOCUS_BENCH_GZIPPED ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
if(SCDOC)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/focus-bench.1.scd
                 ${CMAKE_CURRENT_BINARY_DIR}/focus-bench.1.scd @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/focus-bench.1
    COMMAND sh -c "\"$1\" <\"$2\" >\"$3\"" sh ${SCDOC}
            ${CMAKE_CURRENT_BINARY_DIR}/focus-bench.1.scd
            ${CMAKE_CURRENT_BINARY_DIR}/focus-bench.1
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/focus-bench.1.scd
    COMMENT "Writing the manual page focus-bench.1"
    VERBATIM)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/focus-bench.1.gz
    COMMAND ${GZIP} -9nkf ${CMAKE_CURRENT_BINARY_DIR}/focus-bench.1
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/focus-bench.1
    VERBATIM)
  list(APPEND FOCUS_BENCH_GZIPPED ${CMAKE_CURRENT_BINARY_DIR}/focus-bench.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/focus-bench.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "scdoc not found: the manual page is not built "
                  "(scripts/setup installs scdoc)")
endif()
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND sh -c "\"$1\" -9n <\"$2\" >\"$3\"" sh ${GZIP}
          ${CMAKE_CURRENT_SOURCE_DIR}/data/changelog
          ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/changelog
  VERBATIM)
add_custom_target(manual ALL DEPENDS ${FOCUS_BENCH_GZIPPED})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME focus-bench)
set(CPACK_PACKAGE_VENDOR "focus-bench maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens one window with a log view and a few test controls and logs every\n"
    "change of input or display focus and every button press as a numbered\n"
    "line naming the control.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# FOCUS_BENCH_MAINTAINER, from the top-level options: a placeholder until a
# release sets a real address.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FOCUS_BENCH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time, so dpkg-shlibdeps cannot see
# them; the X11 one comes with libqt6gui6, the others are extras.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, qt6-wayland, fonts-croscore")
include(CPack)
