#pragma once
// Puts a password into the window's zip writer component as an add that asked for
// one leaves it there (the component's object list and the shell controls' list of
// item ids each name their own TDuplicates, so its header stays out of the forms' tests).
#include <string>

namespace mv {
class TArchiveOperations;
void SetZipEnginePassword(TArchiveOperations& operations, const std::string& password);
} // namespace mv
