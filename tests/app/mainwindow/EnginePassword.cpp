/*
 * Sets the password on the engine inside the operations' zip writer component.
 */
#include "tests/app/mainwindow/EnginePassword.h"

#include "app/operations/ArchiveOperations.h"
#include "zipwriter/ZipEngine.h"

namespace mv {

void SetZipEnginePassword(TArchiveOperations& operations, const std::string& password) {
    operations.ZipEngine().Engine().SetPassword(password);
}

} // namespace mv
