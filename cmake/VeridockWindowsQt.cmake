# A static Qt for MinGW-w64 (tools/windows/build-qt) for the product's Qt layers.
if(NOT EXISTS "${VERIDOCK_WINDOWS_QT}/lib/cmake/Qt5/Qt5Config.cmake")
    message(FATAL_ERROR "VERIDOCK_WINDOWS_QT=${VERIDOCK_WINDOWS_QT} holds no Qt 5: run tools/windows/build-qt")
endif()
# The toolchain limits package look-ups to its roots.
list(APPEND CMAKE_FIND_ROOT_PATH "${VERIDOCK_WINDOWS_QT}")
list(APPEND CMAKE_PREFIX_PATH "${VERIDOCK_WINDOWS_QT}")
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network)
set(VERIDOCK_STATIC_QT ON)

# Qt's link lists name some Windows libraries capitalised (Secur32, Crypt32, ...) as the Windows SDK
# spells them; MinGW ships them in lower case, and this file system tells the two apart.
set(veridock_mingw_case "${CMAKE_BINARY_DIR}/mingw-library-case")
file(MAKE_DIRECTORY "${veridock_mingw_case}")
foreach(name Secur32 Crypt32 Ws2_32 Iphlpapi Dnsapi Netapi32 Userenv Version Winmm Dwmapi Uxtheme Imm32 Shlwapi
             UxTheme Wtsapi32 Advapi32 Ole32 OleAut32 Shell32 User32 Gdi32 Comdlg32 Winspool Mpr)
    string(TOLOWER "${name}" lower)
    set(found "/usr/x86_64-w64-mingw32/lib/lib${lower}.a")
    if(EXISTS "${found}" AND NOT EXISTS "${veridock_mingw_case}/lib${name}.a")
        file(CREATE_LINK "${found}" "${veridock_mingw_case}/lib${name}.a" SYMBOLIC)
    endif()
endforeach()
link_directories("${veridock_mingw_case}")
