/*
 * Wraps a TZipEngine for the zip runs of the window. It forwards the engine's start-of-file,
 * progress and message-pump events to the runner's own callbacks, each only when that callback is
 * set. It also collects the names the engine skips. Prepare resets the per-run settings and the
 * skipped list, and it comes before Run. Run sets the lists and flags, then zips or deletes
 * entries and turns the engine's exceptions into result codes.
 */
#include "app/operations/ZipEngineRun.h"

#include "app/common/StrUtils.h"
#include "zipwriter/ZipEngine.h"
#include "zipwriter/ZipEngineTypes.h"

namespace mv {

// The engine is owned through a unique_ptr member, so the lambdas capturing this never outlive the
// runner.
TZipEngineRunner::TZipEngineRunner() : FEngine(std::make_unique<TZipEngine>()) {
    FEngine->OnStartZip = [this](TObject*, const std::string& name, TZipHeaderInfo&, bool&) {
        if (OnStartFile) OnStartFile(name);
    };
    FEngine->OnTotalPercentDone = [this](TObject*, int percent) {
        if (OnTotalPercent) OnTotalPercent(percent);
    };
    FEngine->Ui.ProcessMessages = [this] {
        if (ProcessMessages) ProcessMessages();
    };
    FEngine->OnSkippingFile = [this](TObject*, TSkipReason, const std::string& name, int, bool& retry) {
        // A skipped file is never retried. Only its name is kept, whatever the reason.
        retry = false;
        FSkipped.push_back(name);
    };
}

TZipEngineRunner::~TZipEngineRunner() = default;

void TZipEngineRunner::Prepare(const std::string& zipName, const std::string& tempPath) {
    FEngine->SetZipName(TrimText(zipName));
    FEngine->SetSourceShareMode(64);
    FEngine->MultiZipInfo().SetCheckDiskLabels(false);
    FEngine->SetZipAction(TZipAction::zaReplace);
    FEngine->FilesList().clear();
    FEngine->ExcludeList().clear();
    FEngine->SetTempPath(tempPath);
    // Each run reports only its own skipped names.
    FSkipped.clear();
    // Every run starts without a password: only the add that asks for one sets it.
    FEngine->SetPassword({});
    // Folders met while adding recursively get entries, so that empty ones survive.
    FEngine->SetAddDirEntriesOnRecurse(true);
}

int TZipEngineRunner::Run(const std::vector<std::string>* list, const std::vector<std::string>* exclusions,
                          bool recurse, int mode, bool multiDisk, bool storePaths) {
    // A null list keeps the list already set, which Prepare left empty.
    if (list) FEngine->SetFilesList(*list);
    if (exclusions) FEngine->SetExcludeList(*exclusions);
    FEngine->SetRecurse(recurse);
    FEngine->SetStorePaths(storePaths);
    FEngine->MultiZipInfo().SetMultiMode(multiDisk ? TMultiMode::mmSpan : TMultiMode::mmNone);
    try {
        // Modes other than 0 and 2 run nothing and return 0.
        if (mode == 0)
            FEngine->Zip();
        else if (mode == 2)
            FEngine->DeleteEntries();
    } catch (const EBadZipFile&) {
        return 1050;
    } catch (const EIncompleteZip&) {
        return 1051;
    } catch (const ENotAZipFile&) {
        return 1052;
    } catch (const EUserCanceled&) {
        return 1054;
    } catch (const std::exception&) {
        // Any other std::exception gives -50. Exceptions of other types propagate to the caller.
        return -50;
    }
    return 0;
}

void TZipEngineRunner::Cancel() {
    FEngine->CancelOperation();
}

} // namespace mv
