# Third-party dependencies, as Debian packages (scripts/install-deps) on Linux, or through the staging
# folder and the DLLs built from Debian's sources for the Windows cross-build (cmake/windows-deps.cmake).
find_package(Threads REQUIRED)

add_library(corvanta_deps INTERFACE)
add_library(corvanta::deps ALIAS corvanta_deps)

if(WIN32)
    include(windows-deps)
else()
    find_package(CURL REQUIRED)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(OPENH264 REQUIRED IMPORTED_TARGET openh264)
    find_package(fmt REQUIRED)
    target_link_libraries(corvanta_deps INTERFACE CURL::libcurl Threads::Threads)
endif()
