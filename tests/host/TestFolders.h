#pragma once

// The host tests' scratch folders: what is in one, and its removal.

#include <JuceHeader.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Every name in a folder, hidden ones included, sorted; none when it cannot be read.
inline std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(d))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Removes a test's folder and everything in it, sockets included (JUCE's deleteRecursively leaves
// them, and with them the folder), without following links out of it.
inline void removeAll(const juce::File& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder.getFullPathName().toStdString(), ignored);
}
