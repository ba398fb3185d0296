# What "cmake --install" puts under the prefix: the program in bin, its helpers (the file
# managers' host and the context-menu library) in libexec/morvelan, the desktop entry, our MIME package and the icons where the freedesktop tools look, and the
# read-only resource folder share/morvelan (both installer stubs, the installers' default
# icon, the help pages, the program's icons). With MV_PORTABLE_LAYOUT everything goes
# into the prefix itself (the resources in its share/morvelan), with the manifest
# "morvelan.files" that uninstalling a portable copy deletes by (and nothing else).
#
# The build tree carries the same resource folder as <build>/resources, beside the
# program: the program started from the build finds its stubs, icon and help there.
option(MV_PORTABLE_LAYOUT "Install a portable copy: one folder with its manifest" OFF)

if(MV_PORTABLE_LAYOUT)
    set(MV_INSTALL_BIN .)
    set(MV_INSTALL_HELPERS .)
    set(MV_HELPERS_MANIFEST_PREFIX "")
    set(MV_INSTALL_SHARE share)
else()
    include(GNUInstallDirs)
    set(MV_INSTALL_BIN ${CMAKE_INSTALL_BINDIR})
    # The program finds its helpers in <prefix>/libexec/morvelan beside <prefix>/bin.
    set(MV_INSTALL_HELPERS ${CMAKE_INSTALL_LIBEXECDIR}/morvelan)
    set(MV_HELPERS_MANIFEST_PREFIX ${MV_INSTALL_HELPERS}/)
    set(MV_INSTALL_SHARE ${CMAKE_INSTALL_DATADIR})
endif()
set(MV_RESOURCE_DEST ${MV_INSTALL_SHARE}/morvelan)

set(MV_INSTALLED_FILES "")
if(TARGET morvelan)
    install(TARGETS morvelan RUNTIME DESTINATION ${MV_INSTALL_BIN} COMPONENT program)
    list(APPEND MV_INSTALLED_FILES morvelan)
endif()
if(TARGET mvshell-host)
    install(TARGETS mvshell-host RUNTIME DESTINATION ${MV_INSTALL_HELPERS} COMPONENT program)
    list(APPEND MV_INSTALLED_FILES ${MV_HELPERS_MANIFEST_PREFIX}mvshell-host)
endif()
if(TARGET mvshell)
    install(TARGETS mvshell LIBRARY DESTINATION ${MV_INSTALL_HELPERS} COMPONENT program)
    list(APPEND MV_INSTALLED_FILES ${MV_HELPERS_MANIFEST_PREFIX}libmvshell.so)
endif()

# The installer stubs, built into <build>/resources.
foreach(bits 32 16)
    if(TARGET vzsfx${bits})
        install(PROGRAMS ${CMAKE_BINARY_DIR}/resources/VzSfx${bits}.bin DESTINATION ${MV_RESOURCE_DEST}
                COMPONENT program)
        list(APPEND MV_INSTALLED_FILES ${MV_RESOURCE_DEST}/VzSfx${bits}.bin)
    endif()
endforeach()

# Source files and where they go under the prefix; those under share/morvelan are also
# copied into the build tree's resource folder.
set(MV_DESKTOP_FILES
    resources/desktop/morvelan.desktop ${MV_INSTALL_SHARE}/applications/morvelan.desktop
    resources/desktop/morvelan-mime.xml ${MV_INSTALL_SHARE}/mime/packages/morvelan.xml
    resources/icons/morvelan.svg ${MV_INSTALL_SHARE}/icons/hicolor/scalable/apps/morvelan.svg
    resources/icons/morvelan-uninstall.svg ${MV_INSTALL_SHARE}/icons/hicolor/scalable/apps/morvelan-uninstall.svg
    resources/icons/morvelan-script.svg ${MV_INSTALL_SHARE}/icons/hicolor/scalable/apps/morvelan-script.svg
    resources/icons/morvelan.svg ${MV_RESOURCE_DEST}/morvelan.svg
    resources/icons/morvelan-uninstall.svg ${MV_RESOURCE_DEST}/morvelan-uninstall.svg
    resources/icons/sp.ico ${MV_RESOURCE_DEST}/sp.ico)
file(GLOB_RECURSE MV_HELP_PAGES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/resources/help/*)
foreach(page ${MV_HELP_PAGES})
    string(REPLACE "resources/help/" "" relative ${page})
    list(APPEND MV_DESKTOP_FILES ${page} ${MV_RESOURCE_DEST}/help/${relative})
endforeach()

set(MV_BUILD_RESOURCES "")
while(MV_DESKTOP_FILES)
    list(POP_FRONT MV_DESKTOP_FILES source target)
    get_filename_component(folder ${target} DIRECTORY)
    get_filename_component(name ${target} NAME)
    install(FILES ${CMAKE_SOURCE_DIR}/${source} DESTINATION ${folder} RENAME ${name} COMPONENT desktop)
    if(MV_PORTABLE_LAYOUT)
        list(APPEND MV_INSTALLED_FILES ${target})
    endif()
    string(FIND ${target} "${MV_RESOURCE_DEST}/" at)
    if(at EQUAL 0)
        string(REPLACE "${MV_RESOURCE_DEST}/" "${CMAKE_BINARY_DIR}/resources/" copy ${target})
        add_custom_command(OUTPUT ${copy}
                           COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${copy}
                           DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
        list(APPEND MV_BUILD_RESOURCES ${copy})
    endif()
endwhile()

# The build tree's resource folder is made with the program, and the program is built
# together with everything it starts or reads: the stubs, the shell extension and its
# host (which shellext/ already adds).
add_custom_target(mvresourcefiles ALL DEPENDS ${MV_BUILD_RESOURCES})
if(TARGET morvelan)
    add_dependencies(morvelan mvresourcefiles)
    foreach(bits 32 16)
        if(TARGET vzsfx${bits})
            add_dependencies(morvelan vzsfx${bits})
        endif()
    endforeach()
endif()

if(MV_PORTABLE_LAYOUT)
    list(JOIN MV_INSTALLED_FILES "\n" manifest)
    file(WRITE ${CMAKE_BINARY_DIR}/morvelan.files "${manifest}\n")
    install(FILES ${CMAKE_BINARY_DIR}/morvelan.files DESTINATION . COMPONENT desktop)
endif()
