// The lister's walk of UUE files: its start and its step.
#include "archive/framework/SharedRoutines.h"
#include "archive/lister/ArcLister.h"
#include "archive/lister/ListerWalk.h"
#include "archive/lister/walks/WalkSupport.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace mv {

using namespace listerwalk;

// A UUE file holds one file: Start finds its begin line, lists it and leaves Step with nothing to
// do.
class TArcLister::TUueWalk final : public TListerWalk {
public:
    using TListerWalk::TListerWalk;
    // UUE holds one file: the start lists it and leaves no step to take.
    void Start() override;
    void Step() override {}
    TWalkTrailer Trailer() const override { return TWalkTrailer::Anything; }
    TWalkClosing Closing() const override { return TWalkClosing::Open; }
};

void TArcLister::TUueWalk::Start() {
    L.FStepSize = 0;
    // Only the first 32 KiB are searched, and the read must return all of it. A begin line further
    // on is not found.
    int64_t n = std::min<int64_t>(L.FArchiveSize, 32768);
    std::vector<uint8_t> buf(static_cast<size_t>(n));
    if (L.ReadAt(0, buf.data(), n) != n) return L.TruncatedError();
    std::string text(buf.begin(), buf.end());
    size_t at = std::string::npos;
    for (size_t pos = 0; pos + 6 <= text.size(); ++pos) {
        // "begin " must open the text or follow a newline; the first such line is taken.
        if ((pos == 0 || text[pos - 1] == '\n') && text.compare(pos, 6, "begin ") == 0) {
            at = pos;
            break;
        }
    }
    if (at == std::string::npos) {
        L.DoError(L.FVolumeName, "", "0", arcerr::NoBeginLine); // no begin line
        // The flag marks the error as reported; nothing is listed.
        L.FErrorReported = true;
        return;
    }
    // "begin MODE NAME": the name is the rest of the line, cut at its first blank
    size_t modeStart = at + 6;
    while (modeStart < text.size() && text[modeStart] == ' ') ++modeStart;
    size_t blank = text.find(' ', modeStart);
    size_t eol = text.find_first_of("\r\n", modeStart);
    // The blank after the mode must lie on the begin line: "begin 644\n" has none, so the file
    // counts as a bad header.
    if (blank == std::string::npos || (eol != std::string::npos && blank > eol)) {
        L.DoError(L.FVolumeName, "", "0", arcerr::HeaderError);
        L.FErrorReported = true;
        return;
    }
    size_t nameStart = blank + 1;
    size_t nameEnd = eol == std::string::npos ? text.size() : eol;
    // In "begin 644 a.txt\r\n", blank is 9 and eol 15, which gives "a.txt". The name is capped at
    // 255 characters.
    std::string name = text.substr(nameStart, std::min<size_t>(nameEnd - nameStart, 255));
    size_t cut = name.find(' ');
    // A name with a blank keeps only the part before it.
    if (cut != std::string::npos) name.resize(cut);
    L.FEntry.FileName = name;
    L.FireReadFile();
    // Only list modes 0 and 2 go on to fill and report the entry.
    if (L.FListMode != 0 && L.FListMode != 2) return;
    platform::FileInfo info;
    L.FEntry.DateTime =
        platform::Fs().Stat(L.FArchiveFile, info) ? UnixTimeToDateTime(info.ModTime) : DateTime1980;
    L.FEntry.VersionMadeBy = L.FEntry.VersionNeeded = 0;
    // Both sizes are those of the whole UUE file, not of the decoded data.
    L.FEntry.PackedSize = L.FEntry.UnpackedSize = L.FArchiveSize;
    L.FEntry.CRC = 0;
    L.FEntry.Encrypted = false;
    L.FEntry.MethodText.clear();
    L.FEntry.MethodCode = 0;
    L.FEntry.InternalAttr = L.FEntry.ExternalAttr = 32;
    L.Report(0);
}

std::unique_ptr<TListerWalk> NewUueWalk(TArcLister& lister) {
    return std::make_unique<TArcLister::TUueWalk>(lister);
}

} // namespace mv
