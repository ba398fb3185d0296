/*
 * Turns the program's arguments, the Associacao value and the environment into start decisions
 * without touching a window. DecideStart is checked first for a verb that runs hidden, then for an
 * archive to open, and otherwise gives a plain start. StartLanguageBase and ArchiveTypeNames are
 * independent lookups that read the environment or string table.
 */
#include "app/session/ProgramStart.h"

#include "app/common/LangStr.h"
#include "app/common/StrUtils.h"

#include <cctype>
#include <cstdlib>

namespace mv {

namespace {

std::string StartUpper(std::string s) {
    // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The number of arguments after each verb.
int VerbArgumentCount(const std::string& verb) {
    // Verbs without a leading slash (E, A, ASQ, ES, AS, SFX) are matched as written; any other
    // word gives -1, so it can never be a verb.
    if (verb == "/INST" || verb == "/DEINST") return 0;
    if (verb == "/S" || verb == "/W" || verb == "ES" || verb == "AS" || verb == "SFX") return 1;
    if (verb == "E" || verb == "A" || verb == "ASQ") return 2;
    return -1;
}

} // namespace

TStartDecision DecideStart(const std::vector<std::string>& args, const std::string& associacao,
                           const std::function<bool(const std::string&)>& fileExists) {
    TStartDecision d;
    if (args.empty()) {
        d.CheckAssociations = StartUpper(associacao) != "NAO";
        return d;
    }
    const std::string verb = StartUpper(args[0]);
    const int wanted = VerbArgumentCount(verb);
    // "/INST" and "/DEINST" stand alone; any other single argument is an archive.
    const bool isVerb = args.size() <= 50 &&
                        ((args.size() == 1 && wanted == 0) ||
                         (args.size() >= 2 && wanted >= 1 && static_cast<int>(args.size()) - 1 >= wanted) ||
                         (args.size() >= 2 && wanted == 0));
    // For example, {"E", "x.zip"} wants 2 arguments but has only 1, so it is no verb and falls
    // through to the archive check; {"/INST", "x"} is still a verb, with "x" kept as an argument.
    if (isVerb) {
        d.Kind = TStartKind::Verb;
        d.Hidden = true;
        d.PlayStartSound = false;
        d.Verb = verb;
        d.Arguments.assign(args.begin() + 1, args.end());
        d.SoundsAllowed = verb == "/INST" || verb == "/DEINST" || verb == "/S" || verb == "/W";
        return d;
    }
    // A lone argument is opened even if no such file exists; with several, only an existing first
    // argument is opened. An empty fileExists allows only the lone case.
    if (args.size() == 1 || (fileExists && fileExists(args[0]))) {
        d.Kind = TStartKind::OpenArchive;
        d.Archive = args[0];
    }
    return d;
}

int32_t StartLanguageBase(const std::function<const char*(const char*)>& getenv) {
    if (const char* forced = getenv("MORVELAN_LANG"); forced && *forced) {
        // The numeric codes are compared after trimming, so " 20000 " still selects English.
        const std::string v = platform::Trim(forced);
        if (v == "10000") return lbPortuguese;
        if (v == "20000") return lbEnglish;
        if (v == "50000") return lbSpanish;
        return LanguageBaseForLocale(v);
    }
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (!value || !*value) continue;
        std::string first = value;
        // LANGUAGE can hold a colon-separated list, and only its first item counts: "pt_BR:en"
        // gives "pt_BR". A value starting with ":" is skipped for the next variable.
        if (const size_t colon = first.find(':'); colon != std::string::npos) first.resize(colon);
        if (!first.empty()) return LanguageBaseForLocale(first);
    }
    return lbEnglish;
}

std::array<std::string, ArcTypeCount> ArchiveTypeNames() {
    std::array<std::string, ArcTypeCount> names = {
        "",           "",           "",           "",           "ACE       ", "ARC       ",
        "ARC SFX   ", "ARJ       ", "ARJ SFX   ", "BH        ", "BH  SFX   ", "CAB       ",
        "GZip      ", "HA        ", "Java JAR  ", "LHA       ", "LHA SFX   ", "LZH       ",
        "LZH SFX   ", "MsGZ      ", "PAK       ", "PAK SFX   ", "RAR       ", "RAR SFX   ",
        "TAR       ", "UUE       ", "ZIP       ", "ZIP SFX   ", "ZIP MVol  ", "ZOO       "};
    for (int i = 0; i < 4; ++i) names[static_cast<size_t>(i)] = LoadLangStr(419 + i);
    return names;
}

} // namespace mv
