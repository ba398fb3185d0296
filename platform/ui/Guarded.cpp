/*
 * Runs a callable and turns any exception it throws into one message for the installed sink, or a
 * line on standard error when no sink is set.
 */
#include "platform/ui/Guarded.h"

#include <cstdio>
#include <exception>

namespace mv {
namespace {

// Null until SetExceptionSink installs a handler.
TExceptionSink exceptionSink = nullptr;

} // namespace

void SetExceptionSink(TExceptionSink sink) {
    exceptionSink = sink;
}

void Guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        if (exceptionSink)
            exceptionSink(e.what());
        else
            std::fprintf(stderr, "Morvelan: %s\n", e.what());
    } catch (...) {
        if (exceptionSink)
            exceptionSink("Unknown error");
        else
            std::fprintf(stderr, "Morvelan: unknown error\n");
    }
}

} // namespace mv
