/*
 * Sets up the zip writer engine for one add run, reads the entry names of an existing archive, and
 * builds the engine's file list. The TZipAddHooks constructor sets the pack level and password,
 * saves the engine's start, path-lookup and confirm handlers, and installs its own. Its handlers
 * name each source once by rule, set that name's folder on the header, and append every file not
 * skipped to stored. The destructor puts the saved handlers back, so stored must outlive the hooks
 * object.
 */
#include "app/operations/AddCommandZip.h"

#include "app/operations/ZipEngineRun.h"
#include "platform/FileSystem.h"
#include "zipwriter/ZipEngine.h"
#include "zipwriter/ZipHeader.h"

#include <algorithm>
#include <map>
#include <memory>

namespace mv {

// The engine's handlers as they were before, so that the destructor can put them back.
struct TZipAddHooks::TSaved {
    TStartZipEvent StartZip;
    TProcuraPath FindPath;
    std::function<bool(const std::string&, const std::string&)> Confirm;
};

TZipAddHooks::TZipAddHooks(TZipEngineRunner& runner, int level, const std::string& password,
                           std::function<std::string(const std::string& source)> rule,
                           std::vector<std::pair<std::string, std::string>>& stored,
                           std::function<bool(const std::string& text)> nextDisk)
    : FRunner(runner), FSaved(new TSaved) {
    TZipEngine& engine = runner.Engine();
    engine.SetPackLevel(level);
    engine.SetPassword(password);
    FSaved->StartZip = engine.OnStartZip;
    FSaved->FindPath = engine.OnProcuraPath;
    FSaved->Confirm = engine.Ui.Confirm;
    // Without nextDisk, the engine keeps its own confirm handler; with it, the handler's first
    // argument is dropped and only the prompt text goes to nextDisk.
    if (nextDisk) engine.Ui.Confirm = [nextDisk](const std::string&, const std::string& text) { return nextDisk(text); };
    // Each source is named once: the engine asks for the name of a file when it
    // looks for the old entry it replaces and again when it writes the file.
    auto names = std::make_shared<std::map<std::string, std::string>>();
    // The cache is shared through a pointer, so both handlers see one map and rule runs at most
    // once per source.
    auto named = [rule, names](const std::string& source) {
        auto it = names->find(source);
        if (it == names->end()) it = names->emplace(source, rule(source)).first;
        return it->second;
    };
    TStartZipEvent previous = FSaved->StartZip;
    engine.OnStartZip = [named, previous, &stored](TObject* sender, const std::string& name, TZipHeaderInfo& header,
                                                  bool& skip) {
        const std::string storedName = named(name);
        std::string folder = platform::DirectoryOf(storedName);
        // A folder gets a trailing '/' if it lacks one; a name with no folder leaves the directory
        // empty.
        if (!folder.empty() && folder.back() != '/') folder.push_back('/');
        header.SetDirectory(folder);
        // The earlier handler runs after the folder is set, so it sees that folder and may still
        // set skip.
        if (previous) previous(sender, name, header, skip);
        if (!skip) stored.emplace_back(name, header.FullName());
    };
    // The old entry an added file replaces is the one of its stored name.
    engine.OnProcuraPath = [named](TObject*, const std::string& name, std::string& candidate) {
        candidate = named(name);
    };
}

TZipAddHooks::~TZipAddHooks() {
    TZipEngine& engine = FRunner.Engine();
    engine.OnStartZip = FSaved->StartZip;
    engine.OnProcuraPath = FSaved->FindPath;
    engine.Ui.Confirm = FSaved->Confirm;
    // FSaved is owned here alone; copying is deleted, so it is freed exactly once.
    delete FSaved;
}

bool ReadZipEntryNames(const std::string& archive, std::set<std::string>& names) {
    try {
        TUnzipEngine reader;
        reader.SetZipName(archive);
        const int count = reader.Count();
        for (int i = 0; i < count; ++i) {
            std::string name = reader.Entry(i).FullName();
            // Names are stored with '/' so they compare alike whichever separator the archive
            // used.
            std::replace(name.begin(), name.end(), '\\', '/');
            names.insert(name);
        }
        reader.CloseZip();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> WithFolderLines(const std::vector<std::string>& specs, bool recurse) {
    std::vector<std::string> lines;
    for (const std::string& spec : specs) {
        const std::string name = platform::NameOf(spec);
        if (recurse && name.find_first_of("*?") != std::string::npos) {
            std::string folder = platform::DirectoryOf(spec);
            if (!folder.empty() && folder.back() != '/') folder.push_back('/');
            if (folder.size() > 1) lines.push_back(folder);
        }
        lines.push_back(spec);
    }
    return lines;
}

} // namespace mv
