# The Debian package: `cmake --build build --target package` makes
# build/kliro-configurator_<version>_<arch>.deb with the three programs and their manual pages,
# the help, the desktop entry with the type of .kls files, the icons, the AppStream metainfo,
# the copyright file, the changelog and the note on serial port access. Only the programs are
# installed: no test, benchmark, fuzz target or static library.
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
# The icon at the sizes desktops ask for most, and drawn for any size.
foreach(size 48 64 128 256)
    set(icon ${kliro_resources}/images/icon-${size}.png)
    if(size EQUAL 256)
        set(icon ${kliro_resources}/images/icon.png)
    endif()
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME kliro-configurator.png)
endforeach()
install(FILES ${kliro_resources}/images/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME kliro-configurator.svg)
install(FILES ${kliro_packaging}/README.Debian
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kliro-configurator)

# Who answers for the package: its Maintainer field, the changelog's signature and the
# copyright file's contact. Given at configure time (-DKLIRO_PACKAGE_MAINTAINER="Name <address>"),
# or from DEBFULLNAME and DEBEMAIL, as Debian's own tools take them; the fallback is the
# project's address.
set(kliro_maintainer "KLIRO Configurator maintainers <maintainers@users.noreply.c-seed-cc76c100.example>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(kliro_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(KLIRO_PACKAGE_MAINTAINER "${kliro_maintainer}"
    CACHE STRING "The Maintainer field of the Debian package")

# Made in the build: the changelog and the copyright file name the maintainer, the metainfo the
# version. Compressed as Debian wants them: gzip -9n, no name or time in the archive.
set(kliro_made ${PROJECT_BINARY_DIR}/packaging)
configure_file(${kliro_packaging}/changelog.in ${kliro_made}/changelog @ONLY)
configure_file(${kliro_packaging}/copyright.in ${kliro_made}/copyright @ONLY)
configure_file(${kliro_packaging}/ru.kliro.configurator.metainfo.xml.in
               ${kliro_made}/ru.kliro.configurator.metainfo.xml @ONLY)
find_program(KLIRO_GZIP gzip REQUIRED)
# The manual pages are the programs' own --help, through help2man (Debian package help2man); a
# build without it makes the programs but no package.
find_program(KLIRO_HELP2MAN help2man)
set(kliro_manual_pages)
set(kliro_man_name_kliro-configurator "программа настройки охранно-пожарного прибора КЛИРО")
set(kliro_man_name_kliro-tool "файлы настроек и прибор КЛИРО из командной строки")
set(kliro_man_name_kliro-panel-sim "эмулятор прибора КЛИРО на псевдотерминале")
# Not in the sanitizer build, whose programs are never shipped.
if(KLIRO_HELP2MAN AND NOT KLIRO_SANITIZE)
    foreach(program kliro-configurator kliro-tool kliro-panel-sim)
        # The page's name line and its references, from a file: help2man would take a
        # non-ASCII --name for Latin-1 and encode it twice.
        set(sections ${kliro_made}/${program}.h2m)
        file(WRITE ${sections} "[NAME]\n${program} \\- ${kliro_man_name_${program}}\n"
             "[SEE ALSO]\n/usr/share/doc/kliro-configurator/README.Debian, "
             "/usr/share/kliro-configurator/help/index.html\n")
        set(page ${kliro_made}/${program}.1.gz)
        add_custom_command(
            OUTPUT ${page}
            # Dated as the changelog's entry (2027-01-04 12:00 UTC), not the day of the build.
            COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=1799064000
                    ${KLIRO_HELP2MAN} --no-info --no-discard-stderr --locale=C.UTF-8
                    --include=${sections} --output=${kliro_made}/${program}.1
                    $<TARGET_FILE:${program}>
            COMMAND ${KLIRO_GZIP} -9nf ${kliro_made}/${program}.1
            DEPENDS ${program} ${sections}
            COMMENT "Manual page of ${program}"
            VERBATIM)
        list(APPEND kliro_manual_pages ${page})
    endforeach()
elseif(NOT KLIRO_HELP2MAN)
    message(STATUS "help2man not found: no manual pages, no package")
endif()
add_custom_command(
    OUTPUT ${kliro_made}/changelog.gz
    COMMAND ${KLIRO_GZIP} -9nc ${kliro_made}/changelog > ${kliro_made}/changelog.gz
    DEPENDS ${kliro_made}/changelog
    VERBATIM)
add_custom_target(kliro_package_files ALL DEPENDS ${kliro_manual_pages} ${kliro_made}/changelog.gz)
install(FILES ${kliro_manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kliro_made}/changelog.gz ${kliro_made}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kliro-configurator)
install(FILES ${kliro_made}/ru.kliro.configurator.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kliro-configurator)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KLIRO")
set(CPACK_PACKAGE_CONTACT "${KLIRO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configurator for the KLIRO fire and security alarm control panel")
# Lines of at most 80 characters, as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "Reads the settings memory of a KLIRO panel over a serial port, shows it on
tabbed pages (loops, outputs, relays, switch outputs, communicator, users),
writes one page or everything back and keeps configurations in .kls settings
files. Includes kliro-tool (settings files and the panel from the command line)
and kliro-panel-sim (an emulated panel for training).

Программа настройки охранно-пожарного прибора КЛИРО: считывает настройки
прибора через последовательный порт, показывает их на страницах, записывает
в прибор и хранит в файлах настроек .kls.")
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
# Qt's own Russian texts of the file dialogs and standard buttons (qtbase_ru.qm) are a
# dependency too: without them those dialogs speak English in a Russian program.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, fonts-liberation2, qt6-translations-l10n")
# xdg-open, through which "Справка" shows the help in the desktop's viewer; Qt Sql's PostgreSQL
# driver, for a team's shared journal (without it the program says which package it lacks).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${kliro_packaging}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
