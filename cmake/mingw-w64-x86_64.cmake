# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers (the POSIX-thread
# flavour, for std::thread), run under Wine:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLET}-gcc-posix ${MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLET}-g++-posix ${MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
# Qt for Windows, cross-built by scripts/build-windows.sh (the editor's build only). Its
# host tools (moc, rcc, uic) are the installed Linux Qt's.
if(VISTREL_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VISTREL_QT_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${VISTREL_QT_PREFIX})
  if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program links the C++ runtime in, so it runs without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run under Wine (tests, test discovery).
find_program(VISTREL_WINE NAMES wine)
if(VISTREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VISTREL_WINE})
endif()
