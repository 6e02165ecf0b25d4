#pragma once

// File names as the user gives them. A name is handed to the system as it stands: relative to the
// folder the command was called from, ".." followed as the system follows it (through a link, to
// the parent of the link's target), "~" an ordinary character, a trailing slash a folder. Nothing
// here rewrites a name; the absolute form only puts the current folder in front of a relative
// one, which the system resolves alike, so that messages say where the file is.

#include <string>

namespace fluxanohost
{
// The current folder, "/" and name for a relative name; an absolute or empty name as it stands
// (an empty name is no file, not the current folder).
std::string absoluteName(const std::string& name);

// The folder the system looks the last part of path up in: all before the last slash ("/" for a
// name just under the root, "." for a name without a slash).
std::string folderOf(const std::string& path);

// The last part of path: all after the last slash (empty after a trailing slash).
std::string lastPartOf(const std::string& path);
} // namespace fluxanohost
