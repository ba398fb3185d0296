/*
 * Handles ampersand markers in captions: a single & marks the next character as the accelerator,
 * and && stands for a literal ampersand.
 */
#include "platform/ui/Accelerators.h"

#include <cctype>

namespace mv {

std::string StripAccelChars(const std::string& caption) {
    std::string out;
    out.reserve(caption.size());
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            // A doubled & becomes one literal &, while a lone or trailing & is dropped.
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

char AccelCharOf(const std::string& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        // Skipping the pair keeps "a&&b" from making b the accelerator.
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(caption[i + 1]);
        if (c < 0x21 || c >= 0x80) return 0; // only plain printable characters are typed with Alt
        return static_cast<char>(std::tolower(c));
    }
    return 0;
}

bool IsAccel(char key, const std::string& caption) {
    const char accel = AccelCharOf(caption);
    // The match ignores case, and a caption without an accelerator matches no key.
    return accel != 0 && std::tolower(static_cast<unsigned char>(key)) == accel;
}

} // namespace mv
