# Read by cpack before it makes a package: the Debian package depends on
# the libraries its binaries link to, as dpkg-shlibdeps names them.
if(CPACK_GENERATOR STREQUAL "DEB")
    include(${CPACK_PACKAGE_BINARIES_FILE})
    set(folder ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/dependencies)
    file(MAKE_DIRECTORY ${folder}/debian)
    file(WRITE ${folder}/debian/control "")
    # The component belongs to the package itself and has no shlibs entry.
    execute_process(COMMAND dpkg-shlibdeps --ignore-missing-info -O ${PACKAGE_BINARIES}
                    WORKING_DIRECTORY ${folder}
                    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REMOVE_RECURSE ${folder})
    if(NOT result EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=(.+)$")
        message(FATAL_ERROR "dpkg-shlibdeps: ${errors}")
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
endif()
