# The Debian package (cpack -G DEB in the build folder): the desktop program, the command-line
# tool, setupaid, the data files, the resource bundle, the manual, the menu entry, the wallet
# MIME type and icons, the man pages, the changelog and copyright, and the maintainer scripts.
include(GNUInstallDirs)
set(lv_pkg_dir ${CMAKE_CURRENT_LIST_DIR})
set(lv_pkg_build ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${lv_pkg_build})

# Compressed as Debian wants them: gzip -9n, reproducible.
find_program(LV_GZIP gzip REQUIRED)
set(lv_gz_files)
foreach(source man/lockvalewin.1 man/lockvale-cli.1 debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${lv_pkg_build}/${name}.gz
                     COMMAND ${LV_GZIP} -9nc ${lv_pkg_dir}/${source} > ${lv_pkg_build}/${name}.gz
                     DEPENDS ${lv_pkg_dir}/${source} VERBATIM)
  list(APPEND lv_gz_files ${lv_pkg_build}/${name}.gz)
endforeach()
add_custom_target(lockvale_package_docs ALL DEPENDS ${lv_gz_files})

install(FILES ${lv_pkg_build}/lockvalewin.1.gz ${lv_pkg_build}/lockvale-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT lockvalewin)
install(FILES ${lv_pkg_build}/changelog.gz ${lv_pkg_dir}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lockvale COMPONENT lockvalewin)

set(CPACK_PACKAGE_NAME lockvale)
set(CPACK_PACKAGE_VENDOR "Lockvale developers")
set(CPACK_PACKAGE_CONTACT "Lockvale developers <lockvale@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# On a Wayland desktop the program runs natively with Qt's Wayland plugin (else through XWayland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# CPack indents every line after the summary itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "password manager for the desktop and the command line\nLockvale keeps web logins, passwords and notes in encrypted wallet files,\ngenerates passwords, types them into other programs, and synchronizes\nwallets with other computers and WebDAV servers. The user's wallets and\nsettings stay in their homes when the package is removed.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${lv_pkg_dir}/debian/postinst ${lv_pkg_dir}/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
