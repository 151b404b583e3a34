# What both mingw-w64 toolchain files share (Debian's mingw-w64, the POSIX
# thread model); each sets SODREL_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR
# first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${SODREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SODREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SODREL_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SODREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Everything static: the programs need nothing beyond what Windows ships.
# No link time stamp in the PE header: two builds of one commit give the
# same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
