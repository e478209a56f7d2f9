# A static Qt for MinGW-w64 (tools/windows/build-qt) for the product's Qt layers.
if(NOT EXISTS "${VERIDOCK_WINDOWS_QT}/lib/cmake/Qt5/Qt5Config.cmake")
    message(FATAL_ERROR "VERIDOCK_WINDOWS_QT=${VERIDOCK_WINDOWS_QT} holds no Qt 5: run tools/windows/build-qt")
endif()

# Qt's link lists name some Windows libraries capitalised (Secur32, Crypt32, ...) as the Windows SDK
# spells them; MinGW ships them in lower case, and this file system tells the two apart. Links of
# the capitalised names in a root of their own let Qt's package files find them.
set(veridock_mingw_case "${CMAKE_BINARY_DIR}/mingw-library-case")
file(MAKE_DIRECTORY "${veridock_mingw_case}/lib")
file(GLOB veridock_mingw_libraries RELATIVE /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/lib/lib*.a)
foreach(library ${veridock_mingw_libraries})
    string(REGEX REPLACE "^lib(.)(.*)$" "\\1" first "${library}")
    string(REGEX REPLACE "^lib(.)(.*)$" "\\2" rest "${library}")
    string(TOUPPER "${first}" upper)
    set(capitalised "lib${upper}${rest}")
    if(NOT capitalised STREQUAL library AND NOT EXISTS "${veridock_mingw_case}/lib/${capitalised}")
        file(CREATE_LINK "/usr/x86_64-w64-mingw32/lib/${library}" "${veridock_mingw_case}/lib/${capitalised}" SYMBOLIC)
    endif()
endforeach()

# The toolchain limits package and library look-ups to its roots.
list(APPEND CMAKE_FIND_ROOT_PATH "${VERIDOCK_WINDOWS_QT}" "${veridock_mingw_case}")
list(APPEND CMAKE_PREFIX_PATH "${VERIDOCK_WINDOWS_QT}")
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network)
set(VERIDOCK_STATIC_QT ON)
# The plug-ins a window of ours needs, linked in as app/windows/StaticPlugins.cpp imports them.
set(VERIDOCK_STATIC_QT_PLUGINS Qt5::QWindowsIntegrationPlugin Qt5::QWindowsVistaStylePlugin Qt5::QGifPlugin)
