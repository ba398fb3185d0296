// The texts of the vendor zip library's result codes. Kept apart from the event
// handlers: the zip writer component's own texts (its codes 1050 to 1054) are
// read from its table here.
#include "app/common/LangStr.h"
#include "resources/ArcErrorNumbers.h"
#include "app/session/VendorBinding.h"
#include "zipwriter/ZipEngineTypes.h"

namespace mv {

namespace {

// Turns a result code into the number of its language string, or 0 when the code has no text of
// its own. Several codes share one text: 1 to 12 all give 97, and 517, 518 and 528 all give 295.
int TextNumber(int code) {
    if (code >= 1 && code <= 12) return 97;
    switch (code) {
    case 13:
        return 308;
    case 14:
        return 96;
    case 102:
    case 113:
    case 114:
        return 317;
    case 103:
        return 92;
    case 104:
        return 316;
    case 106:
        return 94;
    case 107:
        return 90;
    case 109:
    case 110:
    case 111:
    case 119:
        return 95;
    case 112:
        return 335;
    case 320:
        return 606;
    case 500:
        return 294;
    case 502:
        return 297;
    case 503:
    case 505:
    case 507:
    case 508:
        return 307;
    case 504:
    case 506:
        return 303;
    case 510:
    case 515:
        return 311;
    case 511:
        return 298;
    case 512:
    case 513:
        return 601;
    case 514:
        return 312;
    case 516:
        return 305;
    case 517:
    case 518:
    case 528:
        return 295;
    case 519:
        return 296;
    case 527:
        return 293;
    case 999:
        return 320;
    case 532:
        return arcerr::Discarded;
    case 533:
        return 4417;
    case 534:
        return 4410;
    default:
        // A 0 here sends VendorErrorText to the generic text, so code 600 reads as the text of 321
        // followed by "  #600".
        return 0;
    }
}

} // namespace

std::string VendorErrorText(int code, const std::string& context) {
    // Codes 118, 509 and 526 count as success and give no text. Code 1053 is not in the zip
    // writer's branch below, so it reaches TextNumber, gets 0 and falls to the generic text.
    if (code <= 0 || code == 118 || code == 509 || code == 526) return {};
    std::string text;
    if (code == 1050 || code == 1052)
        text = ZipEngineText(183);
    else if (code == 1051)
        text = ZipEngineText(182);
    else if (code == 1054)
        text = ZipEngineText(181);
    else if (const int n = TextNumber(code))
        text = LoadLangStr(n);
    else
        text = LoadLangStr(321) + "  #" + std::to_string(code);
    // The context is added only to a non-empty text: code 999 with "a.zip" gives the text of 320
    // plus " (a.zip)".
    if (!text.empty() && !context.empty()) text += " (" + context + ")";
    return text;
}

} // namespace mv
