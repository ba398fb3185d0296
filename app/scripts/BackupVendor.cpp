/*
 * Wraps one instance of the vendor zip library for the backup runner. The constructor initialises
 * the library, creates an instance and routes its event callback to Receive. Receive turns each
 * event block into a call to the public hooks, or to the listing callback that FOnEntry holds only
 * while VzListZipContents runs. The operations pass the stored handle to the library's functions
 * and return its result codes unchanged. The destructor unbinds the callback, which captures this,
 * before destroying the instance.
 */
#include "app/scripts/BackupVendor.h"
#include "app/session/VendorBinding.h"

#include <cstring>

namespace mv {

namespace {

// Name fields are fixed-size arrays that need not end in a NUL. strnlen caps the length at
// VzNameSize, so a full field gives all its characters and nothing past it.
std::string NameOfField(const char (&field)[VzNameSize]) {
    return std::string(field, strnlen(field, VzNameSize));
}

// Separators go only between lines: {"a","b"} gives "a\r\nb", one line gives itself, and an empty
// vector gives an empty string.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

} // namespace

TBackupVendor::TBackupVendor() {
    VendorZipInitDLL();
    FHandle = VzCreateVendorZipA();
    VzSetVendorZipWindow(FHandle, [this](uint32_t event, void* block) { Receive(event, block); });
}

TBackupVendor::~TBackupVendor() {
    VzSetVendorZipWindow(FHandle, {});
    VzDestroyVendorZip(FHandle);
}

void TBackupVendor::Receive(uint32_t event, void* block) {
    switch (event) {
    case vzev::Listing: {
        const auto& b = *static_cast<const TVzListingBlock*>(block);
        TListedEntry e;
        e.Name = NameOfField(b.Name);
        // Negative sizes become 0 before the cast to unsigned, so they cannot wrap to huge values.
        e.Size = b.FileSize > 0 ? static_cast<uint64_t>(b.FileSize) : 0;
        e.PackedSize = b.PackedSize > 0 ? static_cast<uint64_t>(b.PackedSize) : 0;
        // Only the exact value 1 marks the entry as not shown.
        e.NotShown = b.NotShown == 1;
        if (FOnEntry) FOnEntry(e);
        break;
    }
    case vzev::Skipping: {
        const auto& b = *static_cast<const TVzSkippingBlock*>(block);
        if (OnWarning) OnWarning(NameOfField(b.Name), b.Reason);
        break;
    }
    case vzev::Warning: {
        const auto& b = *static_cast<const TVzWarningBlock*>(block);
        if (OnWarning) OnWarning(NameOfField(b.Name), b.Code);
        break;
    }
    case vzev::FileBegin: {
        const auto& b = *static_cast<const TVzFileBeginBlock*>(block);
        // A file whose event has Continuing set is not reported again, so OnFileBegin fires once
        // per file rather than once per block.
        if (OnFileBegin && !b.Continuing) OnFileBegin(NameOfField(b.Name), b.Percent);
        break;
    }
    case vzev::InsertDisk: {
        // Asked through the runner; with nobody there to insert it, the set ends.
        auto& b = *static_cast<TVzInsertDiskBlock*>(block);
        // The answer is 1 only when the hook is assigned and returns true.
        b.Answer = OnInsertDisk && OnInsertDisk(static_cast<int>(b.DiskNumber)) ? 1 : 0;
        break;
    }
    case vzev::BadPassword:
        // A retry count of 0 means a wrong password ends the operation without asking again.
        static_cast<TVzBadPasswordBlock*>(block)->Retry = 0;
        break;
    default:
        break;
    }
    // This runs after every event, unknown ones included, so the interface keeps being serviced
    // during long operations.
    if (ProcessMessages) ProcessMessages();
}

void TBackupVendor::ResetVendorZip(const std::string& zipName) {
    // The same defaults as every other job of the library; a backup names no
    // temporary folder of its own.
    mv::ResetVendorZip(FHandle, zipName, "");
}

int16_t TBackupVendor::VzListZipContents(const std::function<void(const TListedEntry&)>& onEntry) {
    // The callback is held only for this call and cleared afterwards, so listing events raised
    // outside a listing reach nobody.
    FOnEntry = onEntry;
    const int16_t result = mv::VzListZipContents(FHandle);
    FOnEntry = nullptr;
    return result;
}

int16_t TBackupVendor::VzTestZipFile(int16_t all) {
    return mv::VzTestZipFile(FHandle, all);
}

int16_t TBackupVendor::VzZipSelfExtracting(const std::vector<std::string>& files, bool spanDisks,
                                           const TSfxTexts& texts) {
    const uint32_t h = FHandle;
    VzSetSfxBinaryModuleA(h, texts.BinaryModule.c_str());
    // The loops copy every slot of the fixed arrays in TSfxTexts: 8 strings, 13 messages and 13
    // buttons.
    for (int i = 0; i < 8; ++i) VzSetSfxStringsA(h, i, texts.Strings[i].c_str());
    for (int i = 0; i < 13; ++i) VzSetSfxMessagesA(h, i, texts.Messages[i].c_str());
    for (int i = 0; i < 13; ++i) VzSetSfxButtonsA(h, i, texts.Buttons[i].c_str());
    VzSetSfxDefaultUnzipToFolderA(h, texts.DefaultUnzipToFolder.c_str());
    VzSetSfxExistingFileBehavior(h, texts.ExistingFileBehavior);
    VzSetSfxIconFilenameA(h, texts.IconFilename.c_str());
    // These settings override what ResetVendorZip set: the files go as one CRLF-separated list,
    // the exclude list is emptied, subfolders are off and paths are kept.
    VzSetFilesToProcessA(h, JoinLines(files).c_str());
    VzSetFilesToExcludeA(h, "");
    VzSetProcessSubfolders(h, 0);
    VzSetPreservePaths(h, 1);
    VzSetSpanMultipleDisks(h, spanDisks ? 1 : 0);
    VzSetZipOpenedFiles(h, 1);
    return VzZip(h);
}

void TBackupVendor::VzSetAbort(int16_t value) {
    mv::VzSetAbort(FHandle, value);
}

} // namespace mv
