/*
 * Runs a worker thread that blocks on a change wait set and turns each reported change into a
 * posted message naming the slot that holds the watch. The owner's thread talks to the worker
 * through fields guarded by FLock: it stores a command code, bumps FCommandNumber, signals the
 * wait set, then waits for FAckNumber to catch up. Watches are opened on the caller's thread and
 * handed to the worker through FPending; after Start, only the worker writes FSlots. Both
 * constructors set FPoster before Start launches the worker. Without a valid wait set no worker
 * runs, and every add fails.
 */
#include "controls/shell/ChangeHandler.h"

#include "platform/ui/Control.h"

#include <chrono>
#include <vector>

namespace mv {

TChangeHandlerThread::TChangeHandlerThread(TControl* target, uint32_t message) : FMessage(message) {
    // The poster captures the control pointer. A null target leaves FPoster empty, so Post does
    // nothing.
    if (target)
        FPoster = [target](uint32_t msg, intptr_t slot) { PostMessage(target, msg, slot, 0); };
    Start();
}

TChangeHandlerThread::TChangeHandlerThread(TPoster poster, uint32_t message)
    : FPoster(std::move(poster)), FMessage(message) {
    Start();
}

void TChangeHandlerThread::Start() {
    // Slots are cleared before the worker starts, because Execute reads them as soon as a change
    // arrives.
    FSlots.fill(-1);
    if (FWaits.Valid()) FWorker = std::thread([this] { Execute(); });
}

TChangeHandlerThread::~TChangeHandlerThread() {
    if (FWorker.joinable()) {
        {
            std::lock_guard<std::mutex> g(FLock);
            // Quit is never acknowledged, since the worker returns without setting FAckNumber.
            // That is why the destructor joins the thread rather than calling Command.
            FCode = cmdQuit;
            ++FCommandNumber;
        }
        FWaits.SignalCommand();
        // The worker only ever blocks in its wait, which the command event ends: always
        // join, never free what it may still use.
        FWorker.join();
    }
    // The wait set's instance closes with every watch still held.
}

bool TChangeHandlerThread::Command(uint8_t code) {
    uint64_t number;
    {
        std::lock_guard<std::mutex> g(FLock);
        FCode = code;
        number = ++FCommandNumber;
    }
    FWaits.SignalCommand();
    // Command returns false if no acknowledgement for this command arrives within 2000 ms.
    std::unique_lock<std::mutex> lock(FLock);
    // Only this command's own acknowledgement counts, never a late one of an earlier.
    return FAcknowledged.wait_for(lock, std::chrono::milliseconds(2000), [&] { return FAckNumber >= number; });
}

bool TChangeHandlerThread::AddWatch(const std::string& path, uint32_t filter, int& slot, bool) {
    if (path.empty() || !FWorker.joinable()) return false;
    // The watch is opened here, on the caller's thread, and the subtree flag is not used.
    return HandOver(FWaits.AddWatch(path, filter), slot);
}

bool TChangeHandlerThread::AddMountWatch(int& slot) {
    if (!FWorker.joinable()) return false;
    return HandOver(FWaits.AddMountWatch(), slot);
}

// Gives a watch to the worker, which puts it in a free slot.
bool TChangeHandlerThread::HandOver(int watch, int& slot) {
    if (watch < 0) return false;
    {
        std::lock_guard<std::mutex> g(FLock);
        FPending = watch;
    }
    if (!Command(cmdAdd)) return false;
    std::lock_guard<std::mutex> g(FLock);
    // A negative result means the table was full, and the worker has already dropped the handed
    // watch.
    if (FAddResult < 0) return false;
    slot = FAddResult;
    return true;
}

int TChangeHandlerThread::WatchCount() {
    std::lock_guard<std::mutex> g(FLock);
    int n = 0;
    for (int watch : FSlots) n += watch >= 0 ? 1 : 0;
    return n;
}

void TChangeHandlerThread::RemoveAllWatches() {
    if (FWorker.joinable()) Command(cmdRemoveAll);
}

void TChangeHandlerThread::Post(int slot) {
    if (FPoster) FPoster(FMessage, slot);
}

void TChangeHandlerThread::Execute() {
    std::vector<int> changed;
    // A watch id can sit in more than one slot, so it is removed from the wait set only when no
    // other slot still holds it.
    auto heldElsewhere = [&](int watch, int except) {
        for (int s = 0; s < SlotCount; ++s)
            if (s != except && FSlots[static_cast<size_t>(s)] == watch) return true;
        return false;
    };
    for (;;) {
        // Changes are posted before any command is read, so they are matched against the slot
        // table as it stood when they arrived.
        bool command = FWaits.Wait(changed);
        // One message per changed slot and read, in slot order.
        for (int s = 0; s < SlotCount; ++s) {
            int watch = FSlots[static_cast<size_t>(s)];
            if (watch < 0) continue;
            for (int c : changed)
                if (c == watch) {
                    Post(s);
                    break;
                }
        }
        if (!command) continue;
        uint8_t code;
        uint64_t number;
        {
            std::lock_guard<std::mutex> g(FLock);
            code = FCode;
            // The number is read together with the code, so the acknowledgement names the command
            // that was actually carried out.
            number = FCommandNumber;
        }
        if (code == cmdQuit) return;
        if (code == cmdAdd) {
            std::lock_guard<std::mutex> g(FLock);
            FAddResult = -1;
            if (FPending >= 0) {
                for (int s = 0; s < SlotCount; ++s)
                    if (FSlots[static_cast<size_t>(s)] < 0) {
                        FSlots[static_cast<size_t>(s)] = FPending;
                        FAddResult = s;
                        break;
                    }
                // A full table ends the handed watch at once rather than leave it held.
                if (FAddResult < 0 && !heldElsewhere(FPending, -1)) FWaits.RemoveWatch(FPending);
                FPending = -1;
            }
        } else if (code == cmdRemoveAll) {
            for (int s = 0; s < SlotCount; ++s) {
                int watch = FSlots[static_cast<size_t>(s)];
                if (watch < 0) continue;
                FSlots[static_cast<size_t>(s)] = -1;
                if (!heldElsewhere(watch, s)) FWaits.RemoveWatch(watch);
            }
        }
        {
            std::lock_guard<std::mutex> g(FLock);
            FAckNumber = number;
        }
        // Every waiter is woken so that each Command can check its own number.
        FAcknowledged.notify_all();
    }
}

} // namespace mv
