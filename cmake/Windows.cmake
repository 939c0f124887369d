# The Windows build, cross (cmake/mingw-w64-x86_64.cmake) or native (MSYS2
# MinGW x64): the Qt-free core and its GoogleTest tests. The window's Qt
# platform layer has no Windows side, so the window is not built here.

# Nothing here uses Qt.
set(CMAKE_AUTOMOC OFF)
set(CMAKE_AUTOUIC OFF)
set(CMAKE_AUTORCC OFF)

add_library(such_warnings INTERFACE)
target_compile_options(such_warnings INTERFACE -Wall -Wextra -Wpedantic)

# No runtime DLLs beside the programs: they run under wine or on Windows as they are.
add_link_options(-static)

enable_language(RC)

add_subdirectory(src)

if(SUCHPROGRAMM_TESTS)
  enable_testing()
  # Debian's googletest sources, built with the cross compiler; elsewhere an
  # installed GoogleTest (MSYS2: mingw-w64-x86_64-gtest).
  set(SUCHPROGRAMM_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources to build along")
  if(EXISTS "${SUCHPROGRAMM_GTEST_SOURCE}/CMakeLists.txt")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    # Gives GTest::gtest and GTest::gtest_main like the installed package.
    add_subdirectory(${SUCHPROGRAMM_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
  add_subdirectory(tests)
endif()
