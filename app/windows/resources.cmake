# Windows only: the resources each program carries (version resource, icon,
# manifest), from the project version and what the vendor sets below.
set(UPDATER_PRODUCT_NAME "Updater" CACHE STRING "ProductName of the Windows version resource")
set(UPDATER_COMPANY_NAME "" CACHE STRING "CompanyName of the Windows version resource")
set(UPDATER_FILE_DESCRIPTION "Updater" CACHE STRING "FileDescription of the Windows version resource (Explorer shows it)")
set(UPDATER_ICON "" CACHE FILEPATH "The program's .ico file; empty: the toolkit's default window icon")

# rc string literals double their quotes; a backslash would start an escape.
function(_updater_rc_text out value)
    string(REPLACE "\"" "\"\"" value "${value}")
    string(REPLACE "\\" "/" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# updater_windows_resources(TARGET [ICON file]): writes TARGET's .rc into the build
# tree and compiles it in; ICON replaces UPDATER_ICON.
function(updater_windows_resources target)
    cmake_parse_arguments(R "" "ICON" "" ${ARGN})
    set(icon_file "${UPDATER_ICON}")
    if(R_ICON)
        set(icon_file "${R_ICON}")
    endif()
    set(RC_FILE_NAME "${target}.exe")
    set(RC_INTERNAL_NAME "${target}")
    set(RC_VERSION "${PROJECT_VERSION}")
    # The numeric versions have four parts; the missing ones are 0.
    string(REPLACE "." ";" parts "${PROJECT_VERSION}")
    list(APPEND parts 0 0 0)
    list(SUBLIST parts 0 4 parts)
    string(REPLACE ";" "," RC_VERSION_COMMAS "${parts}")
    _updater_rc_text(RC_PRODUCT "${UPDATER_PRODUCT_NAME}")
    _updater_rc_text(RC_COMPANY "${UPDATER_COMPANY_NAME}")
    _updater_rc_text(RC_DESCRIPTION "${UPDATER_FILE_DESCRIPTION}")
    set(manifest ${PROJECT_SOURCE_DIR}/app/windows/updater.manifest)
    if(MSVC)
        set(RC_MANIFEST "")
        target_sources(${target} PRIVATE ${manifest})
    else()
        # Resource type 24, id 1: the application manifest.
        set(RC_MANIFEST "1 24 \"${manifest}\"")
    endif()
    set(RC_ICON "")
    if(icon_file)
        if(NOT EXISTS "${icon_file}")
            message(FATAL_ERROR "No icon file ${icon_file} (UPDATER_ICON)")
        endif()
        _updater_rc_text(icon "${icon_file}")
        # The toolkit gives every window the icon named IDI_ICON1.
        set(RC_ICON "IDI_ICON1 ICON \"${icon}\"")
    endif()
    set(rc ${CMAKE_BINARY_DIR}/windows-resources/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/app/windows/updater.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    if(NOT MSVC)
        # windres reads the manifest and the icon: a change to either rebuilds the resource.
        set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${manifest};${icon_file}")
    endif()
endfunction()
