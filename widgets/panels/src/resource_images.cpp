#include "resource_images.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>

#include "resource_path.h"

namespace OrvaneWidgets {

wxBitmap loadResourceBitmap(const wxString& folder, const wxString& relative) {
    const wxString path = resourceFilePath(folder, relative);
    if (!wxFileExists(path))
        return wxBitmap();
    // A file that is not a picture leaves the button without one; the toolkit's message about
    // it is not for the user.
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(path, wxBITMAP_TYPE_ANY) || !image.IsOk())
        return wxBitmap();
    return wxBitmap(image);
}

}  // namespace OrvaneWidgets
