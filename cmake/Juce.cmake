# The JUCE modules as one static library, compiled once for every GUI and processing target.
set(JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "JUCE module sources")
find_package(PkgConfig REQUIRED)
pkg_check_modules(JUCEDEPS REQUIRED IMPORTED_TARGET freetype2 libpng libjpeg zlib)
find_package(Threads REQUIRED)

set(JUCE_MODS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
              juce_gui_extra juce_audio_basics juce_audio_formats juce_audio_processors)
list(TRANSFORM JUCE_MODS REPLACE "^(.+)$" "${JUCE_MODULES_DIR}/\\1/\\1.cpp" OUTPUT_VARIABLE JUCE_SRCS)
add_library(juce_modules STATIC ${JUCE_SRCS})
target_include_directories(juce_modules SYSTEM PUBLIC ${JUCE_MODULES_DIR})
target_include_directories(juce_modules PUBLIC ${CMAKE_CURRENT_LIST_DIR})
list(TRANSFORM JUCE_MODS PREPEND JUCE_MODULE_AVAILABLE_ OUTPUT_VARIABLE JUCE_AVAIL)
list(TRANSFORM JUCE_AVAIL APPEND =1)
target_compile_definitions(juce_modules PUBLIC JUCE_APP_CONFIG_HEADER="JuceConfig.h" ${JUCE_AVAIL}
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
target_compile_options(juce_modules PRIVATE -w)
target_link_libraries(juce_modules PUBLIC PkgConfig::JUCEDEPS Threads::Threads ${CMAKE_DL_LIBS} rt)

# One precompiled JUCE header, built once and reused by every target that includes JUCE: parsing
# JUCE's headers is most of the cost of each of the project's JUCE-based source files (on two cores
# the release build takes 7.7 instead of 9.8 minutes). Executables
# are compiled with -fPIE and libraries with -fPIC, and a precompiled header is only valid for the
# setting it was made with, so there is one of each.
option(FLUXANO_JUCE_PCH "Precompile the JUCE header once for all JUCE-based targets" ON)
if(FLUXANO_JUCE_PCH)
    foreach(kind library executable)
        add_library(fluxano_juce_pch_${kind} OBJECT ${CMAKE_CURRENT_LIST_DIR}/JucePch.cpp)
        target_link_libraries(fluxano_juce_pch_${kind} PRIVATE juce_modules)
        target_precompile_headers(fluxano_juce_pch_${kind} PRIVATE <JuceHeader.h>)
    endforeach()
    set_target_properties(fluxano_juce_pch_executable PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(fluxano_juce_pch_executable PRIVATE -fPIE)
endif()

# Gives every target below dir that links a JUCE-based library the precompiled JUCE header.
function(fluxano_reuse_juce_pch dir)
    if(NOT FLUXANO_JUCE_PCH)
        return()
    endif()
    set(jucelibs juce_modules fluxano_framework fluxano_processing fluxano_editor platform_aax_wrapper
                 fluxano_juce_test_main)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(libs ${target} LINK_LIBRARIES)
        if(target MATCHES "^fluxano_juce_pch_" OR target STREQUAL "juce_modules" OR NOT libs)
            continue()
        endif()
        set(usesJuce FALSE)
        foreach(lib IN LISTS jucelibs)
            if(lib IN_LIST libs)
                set(usesJuce TRUE)
            endif()
        endforeach()
        if(usesJuce AND type STREQUAL "EXECUTABLE")
            target_precompile_headers(${target} REUSE_FROM fluxano_juce_pch_executable)
        elseif(usesJuce AND type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
            target_precompile_headers(${target} REUSE_FROM fluxano_juce_pch_library)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        fluxano_reuse_juce_pch(${subdir})
    endforeach()
endfunction()
