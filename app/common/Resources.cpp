/*
 * Locates resources through the platform search and builds the not-found message from string 4000.
 * Only the first %s is replaced by the name, and each searched folder is appended on its own line.
 */
#include "app/common/Resources.h"

#include "app/common/LangStr.h"
#include "platform/AppPaths.h"

namespace mv {

namespace {
constexpr int32_t sResourceMissing = 4000;
}

std::string ResourcePath(const std::string& name) {
    return platform::FindResource(name);
}

std::string MissingResourceText(const std::string& name) {
    return MissingResourceText(name, platform::ResourceDirs());
}

std::string MissingResourceText(const std::string& name, const std::vector<std::string>& folders) {
    std::string text = LoadLangStr(sResourceMissing);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    for (const std::string& dir : folders) text += "\n" + dir;
    return text;
}

} // namespace mv
