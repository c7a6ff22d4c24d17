# The Debian package, built by CPack from the install rules:
#   cmake --build build --target package   ->  tarnelplayer_1.1-1_amd64.deb

# Documentation a Debian system expects beside the program, the manual page
# and changelog compressed without a name or date so that a rebuild gives
# the same bytes.
set(DOCUMENTATION_DIR ${CMAKE_BINARY_DIR}/documentation)
set(COMPRESSED_DOCUMENTS)
foreach(document TarnelPlayer.1 changelog.Debian)
    set(compressed ${DOCUMENTATION_DIR}/${document}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/${document} ${DOCUMENTATION_DIR}/${document}
        COMMAND gzip -9nf ${DOCUMENTATION_DIR}/${document}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${document} VERBATIM)
    list(APPEND COMPRESSED_DOCUMENTS ${compressed})
endforeach()
add_custom_target(documentation ALL DEPENDS ${COMPRESSED_DOCUMENTS})
install(FILES ${DOCUMENTATION_DIR}/TarnelPlayer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${DOCUMENTATION_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnelplayer)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnelplayer)
set(CPACK_PACKAGE_CONTACT "TarnelPlayer developers <dev@tarnelplayer.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for k5 video recordings")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"TarnelPlayer plays k5 recordings, surveillance footage with an on-screen
clock, one after the other from a playlist that loops. It changes the speed
from 1/16 to 16 times, zooms into a part of the picture with the mouse
wheel, and saves snapshots named after the recording's clock time.
Its interface is in French.")
# The font of the interface's texts and the program that opens the snapshot
# folder are found at run time; the libraries are added from the binaries
# when the package is made. CPack's own dependency pass is left off: it also
# adds ldconfig to postinst and postrm for the private component, and a
# postrm keeps the package known to dpkg after "apt remove".
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, xdg-utils")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/PackageBinaries.cmake
     CONTENT "set(PACKAGE_BINARIES $<TARGET_FILE:TarnelPlayer> $<TARGET_FILE:K5_PlaySDK>)\n")
set(CPACK_PACKAGE_BINARIES_FILE ${CMAKE_BINARY_DIR}/PackageBinaries.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageDependencies.cmake)
# Their file triggers refresh the launcher's and the icon's caches.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, hicolor-icon-theme")
include(CPack)
