/*
 * Runs a file or folder request either through an installed hook or through the toolkit's modal
 * dialog. Both public functions share one hook slot, which starts empty, so the toolkit's dialogs
 * are the default.
 */
#include "file_dialog_seam.h"

#include <utility>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

namespace OrvaneWidgets {

namespace {

FileDialogHook& hookSlot() {
    // A function-local static is built on first use, so a hook can be installed even during the
    // start-up of other static objects.
    static FileDialogHook hook;
    return hook;
}

FileDialogAnswer runToolkitDialog(const FileDialogRequest& request) {
    FileDialogAnswer answer;
    if (request.kind == FileDialogRequest::Folder) {
        wxDirDialog dialog(request.parent, request.message, request.defaultPath, request.style,
                           wxDefaultPosition, wxDefaultSize, request.name);
        answer.result = dialog.ShowModal();
        if (answer.result == wxID_OK) {
            answer.path = dialog.GetPath();
            answer.paths.Add(answer.path);
        }
        return answer;
    }
    wxFileDialog dialog(request.parent, request.message, request.defaultPath, request.defaultFile,
                        request.wildcard, request.style, wxDefaultPosition, wxDefaultSize,
                        request.name);
    answer.result = dialog.ShowModal();
    if (answer.result == wxID_OK) {
        // With wxFD_MULTIPLE the toolkit's GetPath is not meant to be used, so the single path is
        // taken from the list.
        if (request.style & wxFD_MULTIPLE) {
            dialog.GetPaths(answer.paths);
            if (!answer.paths.empty())
                answer.path = answer.paths[0];
        } else {
            answer.path = dialog.GetPath();
            answer.paths.Add(answer.path);
        }
    }
    return answer;
}

}  // namespace

FileDialogAnswer showFileDialog(const FileDialogRequest& request) {
    // Calling a copy lets the hook replace or remove itself while it runs without destroying the
    // function being executed.
    const FileDialogHook hook = hookSlot();
    return hook ? hook(request) : runToolkitDialog(request);
}

FileDialogHook setFileDialogHook(FileDialogHook hook) {
    return std::exchange(hookSlot(), std::move(hook));
}

}  // namespace OrvaneWidgets
