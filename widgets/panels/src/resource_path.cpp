/*
 * Joins a resource name to the resources folder, or returns it as given when the folder is empty
 * or the name is absolute.
 */
#include "resource_path.h"

#include <wx/filename.h>

namespace OrvaneWidgets {

wxString resourceFilePath(const wxString& resourcesPath, const wxString& relative) {
    if (resourcesPath.empty())
        return relative;
    const wxFileName name(relative);
    if (name.IsAbsolute())
        return relative;
    // DirName takes the last part of the path as a folder too, not as a file name.
    wxFileName joined = wxFileName::DirName(resourcesPath);
    for (const wxString& dir : name.GetDirs())
        joined.AppendDir(dir);
    joined.SetFullName(name.GetFullName());
    return joined.GetFullPath();
}

}  // namespace OrvaneWidgets
