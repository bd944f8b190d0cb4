# Helpers shared by the library, test and benchmark functions.

# AUTOMOC compiles the moc output of a target's headers in one generated file,
# <target>_autogen/mocs_compilation.cpp. When no header of the target declares
# a Q_OBJECT, Q_GADGET or Q_NAMESPACE, that file is empty; compiled with the
# precompiled Qt headers it still costs the loading of a header of about
# 300 MB (over a second), against a few milliseconds without it. Most test
# programs and a third of the libraries are in that case.
#
#   corvalinth_skip_empty_moc_pch(target)
#
# Headers are those listed in the target's sources and those beside a listed
# source with its base name (AUTOMOC scans both). A header that gains such a
# macro only makes the file compile without the precompiled headers (slower,
# still correct) until the next configure.
function(corvalinth_skip_empty_moc_pch target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        set(headers "")
        if(path MATCHES "\\.(h|hh|hpp|hxx)$")
            list(APPEND headers ${path})
        elseif(path MATCHES "\\.(cpp|cc|cxx)$")
            get_filename_component(dir ${path} DIRECTORY)
            get_filename_component(base ${path} NAME_WLE)
            list(APPEND headers ${dir}/${base}.h ${dir}/${base}_p.h)
        endif()
        foreach(header IN LISTS headers)
            if(EXISTS ${header})
                file(STRINGS ${header} declared REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
                if(declared)
                    return()
                endif()
            endif()
        endforeach()
    endforeach()
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Whether a target's compilation sees Qt Gui (QT_GUI_LIB): Qt6::Gui reached
# through its linked libraries' public side (what carries compile definitions).
function(corvalinth_uses_qt_gui target result)
    set(pending ${target})
    set(seen "")
    set(found OFF)
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            set(current ${aliased})
        endif()
        if(current MATCHES "^Qt6::(Gui|Widgets)$")
            set(found ON)
            break()
        endif()
        set(links "")
        if(current STREQUAL target)
            get_target_property(links ${current} LINK_LIBRARIES)
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface)
            # Private dependencies of static libraries carry no definitions.
            if(link AND NOT link MATCHES "^\\$<LINK_ONLY:" AND NOT link MATCHES "-NOTFOUND$")
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    set(${result} ${found} PARENT_SCOPE)
endfunction()
