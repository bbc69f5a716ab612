# The Debian package: `cmake --build build --target package` makes
# build/kliro-configurator_<version>_<arch>.deb with the three programs, the help, the desktop
# entry with the type of .kls files, the icon and the note on serial port access. Only the
# programs are installed: no test, benchmark, fuzz target or static library.
include(GNUInstallDirs)
set(KLIRO_PACKAGING ON) # tests/ checks the package where there is one

set(kliro_packaging ${CMAKE_CURRENT_LIST_DIR})
set(kliro_resources ${PROJECT_SOURCE_DIR}/resources)
set(kliro_share ${CMAKE_INSTALL_DATADIR}/kliro-configurator)

install(TARGETS kliro-configurator kliro-tool kliro-panel-sim
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program looks for its help at ../share/kliro-configurator/help beside its own folder.
install(DIRECTORY ${kliro_resources}/help/ DESTINATION ${kliro_share}/help)
install(FILES ${kliro_packaging}/kliro-configurator.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The type of .kls files, which the desktop entry opens; dpkg's triggers of shared-mime-info
# and desktop-file-utils bring the databases up to date.
install(FILES ${kliro_packaging}/kliro-configurator.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# resources/images/icon.png is 256 x 256.
install(FILES ${kliro_resources}/images/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME kliro-configurator.png)
install(FILES ${kliro_packaging}/README.Debian
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kliro-configurator)

set(KLIRO_PACKAGE_MAINTAINER
    "KLIRO Configurator maintainers <maintainers@users.noreply.c-seed-cc76c100.example>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kliro-configurator)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KLIRO")
set(CPACK_PACKAGE_CONTACT "${KLIRO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configurator for the KLIRO fire and security alarm control panel")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads the settings memory of a KLIRO panel over a serial port, shows it on tabbed pages \
(loops, outputs, relays, switch outputs, communicator, users), writes one page or everything \
back and keeps configurations in .kls settings files. Includes kliro-tool (settings files and \
the panel from the command line) and kliro-panel-sim (an emulated panel for training).

Программа настройки охранно-пожарного прибора КЛИРО: считывает настройки прибора через \
последовательный порт, показывает их на страницах, записывает в прибор и хранит в файлах \
настроек .kls.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps (package dpkg-dev). The platform plugins are loaded at
# run time, so no library names them, and libqt6gui6 only recommends them: without them the
# program opens no window; the SQLite driver of Qt Sql is a plugin too, and the journal of
# transfers opens nothing without it. The windows' fixed places are measured in Liberation Sans: with a
# wider font (DejaVu, on a bare system) captions run into each other and buttons cut their
# texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, fonts-liberation2")
# Qt's own Russian texts of the file dialogs and standard buttons (qtbase_ru.qm); xdg-open,
# through which "Справка" shows the help in the desktop's viewer; Qt Sql's PostgreSQL driver,
# for a team's shared journal (without it the program says which package it lacks).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${kliro_packaging}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
