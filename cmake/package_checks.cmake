# Read by cpack before it packs: a .deb without Depends would install and then fail to start.
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(KXTUNE_SHLIBDEPS dpkg-shlibdeps)
    if(NOT KXTUNE_SHLIBDEPS)
        message(FATAL_ERROR "dpkg-shlibdeps is missing, so the package would have no Depends: "
                            "install dpkg-dev (scripts/install-deps build test).")
    endif()
endif()
