/*
 * Maps a help context to a page in the language's folder among the resources, then opens it as
 * HTML. A missing page or a failed open is reported in an error box.
 */
#include "app/common/Help.h"

#include "app/common/ExecuteFile.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Resources.h"

namespace mv {

namespace {

constexpr int32_t sHelpNotOpened = 4001;

std::string LanguageFolder() {
    const int32_t base = LanguageBase();
    // Any base other than Portuguese or Spanish, English included, uses the English folder.
    return base == lbPortuguese ? "pt" : base == lbSpanish ? "es" : "en";
}

} // namespace

std::string HelpPageName(int helpContext) {
    const std::string page = helpContext > 0 ? "topic-" + std::to_string(helpContext) + ".html" : "index.html";
    return "help/" + LanguageFolder() + "/" + page;
}

std::string HelpPagePath(int helpContext) {
    std::string path = ResourcePath(HelpPageName(helpContext));
    // Only a positive context falls back, since context 0 already asked for the contents page.
    if (path.empty() && helpContext > 0) path = ResourcePath(HelpPageName(0));
    return path;
}

void ShowHelp(int helpContext) {
    const std::string page = HelpPagePath(helpContext);
    if (page.empty()) {
        ShowMessageBox(MissingResourceText(HelpPageName(helpContext)), mkError, mbOKOnly, 0, -1, -1);
        return;
    }
    // Shell codes of 32 or less mean no program opened the page.
    if (OpenDocument(page, "text/html") <= 32) {
        std::string text = LoadLangStr(sHelpNotOpened);
        if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, page);
        ShowMessageBox(text, mkError, mbOKOnly, 0, -1, -1);
    }
}

} // namespace mv
