# Toolchain for the third-party builds in scripts/deps.sh: the project's own
# MinGW-w64 toolchain, plus the staging prefix the earlier dependencies were
# installed into. The project toolchain re-roots every find_*() below
# CMAKE_FIND_ROOT_PATH (mode ONLY), so without this libavif could not find the
# dav1d, aom, libyuv and libsharpyuv we just built. The path comes from the
# environment because try_compile() re-reads this file in a fresh scope.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/mingw-w64-x86_64.cmake")

if(DEFINED ENV{VELISK_DEPS_STAGE})
  list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{VELISK_DEPS_STAGE}")
endif()
