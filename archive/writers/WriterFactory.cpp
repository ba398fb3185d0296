// The table of writers by type name.
#include "archive/writers/WriterFactory.h"

#include "archive/writers/BhWriter.h"
#include "archive/writers/CabWriter.h"
#include "archive/writers/GZipWriter.h"
#include "archive/writers/LhaWriter.h"
#include "archive/writers/TarWriter.h"
#include "archive/writers/ZipWriter.h"

#include <cctype>

namespace mv {

namespace {

// Pairs a type name with the function that builds its writer. One writer class may stand under
// several names, as lha/lzh and gzip/gz do.
struct TWriterKind {
    const char* name;
    std::unique_ptr<TCompBase> (*make)();
};

template <class T> std::unique_ptr<TCompBase> MakeWriter() {
    return std::make_unique<T>();
}

// One line per writer.
const TWriterKind Writers[] = {
    {"zip", &MakeWriter<TZip>},
    {"jar", &MakeWriter<TJar>},
    {"lha", &MakeWriter<TLha>},
    {"lzh", &MakeWriter<TLha>},
    {"bh", &MakeWriter<TBlakHole>},
    {"cab", &MakeWriter<TMakeCAB>},
    {"gzip", &MakeWriter<TGZip>},
    {"gz", &MakeWriter<TGZip>},
    {"tar", &MakeWriter<TTar>},
    {"tgz",
     [] {
         // "tgz" builds a TTar set to cmGzipTar, so its finished tar goes on to be gzipped. The
         // lambda captures nothing, so it converts to the plain function pointer in make.
         auto t = std::make_unique<TTar>();
         t->SetCompressMethod(TCompressMethod::cmGzipTar);
         return std::unique_ptr<TCompBase>(std::move(t));
     }},
};

} // namespace

std::unique_ptr<TCompBase> MakeWriter(const std::string& typeName) {
    std::string t = typeName;
    // Matching ignores case, so "ZIP" and "Zip" both find the "zip" line. The unsigned char cast
    // keeps tolower defined for bytes above 127.
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& w : Writers)
        if (t == w.name) return w.make();
    // An unknown name yields nullptr; callers must check for it.
    return nullptr;
}

std::vector<std::string> WriterTypeNames() {
    std::vector<std::string> names;
    // Names come in table order with aliases included, so both "lha" and "lzh" appear.
    for (const auto& w : Writers) names.push_back(w.name);
    return names;
}

} // namespace mv
