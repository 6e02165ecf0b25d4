#pragma once

// Project-wide configuration of the JUCE modules. Every target that includes JUCE sees these
// through JUCE_APP_CONFIG_HEADER, so the library and its users always agree.
#define JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED 1
#define JUCE_STANDALONE_APPLICATION 0
#define JUCE_WEB_BROWSER 0
#define JUCE_USE_CURL 0
#define JUCE_USE_FLAC 0
#define JUCE_USE_OGGVORBIS 0
#define JUCE_PLUGINHOST_VST3 0
#define JUCE_PLUGINHOST_LV2 0
#define JUCE_PLUGINHOST_AU 0
#define JUCE_PLUGINHOST_LADSPA 0
// The information panel asks a question in a nested modal loop.
#define JUCE_MODAL_LOOPS_PERMITTED 1
#define JUCE_DISPLAY_SPLASH_SCREEN 0
#define JUCE_REPORT_APP_USAGE 0
