#pragma once
// The one way the parameter editors ask the user for a file or a folder. Every editor fills a
// request and calls showFileDialog; by default that runs the toolkit's modal file or folder
// dialog, and a test installs a hook that answers the request instead, so no modal window blocks.
#include <functional>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;

namespace OrvaneWidgets {

struct FileDialogRequest {
    enum Kind { File, Folder };

    Kind kind = File;
    wxWindow* parent = nullptr;  // the dialog's parent window; may be null
    wxString message;
    wxString defaultPath;  // folder the dialog starts in
    wxString defaultFile;  // file dialogs only
    wxString wildcard;     // file dialogs only, in the toolkit's "description|pattern" form
    long style = 0;        // wxFD_* for a file dialog, wxDD_* for a folder dialog
    wxString name;         // window name of the dialog
};

struct FileDialogAnswer {
    int result = 0;       // wxID_OK when the user chose, else wxID_CANCEL
    wxString path;        // the chosen file or folder (the first one with wxFD_MULTIPLE)
    wxArrayString paths;  // every chosen file (with wxFD_MULTIPLE; else the one path)
};

using FileDialogHook = std::function<FileDialogAnswer(const FileDialogRequest&)>;

// Shows the request's dialog modally (or passes it to the installed hook) and answers what the
// user chose. The dialog is destroyed before this returns.
FileDialogAnswer showFileDialog(const FileDialogRequest& request);

// Replaces the hook; an empty hook restores the toolkit's dialogs. Answers the previous hook.
FileDialogHook setFileDialogHook(FileDialogHook hook);

// Installs a hook for the lifetime of the object and puts the previous one back after.
class ScopedFileDialogHook {
public:
    explicit ScopedFileDialogHook(FileDialogHook hook) : m_previous(setFileDialogHook(hook)) {}
    ~ScopedFileDialogHook() { setFileDialogHook(m_previous); }
    ScopedFileDialogHook(const ScopedFileDialogHook&) = delete;
    ScopedFileDialogHook& operator=(const ScopedFileDialogHook&) = delete;

private:
    FileDialogHook m_previous;
};

}  // namespace OrvaneWidgets
