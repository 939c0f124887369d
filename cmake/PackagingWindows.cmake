# The Windows packages, made by every cross build that has the program:
#   build-win/Suchprogramm-<version>-x64.msi           the installer (wixl, res/Suchprogramm.wxs)
#   build-win/Suchprogramm-<version>-x64-portable.zip  the program alone
# Both hold the program stripped of its debugging information.
find_program(SUCH_WIXL wixl REQUIRED)

set(SUCH_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(such_package_stem ${CMAKE_BINARY_DIR}/Suchprogramm-${PROJECT_VERSION}-x64)
set(SUCH_MSI ${such_package_stem}.msi)
set(SUCH_PORTABLE_ZIP ${such_package_stem}-portable.zip)

add_custom_command(
  OUTPUT ${SUCH_PACKAGE_DIR}/Suchprogramm.exe ${SUCH_PACKAGE_DIR}/Suchprogramm.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SUCH_PACKAGE_DIR}
  COMMAND ${CMAKE_STRIP} -o ${SUCH_PACKAGE_DIR}/Suchprogramm.exe $<TARGET_FILE:Suchprogramm>
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/res/Suchprogramm.ico ${SUCH_PACKAGE_DIR}
  DEPENDS Suchprogramm ${PROJECT_SOURCE_DIR}/res/Suchprogramm.ico
  VERBATIM)

# wixl finds the files the installer names relative to its working folder.
add_custom_command(
  OUTPUT ${SUCH_MSI}
  COMMAND ${SUCH_WIXL} --arch x64 -D Version=${PROJECT_VERSION} -D Program=Suchprogramm.exe -D Icon=Suchprogramm.ico
          -o ${SUCH_MSI} ${PROJECT_SOURCE_DIR}/res/Suchprogramm.wxs
  DEPENDS ${PROJECT_SOURCE_DIR}/res/Suchprogramm.wxs ${SUCH_PACKAGE_DIR}/Suchprogramm.exe
          ${SUCH_PACKAGE_DIR}/Suchprogramm.ico
  WORKING_DIRECTORY ${SUCH_PACKAGE_DIR}
  VERBATIM)

add_custom_command(
  OUTPUT ${SUCH_PORTABLE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${SUCH_PORTABLE_ZIP} --format=zip Suchprogramm.exe
  DEPENDS ${SUCH_PACKAGE_DIR}/Suchprogramm.exe
  WORKING_DIRECTORY ${SUCH_PACKAGE_DIR}
  VERBATIM)

add_custom_target(windows_packages ALL DEPENDS ${SUCH_MSI} ${SUCH_PORTABLE_ZIP})
