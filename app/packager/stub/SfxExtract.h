#pragma once
// Writing the installer's members below the chosen folder. The whole payload is
// decoded and checked against its CRCs before the first file is written, so a
// damaged installer writes nothing; each file is written under a temporary name
// beside its place and renamed there once whole, so that no half-written file is
// left looking complete; the files and folders the run makes are recorded, so
// that install mode removes only those. Every failure is reported with the member
// (or folder) and its reason in the installer's language.
#include "app/packager/stub/SfxContainer.h"
#include "app/packager/stub/SfxUi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mv::sfx {

// The texts of the installer's own failure reports: strings 5 to 7 of its
// settings, in the language it was built in (English when they are missing).
class TSfxFailureTexts {
public:
    explicit TSfxFailureTexts(const TSfxContainer& c);
    // A damaged member: "the file %f ... (%r)".
    std::string Damaged(const EContainerError& e) const;
    // A file not written, for the system's error number.
    std::string NotWritten(const std::string& member, int code) const;
    // The reason for the system's error number (disk full, permission, read-only...).
    std::string SystemReason(int code) const;
    // The reason for a folder in the way of a file.
    std::string FolderInTheWay() const;

private:
    std::string FDamaged, FWriteFailed;
    std::vector<std::string> FReasons;
};

class TSfxExtraction {
public:
    TSfxExtraction(TSfxContainer& c, TSfxUi& ui, const TSfxFailureTexts& texts) : c(c), ui(ui), texts(texts) {}

    // Decodes the members with the password (the plain ones, the encrypted ones,
    // or both): the first damage found, thrown as it came (its member and kind),
    // before anything is written.
    void CheckAll(const std::string& password, bool plain = true, bool encrypted = true);
    // Writes the members below Folder, the progress told by bytes (also inside a
    // member) and its Cancel heeded there. 0 when done (Failures lists the members
    // that could not be written), 2 when the user cancelled (the file being
    // written is removed), 3 when the disk is full (or the user's quota used up):
    // the copy stops at once, FullAt names the member that did not fit, and
    // nothing of it is left.
    int Run();

    std::string Title, Folder, Password;
    std::function<std::string(int)> Button;      // the caption of button i
    std::function<bool()> ConfirmCancel;         // true: the user confirms leaving
    std::vector<std::string> CreatedFiles, CreatedFolders;
    std::vector<std::string> ReplacedFiles; // files that were there and now hold the installer's
    std::string FullAt;                     // the member the disk had no room for
    std::vector<std::string> Failures; // one report per member not written
    int LastError = 0;                 // the error number of the last failure (message %e)

private:
    void NoteMissingFolders(const std::string& relative);
    void Fail(int code, const std::string& report);

    TSfxContainer& c;
    TSfxUi& ui;
    const TSfxFailureTexts& texts;
    std::vector<std::pair<std::string, uint32_t>> folderModes;
};

} // namespace mv::sfx
