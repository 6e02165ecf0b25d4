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
