# Installing the builder like any Unix tool (cmake --install build --prefix
# PREFIX), and the same files as a Debian package (cpack -G DEB in build/):
#   bin/mksfx
#   share/folvex/sfxstub32.exe, sfxstub64.exe   found by mksfx from its own folder
#   share/man/man1/mksfx.1                      written from mksfx --help
#   share/doc/folvex/README.md
# The stubs are Windows programs, which this host only reads and copies: the
# same bytes for every host architecture, so architecture-independent data
# (share/), not lib/.

# The manual page, from the one text of the options.
add_executable(genman ${CMAKE_SOURCE_DIR}/tools/genman/genman.cpp)
set_target_properties(genman PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(SFX_MAN_PAGE ${CMAKE_BINARY_DIR}/man/mksfx.1)
add_custom_command(
  OUTPUT ${SFX_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND genman $<TARGET_FILE:mksfx> ${SFX_MAN_PAGE}
  DEPENDS genman mksfx
  COMMENT "Writing the manual page from mksfx --help")
add_custom_target(man_page ALL DEPENDS ${SFX_MAN_PAGE})

install(TARGETS mksfx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(SFX_BUILD_STUBS)
  install(FILES ${SFX_BIN_DIR}/sfxstub32.exe ${SFX_BIN_DIR}/sfxstub64.exe DESTINATION ${SFX_STUB_INSTALL_DIR})
endif()
install(FILES ${SFX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The repository has no licence file of its own to install beside it.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/folvex)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Folvex maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builder of self-extracting ZIP archives for Windows")
set(CPACK_PACKAGE_DESCRIPTION "mksfx turns a ZIP archive or a folder into a self-extracting .exe for \
32-bit Windows (95 to 11), and lists and verifies such images. The Windows stubs it builds on come with it.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Strips mksfx only: the stubs are installed as files and keep their bytes.
set(CPACK_STRIP_FILES ON)
find_program(SFX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SFX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, zlib1g")
endif()
include(CPack)

# Both ways of installing, each into a scratch folder, then the installed
# mksfx at work; the manual page as man shows it.
if(SFX_BUILD_TESTS AND SFX_BUILD_STUBS)
  set(install_test bash ${CMAKE_SOURCE_DIR}/tests/tools/install_test.sh)
  foreach(kind prefix deb man)
    add_test(NAME install_${kind} COMMAND ${install_test} ${kind} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(install_${kind} PROPERTIES LABELS native SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()
