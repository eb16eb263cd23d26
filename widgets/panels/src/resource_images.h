#pragma once
// Pictures that the list editors load for their buttons from the resources folder (paths joined
// by resourceFilePath; the current directory is never changed).
#include <wx/bitmap.h>
#include <wx/string.h>

namespace OrvaneWidgets {

// The picture at `relative` under `folder`, of any known type; an empty bitmap, without a
// message, when the file is missing or cannot be read.
wxBitmap loadResourceBitmap(const wxString& folder, const wxString& relative);

}  // namespace OrvaneWidgets
