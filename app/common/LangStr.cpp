#include "app/common/LangStr.h"

#include "app/common/StrUtils.h"
#include "platform/desktop/LocaleText.h"
#include "platform/desktop/ShellNamespace.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "resources/ArcErrorTexts.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>
#include <cstdlib>

namespace mv {
namespace {

std::atomic<int32_t> languageBase{lbPortuguese};

// The hint of a control read as a number and translated; throws when it is no number.
std::string TranslatedNumber(const std::string& text) {
    return LoadLangStr(StrToIntStrict(text));
}

std::string TagText(const TComponent& c) {
    return LoadLangStr(static_cast<int32_t>(c.Tag()));
}

void CaptionFromTag(TControl& c) {
    c.SetCaption(TagText(c));
}
void HintFromNumber(TControl& c) {
    c.SetHint(TranslatedNumber(c.Hint()));
}

// Runs one step of the translation of a component; a failed conversion ends the step.
template <typename Fn> void Step(Fn fn) {
    try {
        fn();
    } catch (const std::exception&) {
    }
}

void TranslateControl(TControl& c) {
    if (auto* label = dynamic_cast<TLabel*>(&c)) {
        CaptionFromTag(*label);
        HintFromNumber(*label);
    }
    // List boxes and the check list box built on them.
    if (auto* list = dynamic_cast<TCustomListBox*>(&c)) HintFromNumber(*list);
    // Buttons, bitmap buttons and the colour button built on them.
    if (auto* button = dynamic_cast<TButton*>(&c)) {
        CaptionFromTag(*button);
        HintFromNumber(*button);
    }
    if (auto* panel = dynamic_cast<TPanel*>(&c)) CaptionFromTag(*panel);
    if (auto* speed = dynamic_cast<TSpeedButton*>(&c)) {
        speed->SetCaption(LoadLangStr(StrToIntNoDots(speed->Caption(), 0)));
        HintFromNumber(*speed);
    }
    if (auto* group = dynamic_cast<TGroupBox*>(&c)) {
        CaptionFromTag(*group);
        HintFromNumber(*group);
    }
    if (auto* radio = dynamic_cast<TRadioButton*>(&c)) {
        CaptionFromTag(*radio);
        HintFromNumber(*radio);
    }
    if (auto* sheet = dynamic_cast<TTabSheet*>(&c)) {
        CaptionFromTag(*sheet);
        HintFromNumber(*sheet);
    }
    if (auto* check = dynamic_cast<TCheckBox*>(&c)) {
        CaptionFromTag(*check);
        HintFromNumber(*check);
    }
    if (auto* radioGroup = dynamic_cast<TRadioGroup*>(&c)) {
        CaptionFromTag(*radioGroup);
        for (int i = 0; i < radioGroup->Items().Count(); ++i)
            radioGroup->Items().SetStrings(i, TranslatedNumber(radioGroup->Items()[i]));
        HintFromNumber(*radioGroup);
    }
}

void TranslateOther(TComponent& c) {
    if (auto* item = dynamic_cast<TMenuItem*>(&c)) {
        item->SetCaption(TagText(*item));
        item->SetHint(TranslatedNumber(item->Hint()));
    }
    if (auto* columns = dynamic_cast<TColumnTitles*>(&c))
        for (int i = 0; i < columns->ColumnTitleCount(); ++i)
            columns->SetColumnTitle(i, TranslatedNumber(columns->ColumnTitle(i)));
}

} // namespace

int32_t LanguageBase() {
    return languageBase.load();
}
void SetLanguageBase(int32_t value) {
    languageBase.store(value);
    // The folder views and file dialogs name their columns, folders and buttons
    // in the program's language.
    desktop::SetNamespaceLanguageBase(value);
    // Dates, numbers and file-type names in the folder views follow it too.
    desktop::SetTextLocale(value == lbPortuguese ? "pt_BR" : value == lbSpanish ? "es_ES" : "en_US");
}

int32_t LanguageBaseForLocale(const std::string& locale) {
    auto startsWith = [&](const char* prefix) { return locale.rfind(prefix, 0) == 0; };
    if (startsWith("pt")) return lbPortuguese;
    if (startsWith("es")) return lbSpanish;
    return lbEnglish;
}

int32_t LanguageBaseFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return LanguageBaseForLocale(value);
    }
    return lbEnglish;
}

namespace {

int LanguageIndex() {
    const int32_t base = LanguageBase();
    return base == lbEnglish ? 1 : base == lbSpanish ? 2 : 0;
}

// The texts loaded by their own number that have English and Spanish texts in the
// language tables: the zip writer's (at 4400 + its number) and the shell controls'.
struct TRawTranslation {
    int32_t Raw, Number;
};
constexpr TRawTranslation RawTranslations[] = {
    {178, 4578}, {181, 4581}, {182, 4582}, {183, 4583}, {184, 4584},     {185, 4585},
    {186, 4586}, {187, 4587}, {202, 4602}, {204, 4604}, {65269, 4700}, {65271, 4701},
    {65276, 4702},
};

// A raw text with the leading control characters some of them carry left out.
std::string PlainRawText(int32_t number) {
    std::string text = LoadStr(number);
    size_t at = 0;
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x20) ++at;
    return text.substr(at);
}

} // namespace

std::string LoadLangStr(int32_t number) {
    if (number >= FirstUnshiftedNumber && number <= LastUnshiftedNumber) {
        if (const char* text = ArcErrorTextIn(number, LanguageIndex())) return text;
        return LoadStr(number);
    }
    return LoadStr(number + LanguageBase());
}

std::string LocaliseRawTexts(const std::string& text) {
    const int language = LanguageIndex();
    if (!language || text.empty()) return text;
    // Pairs of the Portuguese text and the program's, longest first, so that a
    // text that holds another is replaced whole.
    std::vector<std::pair<std::string, std::string>> pairs;
    int count = 0;
    const ArcErrorTextEntry* table = ArcErrorTexts(count);
    for (int i = 0; i < count; ++i)
        pairs.emplace_back(table[i].text, language == 1 ? table[i].english : table[i].spanish);
    for (const TRawTranslation& t : RawTranslations) {
        std::string raw = PlainRawText(t.Raw);
        if (!raw.empty()) pairs.emplace_back(std::move(raw), LoadStr(t.Number + LanguageBase()));
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::string out = text;
    for (const auto& [portuguese, own] : pairs) {
        if (portuguese.size() < 8 || own.empty()) continue; // too short to be told from a name
        for (size_t at = out.find(portuguese); at != std::string::npos;
             at = out.find(portuguese, at + own.size()))
            out.replace(at, portuguese.size(), own);
    }
    return out;
}

void TranslateForm(TForm& form) {
    form.SetCaption(LoadLangStr(StrToIntNoDots(form.Caption(), 0)));
    for (int i = 0; i < form.ComponentCount(); ++i) {
        TComponent* component = form.Components(i);
        if (auto* control = dynamic_cast<TControl*>(component)) Step([&] { TranslateControl(*control); });
        Step([&] { TranslateOther(*component); });
    }
}

} // namespace mv
