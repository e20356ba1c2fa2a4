# Where `make install` and the Debian package put everything, and the package itself.
include(GNUInstallDirs)
install(TARGETS tavrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tavrin_desktop RUNTIME DESTINATION lib/tavrin)  # where the program looks
install(TARGETS tavrin_nearby_module LIBRARY DESTINATION lib/tavrin)  # beside it
install(FILES resources/icon-multi.png resources/icon-single.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tavrin)

# The translations, where the installed program finds them, and the menu entry.
foreach(language IN LISTS TAVRIN_LANGUAGES)
  install(FILES ${TAVRIN_LOCALE_DIR}/${language}/LC_MESSAGES/tavrin.mo
          DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
  install(FILES ${TAVRIN_MAN_DIR}/${language}/tavrin.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1)
endforeach()
install(FILES ${TAVRIN_MAN_DIR}/tavrin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TAVRIN_MENU_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icons in the hicolor theme: the program's own, and the status icons under theme names
# that other icon themes can restyle.
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon multi single)
  foreach(size 16 22 24 32 48)
    install(FILES resources/sizes/icon-${icon}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/tavrin/sizes)
    install(FILES resources/sizes/icon-${icon}-${size}.png
            DESTINATION ${hicolor}/${size}x${size}/apps RENAME tavrin-${icon}.png)
  endforeach()
  install(FILES resources/icon-${icon}.png DESTINATION ${hicolor}/256x256/apps
          RENAME tavrin-${icon}.png)
  install(FILES resources/icon-${icon}.svg DESTINATION ${hicolor}/scalable/apps
          RENAME tavrin-${icon}.svg)
endforeach()
foreach(size 16 22 24 32 48)
  install(FILES resources/sizes/icon-multi-${size}.png DESTINATION ${hicolor}/${size}x${size}/apps
          RENAME tavrin.png)
endforeach()
install(FILES resources/icon-multi.png DESTINATION ${hicolor}/256x256/apps RENAME tavrin.png)
install(FILES resources/icon-multi.svg DESTINATION ${hicolor}/scalable/apps RENAME tavrin.svg)

# The package's own documents, where Debian looks for them (compressed, reproducibly).
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND sh -c "gzip -9nc '${PROJECT_SOURCE_DIR}/resources/doc/changelog' > '${changelog}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/doc/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} resources/doc/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavrin)

# `make package`: a Debian package of the above, its dependencies read from the libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_CONTACT "Tavrin developers <tavrin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send recent screenshots to nearby devices from the panel")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tavrin lives in the panel's status area and sends your recent screenshots to\n nearby devices through LocalSend, KDE Connect, GSConnect, Bluetooth Object\n Push, or to Android phones through Quick Share.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What each session needs beside the libraries: Qt's Wayland platform (without it Tavrin runs
# through Xwayland, where a Wayland desktop's services do not see it); on GNOME a status area
# and a nearby-sharing service; OBEX for Bluetooth.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "gnome-shell-extension-appindicator, gnome-shell-extension-gsconnect | kdeconnect, bluez-obexd")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
