#include "FileName.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace fluxanohost
{
std::string absoluteName(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return name;
    // getcwd gives the folder the system resolves relative names from, links already resolved,
    // so "folder/name" finds what "name" finds. Without one (the folder was removed), the name
    // stays relative and the system answers for it.
    char* folder = ::getcwd(nullptr, 0);
    if (folder == nullptr)
        return name;
    std::string absolute = folder;
    std::free(folder);
    if (absolute.empty() || absolute.back() != '/')
        absolute += '/';
    return absolute + name;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastPartOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace fluxanohost
