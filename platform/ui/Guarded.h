#pragma once
// The class library's exception boundary: every handler that Qt calls (events,
// signals, timers, paints) runs inside Guarded, so an exception is handed to the
// application's handler and never reaches Qt. The application installs its
// handler as the sink when it is made; Qt-free, below every control.
#include <functional>
#include <string>

namespace mv {

using TExceptionSink = void (*)(const std::string& message);

// The handler Guarded hands a caught exception's message to; null prints it on
// standard error.
void SetExceptionSink(TExceptionSink sink);

// Runs fn; an exception it throws goes to the sink instead of on.
void Guarded(const std::function<void()>& fn);

} // namespace mv
