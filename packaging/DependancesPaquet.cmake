# Read by cpack before it makes a package: the Debian package depends on
# the libraries its binaries link to, as dpkg-shlibdeps names them.
if(CPACK_GENERATOR STREQUAL "DEB")
    include(${CPACK_BINAIRES_PAQUET})
    set(dossier ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/dependances)
    file(MAKE_DIRECTORY ${dossier}/debian)
    file(WRITE ${dossier}/debian/control "")
    # The component belongs to the package itself and has no shlibs entry.
    execute_process(COMMAND dpkg-shlibdeps --ignore-missing-info -O ${BINAIRES_PAQUET}
                    WORKING_DIRECTORY ${dossier}
                    OUTPUT_VARIABLE sortie ERROR_VARIABLE erreurs RESULT_VARIABLE code
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REMOVE_RECURSE ${dossier})
    if(NOT code EQUAL 0 OR NOT sortie MATCHES "^shlibs:Depends=(.+)$")
        message(FATAL_ERROR "dpkg-shlibdeps: ${erreurs}")
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
endif()
