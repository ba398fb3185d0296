#pragma once
// What the main window is wired with: the forms that answer the operations'
// questions, the extract and add dialogs, the self-extractor wizard, the script manager,
// the disk viewer, the file-type icon lookup and the engines' message pump. The
// composition root (app/CompositionRoot.h) hands the window these parts, so that
// tests can give fakes where the program gives its forms; a part left unset is
// the program's own (ProgramWindowParts).
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/operations/AddCommand.h"
#include "app/operations/OperationPrompts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class TForm;

struct TMainWindowParts {
    // The questions of the operations beyond the window's own boxes (the next disk).
    std::function<std::unique_ptr<TOperationPrompts>()> Prompts;
    // The extract dialog of the extract command and the extraction verbs.
    TExtractDialogRunner ExtractDialog;
    // The add dialog of the add and New commands and the adding verbs.
    TAddDialogRunner AddDialog;
    // The self-extractor wizard on the open archive and the chosen entries.
    std::function<void(TForm& owner, const std::string& archive, const std::vector<std::string>& entries)>
        RunWizard;
    // The script manager, on a script of the command line or none.
    std::function<void(TForm& owner, const std::string& script)> RunScripts;
    // The disk viewer the next-disk prompt opens.
    TDiskViewerOpener DiskViewer;
    // The index of a file's type icon in the system image list.
    std::function<int32_t(const std::string& fileName)> FileIconIndex;
    // What the engines' long loops call to let the window's messages run; unset,
    // the window's own ProcessMessages.
    std::function<void()> EnginePump;
};

// The parts with every unset one filled in with the program's own forms and lookups.
TMainWindowParts ProgramWindowParts(TMainWindowParts parts = {});

} // namespace mv
