# The hardening Debian builds its packages with (stack protector, fortified functions, read-only
# relocations bound at start), from dpkg-buildflags, in the build the package is made from. Not
# in the sanitizer or fuzzing builds, which are never shipped and whose runtimes want their own
# flags; not where dpkg-buildflags is missing (another system, a cross build).
find_program(KLIRO_DPKG_BUILDFLAGS dpkg-buildflags)
option(KLIRO_DEBIAN_BUILDFLAGS "Compile and link with the flags of dpkg-buildflags" ON)
if(KLIRO_DEBIAN_BUILDFLAGS AND KLIRO_DPKG_BUILDFLAGS AND NOT CMAKE_CROSSCOMPILING)
    # hardening=+all adds what the default leaves out: -z now (bind at start).
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${KLIRO_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} # its -ffile-prefix-map is this folder
            OUTPUT_VARIABLE kliro_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    string(APPEND CMAKE_CXX_FLAGS " ${kliro_CPPFLAGS} ${kliro_CXXFLAGS}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " ${kliro_LDFLAGS}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${kliro_LDFLAGS}")
endif()
