# Helpers shared by the component list files and the tests.

set(VELISK_PURE_SOURCES "")
set(VELISK_WIN_SOURCES "")
# Libraries velisk_pure links; component list files append to it.
set(VELISK_PURE_LIBRARIES "")
# Libraries velisk_win links (third-party decoders); component list files
# append to it.
set(VELISK_WIN_LIBRARIES "")

# velisk_sources(PURE a.cpp ... WIN b.cpp ...): paths relative to the
# calling list file's directory.
macro(velisk_sources)
  cmake_parse_arguments(_vs "" "" "PURE;WIN" ${ARGN})
  get_filename_component(_vs_dir ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
  foreach(_f ${_vs_PURE})
    list(APPEND VELISK_PURE_SOURCES ${_vs_dir}/${_f})
  endforeach()
  foreach(_f ${_vs_WIN})
    list(APPEND VELISK_WIN_SOURCES ${_vs_dir}/${_f})
  endforeach()
endmacro()

function(velisk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

if(VELISK_NATIVE)
  set(VELISK_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
else()
  add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  # One self-contained executable: the C and C++ runtimes and winpthreads are
  # linked in, so nothing but system DLLs is needed on the target machine.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# Third-party libraries from the dependency prefix.
function(velisk_import_library name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${VELISK_DEPS_PREFIX}/lib/${file}
                        INTERFACE_INCLUDE_DIRECTORIES ${VELISK_DEPS_PREFIX}/include)
endfunction()

macro(velisk_finish_libraries)
  add_library(velisk_pure STATIC ${VELISK_PURE_SOURCES})
  target_include_directories(velisk_pure PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(velisk_pure PUBLIC ${VELISK_PURE_LIBRARIES})
  velisk_warnings(velisk_pure)
  if(VELISK_NATIVE)
    target_compile_options(velisk_pure PUBLIC ${VELISK_SANITIZE_FLAGS} -g)
    if(VELISK_FUZZ)
      # The parsers need libFuzzer's coverage instrumentation, or it fuzzes blind.
      target_compile_options(velisk_pure PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    target_link_options(velisk_pure PUBLIC ${VELISK_SANITIZE_FLAGS})
  else()
    add_library(velisk_win STATIC ${VELISK_WIN_SOURCES})
    target_include_directories(velisk_win PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(velisk_win PUBLIC velisk_pure ${VELISK_WIN_LIBRARIES} gdiplus comctl32 shlwapi shell32 ole32
                          oleaut32 uuid mfuuid comdlg32 advapi32 gdi32 user32 kernel32)
    velisk_warnings(velisk_win)
  endif()
endmacro()
