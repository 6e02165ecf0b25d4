#pragma once

#include <JuceHeader.h>

#include <filesystem>
#include <system_error>

// Removes a test's folder and everything in it, sockets included (JUCE's deleteRecursively leaves
// them, and with them the folder), without following links out of it.
inline void removeAll(const juce::File& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder.getFullPathName().toStdString(), ignored);
}
