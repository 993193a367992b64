# What `cmake --install` adds beside the rules kept with their targets: the
# relative library lookups, the programs still to come, the desktop's files
# and the licence.  Included after the folders, so every target exists here.

set(QXT72_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(QXT72_PACKAGE_NAME "qxt72-scanner")

# Lookups relative to the installed file, so an installed tree runs wherever
# it lies: programs look in the private library folder, our libraries beside
# themselves, the data source module (in twain/ there) one folder up.
file(RELATIVE_PATH qxt72_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${QXT72_INSTALL_LIBDIR}")
# (RelaunchPGW uses none of our shared libraries.)
set(qxt72_programs twscan)
foreach(program IN ITEMS Pagewick WickQX-T72)
    if(TARGET ${program})
        list(APPEND qxt72_programs ${program})
    endif()
endforeach()
set(qxt72_libraries RastoQXT72 platform_foundation platform_twain twaindsm)
# The toolkit layer serves the graphical programs and the data source's
# own window.
if(TARGET Pagewick OR TARGET WickQX-T72 OR TARGET QXT72)
    list(APPEND qxt72_libraries platform_ui)
    install(TARGETS platform_ui LIBRARY DESTINATION ${QXT72_INSTALL_LIBDIR})
endif()
set_target_properties(${qxt72_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${qxt72_bin_to_lib}")
set_target_properties(${qxt72_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(QXT72 PROPERTIES INSTALL_RPATH "$ORIGIN/..")

# The entries name the programs by their final path (without DESTDIR).
set(QXT72_ENTRY_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}")
string(TIMESTAMP QXT72_RELEASE_DATE "%Y-%m-%d" UTC)
set(qxt72_entries "${PROJECT_BINARY_DIR}/packaging")
foreach(file IN ITEMS com.kelvar.pagewick.desktop com.kelvar.pagewick.agent.desktop
                      WickQX-T72.autostart.desktop com.kelvar.pagewick.metainfo.xml)
    configure_file(${QXT72_PACKAGING_DIR}/${file}.in ${qxt72_entries}/${file} @ONLY)
endforeach()

set(qxt72_icons "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
if(TARGET Pagewick)
    install(TARGETS Pagewick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${qxt72_entries}/com.kelvar.pagewick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${qxt72_entries}/com.kelvar.pagewick.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${PROJECT_SOURCE_DIR}/app/resources/images/icn_pgw_on_task_mac.svg
            DESTINATION ${qxt72_icons} RENAME com.kelvar.pagewick.svg)
endif()
if(TARGET WickQX-T72)
    install(TARGETS WickQX-T72 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${qxt72_entries}/com.kelvar.pagewick.agent.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/app/resources/images/icn_pgw_off_task_mac.svg
            DESTINATION ${qxt72_icons} RENAME com.kelvar.pagewick.agent.svg)
    # The agent copies this into the user's autostart folder when asked to.
    install(FILES ${qxt72_entries}/WickQX-T72.autostart.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/pagewick/autostart RENAME WickQX-T72.desktop)
endif()

set(qxt72_docdir "${CMAKE_INSTALL_DATADIR}/doc/${QXT72_PACKAGE_NAME}")
install(FILES ${QXT72_PACKAGING_DIR}/copyright DESTINATION ${qxt72_docdir})

# The output plug-ins, each as "<name>.plugin/" in lib/pagewick/plugins: the
# module finds our libraries in the private library folder.
get_property(pgw_plugins GLOBAL PROPERTY PGW_PLUGINS)
foreach(plugin IN LISTS pgw_plugins)
    set(pgw_plugin_dest "${CMAKE_INSTALL_LIBDIR}/pagewick/plugins/${plugin}.plugin")
    file(RELATIVE_PATH pgw_plugin_to_lib "/${pgw_plugin_dest}" "/${QXT72_INSTALL_LIBDIR}")
    set_target_properties(${plugin} PROPERTIES INSTALL_RPATH "$ORIGIN/${pgw_plugin_to_lib}")
    install(TARGETS ${plugin} LIBRARY DESTINATION ${pgw_plugin_dest})
    install(FILES ${PGW_BUILD_PLUGINS_DIR}/${plugin}.plugin/Info.plist DESTINATION ${pgw_plugin_dest})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/plugins/${plugin}/Resources DESTINATION ${pgw_plugin_dest})
endforeach()
if(pgw_plugins AND NOT TARGET Pagewick AND NOT TARGET WickQX-T72)
    install(TARGETS platform_ui LIBRARY DESTINATION ${QXT72_INSTALL_LIBDIR})
endif()
