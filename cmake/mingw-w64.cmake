# What both MinGW-w64 cross builds share (Debian's POSIX threads variant,
# which std::thread and GoogleTest need); the architecture's toolchain file
# sets QUELMORA_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first. Programs run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QUELMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUELMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUELMORA_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUELMORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(WINE_PROGRAM wine)
find_program(SETARCH_PROGRAM setarch)
if(WINE_PROGRAM AND SETARCH_PROGRAM)
  # Without address-space randomisation: Wine 8's loader now and then finds
  # the address of its shared user data taken and the program never starts
  # ("failed to map the shared user data: c0000018", about one start in
  # 1,500 here), which would fail whichever test it hit.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SETARCH_PROGRAM} -R ${WINE_PROGRAM})
elseif(WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()
# One self-contained executable: the C++ runtime linked in, only system
# DLLs; no link time stamp, so that one commit builds the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
