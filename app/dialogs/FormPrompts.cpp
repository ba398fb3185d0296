/*
 * Forwards the form's next-volume question to the shared next-disk prompt, returning its answer.
 */
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/operations/OperationPrompts.h"

namespace mv {

int TFormPrompts::AskNextVolume(const std::string& message, const std::string& archivePath) {
    return ShowNextDiskPrompt(message, archivePath);
}

} // namespace mv
