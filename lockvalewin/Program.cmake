# The program `lockvalewin`: built beside its resource bundle and data files so that it runs
# from the build folder as it runs installed (bin/ with share/lockvale/ beside it).
include(GNUInstallDirs)

add_executable(lockvalewin main.cpp)
target_link_libraries(lockvalewin PRIVATE lvwin_ui)
# What "lockvalewin --version" prints.
target_compile_definitions(lockvalewin PRIVATE LV_VERSION="${PROJECT_VERSION}")
lv_project_options(lockvalewin)
add_dependencies(lockvalewin lockvale_ui_bundle)

if(COMMAND lv_copy_data_beside)
  lv_copy_data_beside(lockvalewin)
endif()
install(FILES ${LV_DATA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/lockvale COMPONENT lockvalewin)


install(TARGETS lockvalewin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lockvalewin)
install(FILES ${LV_UI_BUNDLE} DESTINATION ${CMAKE_INSTALL_DATADIR}/lockvale COMPONENT lockvalewin)
install(FILES ${LV_HELP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/lockvale COMPONENT lockvalewin)
# The launcher names the program by the prefix it is installed under (cmake --install --prefix).
install(CODE "
  set(LV_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lockvalewin\")
  set(lv_desktop \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/lockvale.desktop\")
  message(STATUS \"Installing: \${lv_desktop}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/resources/desktop/lockvale.desktop.in\" \"\${lv_desktop}\" @ONLY)
" COMPONENT lockvalewin)
install(FILES resources/desktop/lockvale-wallet.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT lockvalewin)
foreach(size 16 24 32 48 64 96 128 256)
  install(FILES resources/icons/lockvale-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME lockvale.png COMPONENT lockvalewin)
  install(FILES resources/icons/lockvale-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes
          RENAME application-x-lockvale-wallet.png COMPONENT lockvalewin)
endforeach()
install(FILES resources/icons/lockvale.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT lockvalewin)
# Refresh the desktop's caches when their tools are there; a staged install (DESTDIR) skips it.
install(CODE [[
  if(NOT DEFINED ENV{DESTDIR} OR "$ENV{DESTDIR}" STREQUAL "")
    find_program(LV_UPDATE_MIME update-mime-database)
    find_program(LV_UPDATE_DESKTOP update-desktop-database)
    if(LV_UPDATE_MIME)
      execute_process(COMMAND ${LV_UPDATE_MIME} ${CMAKE_INSTALL_PREFIX}/share/mime OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(LV_UPDATE_DESKTOP)
      execute_process(COMMAND ${LV_UPDATE_DESKTOP} ${CMAKE_INSTALL_PREFIX}/share/applications OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]] COMPONENT lockvalewin)
