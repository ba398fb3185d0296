#pragma once
// Puts a password into the window's zip writer component as an add that asked for
// one leaves it there (the component's header cannot meet the forms' in one unit).
#include <string>

namespace mv {
class TArchiveOperations;
void SetZipEnginePassword(TArchiveOperations& operations, const std::string& password);
} // namespace mv
