#pragma once
// The help: short local HTML pages in the program's language, one for each help
// context the forms carry (help/<pt|en|es>/topic-<n>.html) and the contents
// (help/<lang>/index.html), found among the program's resources and opened with the
// desktop's default application for web pages.
#include <string>

namespace mv {

// "help/en/index.html" for context 0, "help/es/topic-1012.html" for 1012 (language from
// the language base); the relative name of the page, whether it exists or not.
std::string HelpPageName(int helpContext);

// The page to open: the context's page, else the contents of the same language; empty
// when neither is among the resources.
std::string HelpPagePath(int helpContext);

// Opens the page of a help context. A missing page gives a message naming it and the
// folders searched; a page no program opens gives the program's error for it.
void ShowHelp(int helpContext);

} // namespace mv
