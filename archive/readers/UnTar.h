#pragma once
// TUnTAR extracts the members of tar archives (v7, ustar, GNU and pax forms)
// that match FileSpec. Member data is stored, so it is copied as it stands;
// GNU sparse members (old GNU and pax 0.0, 0.1, 1.0) get their real size and
// content. GNU long-name records and pax extended headers name the member that
// follows them; the ustar prefix is part of the name. Stored folders are made;
// symbolic links are reported and never created; devices and FIFOs are passed
// over; a hard link is extracted as a copy of its target when that target was
// extracted before it in the same run. A name stored again (tar -r) names the
// later member only. Folders get their stored times once their contents are
// written. The archive ends at its first end block, as GNU tar reads it (what
// follows is not read); a damaged header or an archive cut short is reported.
// Without an output (a test, a search) the holes of sparse members are passed
// over, their edges aside (see TUnBase::OnSinkHole).
#include "archive/formats/tar/TarFormat.h"
#include "archive/readers/UnBase.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mv {

class TUnTAR : public TUnBase {
public:
    TUnTAR();
    ~TUnTAR() override;

protected:
    void ExtractArchive(std::unique_ptr<TArcStream>& file, TArcStream* stream) override;

private:
    struct TTarMember;
    void ExtractMember(TArcStream& file, TArcStream* stream, const TTarMember& m);
    void ExtractHardLink(TArcStream& file, TArcStream* stream, const TTarMember& m);
    bool ExtractSparse(TArcStream& file, TArcStream* stream, std::unique_ptr<TArcStream>& out,
                       const TTarSparse& sparse, int64_t stored);

    // Output paths of the members extracted in this run, by stored name.
    std::map<std::string, std::string> FExtracted;
    // Without files (a test, a search): where the data of each member passed
    // lies in the archive, for the hard links to it.
    std::map<std::string, std::pair<int64_t, int64_t>> FPassed;
};

} // namespace mv
