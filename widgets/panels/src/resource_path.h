#pragma once
// Image files of the editors ("Icons/...", "Images/...") are named relative to a resources
// folder; the folder is joined to the name, the process's current directory is never changed.
#include <wx/string.h>

namespace OrvaneWidgets {

// `relative` under `resourcesPath`; with an empty folder, `relative` itself (found from the
// current directory, where the host starts the extension).
wxString resourceFilePath(const wxString& resourcesPath, const wxString& relative);

}  // namespace OrvaneWidgets
