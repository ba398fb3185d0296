// The real message box and input box under the offscreen platform, answered by the
// modal driver: kinds, buttons, keys, layout arithmetic, the animated icon, the input
// box's outcomes, the font fix, and screenshots with their text drawn.
#include "app/common/MessageBox.h"
#include "app/common/LangStr.h"
#include "app/common/StrUtils.h"
#include "controls/toolkit/small/AnimatedStrip.h"
#include "platform/ui/Form.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdControls.h"

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace mv {
namespace {

// Screenshots go to <build>/screenshots/messages/ (the test programs live in <build>/tests).
std::string ScreenshotPath(const std::string& name) {
    // /proc/self/exe resolves to the test program. Two parent folders up is the build folder.
    const auto folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots" / "messages";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// Returns nullptr when the form has no component of that name or the component is of another type.
template <typename T> T* Find(TForm& form, const std::string& name) {
    return dynamic_cast<T*>(form.FindComponent(name));
}

// Width the box's label gives a text (the box's font, on one line).
int TextWidth(const std::string& text) {
    // Measures with a throwaway label in the box's font, so the expected sizes follow whatever
    // metrics the platform gives this font.
    TLabel label(nullptr);
    label.Font().SetName("MS Sans Serif");
    label.Font().SetSize(8);
    label.SetCaption(text);
    return label.Width();
}

int LineHeight() {
    TLabel label(nullptr);
    label.Font().SetName("MS Sans Serif");
    label.Font().SetSize(8);
    label.SetCaption("X");
    return label.Height();
}

// Counts dark pixels (text) inside a rectangle of a screenshot.
int DarkPixels(const std::string& png, const TRect& area) {
    TBitmap shot;
    // Returns -1 when the screenshot cannot be loaded, which fails every "greater than" check.
    if (!shot.LoadFromFile(png)) return -1;
    int dark = 0;
    // The rectangle is clamped to the image, so an area that spills past the edge only counts the
    // pixels inside.
    for (int y = std::max(0, area.Top); y < std::min(shot.Height(), area.Bottom); ++y)
        for (int x = std::max(0, area.Left); x < std::min(shot.Width(), area.Right); ++x) {
            const TColor c = ColorToRGB(shot.Pixel(x, y));
            // A pixel counts as dark when each of its three 8-bit channels is below 0x50.
            if ((c & 0xFF) < 0x50 && ((c >> 8) & 0xFF) < 0x50 && ((c >> 16) & 0xFF) < 0x50) ++dark;
        }
    return dark;
}

class MessageBoxTest : public ::testing::Test {
protected:
    // Every test starts in Portuguese with a live application. The expected captions and button
    // texts depend on this.
    void SetUp() override {
        EnsureApplication();
        SetLanguageBase(lbPortuguese);
    }
};

TEST_F(MessageBoxTest, EachKindWithOkAndYesNoAnswersEnterAndEsc) {
    const char* captions[] = {"Atenção !", "Erro !", "Informação.", "Confirmação."};
    const int stripWidths[] = {224, 256, 192, 160};
    Application->SetTitle("Morvelan");
    // Kind 4 lies past the four known kinds. The box then takes the application title as its
    // caption and shows no icon.
    for (uint8_t kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto checkCommon = [&](TForm& f) {
            EXPECT_EQ(f.Caption(), kind < 4 ? captions[kind] : "Morvelan");
            EXPECT_EQ(f.Width(), 375);
            EXPECT_EQ(f.Height(), 145);
            auto* icon = Find<TAnimatedStrip>(f, "Image");
            if (kind < 4) {
                ASSERT_NE(icon, nullptr);
                EXPECT_EQ(icon->BoundsRect(), Bounds(10, 8, 32, 32));
                EXPECT_EQ(icon->BitMap().Width(), stripWidths[kind]);
                EXPECT_EQ(icon->FrameCount(), 5);
                EXPECT_EQ(icon->Interval(), 200);
                EXPECT_TRUE(icon->Play());
            } else {
                EXPECT_EQ(icon, nullptr);
            }
            auto* label = Find<TLabel>(f, "Message");
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->Left(), 60);
            EXPECT_EQ(label->Width(), 375 - 75);
            // The label is centred in the space above the buttons, which is the form height minus
            // 55.
            EXPECT_EQ(label->Top(), (145 - 55 - label->Height()) / 2);
            const std::string shot = ScreenshotPath("messagebox-kind" + std::to_string(kind) + ".png");
            ASSERT_TRUE(SaveControlImage(f, shot));
            // The saved image includes the title bar, so the label's rectangle is moved down by
            // its height before counting text pixels.
            EXPECT_GT(DarkPixels(shot, Bounds(60, ScreenshotTitleBarHeight + label->Top(), 300, label->Height())), 15);
        };
        TModalDriver driver;
        driver.PressEnter([&](TForm& f) {
            checkCommon(f);
            auto* ok = Find<TBitBtn>(f, "OK");
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->Caption(), "&Ok");
            // The button sits 87 pixels from the right edge and 55 from the bottom, which is (288,
            // 90) on a 375 by 145 box.
            EXPECT_EQ(ok->BoundsRect(), Bounds(375 - 87, 145 - 55, 75, 25));
            EXPECT_EQ(ok->Cursor(), TCursor::crHandPoint);
            EXPECT_EQ(ok->Style(), TButtonStyle::bsWin31);
            // Esc finds no cancel button: the box stays open.
            PerformModalAction(f, TModalAction::maEscape);
            EXPECT_EQ(f.ModalResult(), mrNone);
        });
        EXPECT_EQ(ShowMessageBox("Arquivo gravado.", kind, mbOKOnly, 0, -1, -1), mrOk);

        driver.PressEnter([&](TForm& f) {
            auto* yes = Find<TBitBtn>(f, "Yes");
            auto* no = Find<TBitBtn>(f, "No");
            ASSERT_TRUE(yes && no);
            EXPECT_EQ(yes->Caption(), "&Sim");
            EXPECT_EQ(no->Caption(), "&Não");
            // "Sim" left of "Não", right-aligned, 7 pixels apart.
            EXPECT_EQ(no->BoundsRect(), Bounds(375 - 87, 90, 75, 25));
            // 375 - 87 - 75 - 7 = 206: one button width plus the gap to the left of No.
            EXPECT_EQ(yes->BoundsRect(), Bounds(375 - 87 - 75 - 7, 90, 75, 25));
            EXPECT_EQ(yes->TabOrder(), 0);
            EXPECT_EQ(no->TabOrder(), 1);
            EXPECT_TRUE(yes->Default());
            EXPECT_TRUE(no->Cancel());
        });
        EXPECT_EQ(ShowMessageBox("Deseja continuar ?", kind, mbYesNo, 0, -1, -1), mrYes);
        driver.PressEscape();
        // Esc goes to No, the cancel button, so the box returns mrNo.
        EXPECT_EQ(ShowMessageBox("Deseja continuar ?", kind, mbYesNo, 0, -1, -1), mrNo);
        EXPECT_EQ(driver.Unanswered(), 0);
        // The driver records every box it answered: the OK box and the two Yes/No boxes.
        ASSERT_EQ(driver.Shown().size(), 3u);
        EXPECT_EQ(driver.Shown()[2].ModalResult, mrNo);
    }
}

TEST_F(MessageBoxTest, ButtonsComeInTheirOwnOrderWithTranslatedCaptions) {
    SetLanguageBase(lbEnglish);
    TModalDriver driver;
    int helpAsked = -1;
    SetHelpHandler([&](int context) { helpAsked = context; });
    driver.Click(mrRetry, [&](TForm& f) {
        const char* names[] = {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "Help"};
        const char* texts[] = {"&Yes",   "&No",     "&OK",  "&Cancel", "&Abort",
                               "&Retry", "&Ignore", "&All", "&Help"};
        // Nine buttons step 82 pixels apart (75 wide plus 7). The last one, Help, ends at Width -
        // 87, so the first one starts eight steps further left.
        int x = f.Width() - 87 - 8 * 82;
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(names[i]);
            auto* b = Find<TBitBtn>(f, names[i]);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->Caption(), texts[i]);
            EXPECT_EQ(b->Left(), x + 82 * i);
            EXPECT_EQ(b->TabOrder(), i);
        }
        // Help leaves the box open and asks for the box's help context.
        Find<TBitBtn>(f, "Help")->Click();
        EXPECT_EQ(helpAsked, 77);
        EXPECT_EQ(f.ModalResult(), mrNone);
    });
    // 0x1FF sets the nine low bits, one for each button. 77 is the help context, and 10, 20 are
    // the position.
    EXPECT_EQ(ShowMessageBox("All buttons", mkWarning, 0x1FF, 77, 10, 20), mrRetry);
    EXPECT_EQ(driver.Shown().at(0).Caption, "Warning!");
    SetHelpHandler(nullptr);
}

TEST_F(MessageBoxTest, LongMessagesWrapAndWidenAsTheArithmeticSays) {
    // A message whose need (label width + 75) falls between 376 and 380.
    std::string medium;
    // Combines wide and narrow letters until the measured need falls between 376 and 380.
    // Searching like this avoids fixing a text whose width depends on the font.
    for (int wide = 0; wide < 80 && medium.empty(); ++wide)
        for (int narrow = 0; narrow < 12; ++narrow) {
            const std::string text = std::string(wide, 'a') + std::string(narrow, 'i');
            const int need = TextWidth(text) + 75;
            if (need >= 376 && need <= 380) {
                medium = text;
                break;
            }
        }
    ASSERT_FALSE(medium.empty());
    const int lineHeight = LineHeight();
    TModalDriver driver;
    driver.PressEnter([&](TForm& f) {
        const int need = TextWidth(medium) + 75;
        auto* label = Find<TLabel>(f, "Message");
        // In this range the form widens to need + 15. For example, a need of 377 gives a form of
        // 392, a label of 317 and an OK button at 305.
        EXPECT_EQ(f.Width(), need + 15);
        EXPECT_TRUE(label->WordWrap());
        EXPECT_FALSE(label->AutoSize());
        EXPECT_EQ(label->Width(), need + 15 - 75);
        EXPECT_EQ(Find<TBitBtn>(f, "OK")->Left(), need + 15 - 87);
    });
    ShowMessageBox(medium, mkInformation, mbOKOnly, 0, -1, -1);

    const std::string longText =
        "O arquivo de destino não pôde ser gravado porque o disco está cheio ou protegido.";
    ASSERT_GT(TextWidth(longText) + 75, 380);
    driver.PressEnter([&](TForm& f) {
        auto* label = Find<TLabel>(f, "Message");
        // Past 380, the width stays at 390 and the text wraps. Here it takes three lines and the
        // height stays 145.
        EXPECT_EQ(f.Width(), 390);
        EXPECT_EQ(label->Width(), 390 - 75);
        EXPECT_EQ(label->Height(), 3 * lineHeight);
        EXPECT_EQ(f.Height(), 145);
        EXPECT_EQ(label->Top(), (145 - 55 - 3 * lineHeight) / 2);
        const std::string shot = ScreenshotPath("messagebox-wrapped.png");
        ASSERT_TRUE(SaveControlImage(f, shot));
        // Text on the second line too.
        EXPECT_GT(DarkPixels(shot, Bounds(60, ScreenshotTitleBarHeight + label->Top() + lineHeight, 315, lineHeight)), 10);
    });
    ShowMessageBox(longText, mkError, mbOKOnly, 0, -1, -1);

    // Eight lines: taller than 90 pixels, the form grows to the label's height + 75.
    const std::string tall = "1\n2\n3\n4\n5\n6\n7\n8";
    driver.PressEnter([&](TForm& f) {
        auto* label = Find<TLabel>(f, "Message");
        ASSERT_GT(label->Height(), 90);
        EXPECT_EQ(label->Height(), 8 * lineHeight);
        EXPECT_EQ(f.Height(), label->Height() + 75);
        EXPECT_EQ(label->Top(), (f.Height() - 55 - label->Height()) / 2);
        EXPECT_EQ(Find<TBitBtn>(f, "OK")->Top(), f.Height() - 55);
    });
    ShowMessageBox(tall, mkWarning, mbOKOnly, 0, -1, -1);

    // A very long message is never cut: its label holds every wrapped line.
    const std::string veryLong = RepeatStr("palavra ", 120);
    driver.PressEnter([&](TForm& f) {
        auto* label = Find<TLabel>(f, "Message");
        // The label's height must equal the wrapped text's height at the label's width, so no line
        // is cut off.
        EXPECT_EQ(label->Height(), label->TextExtentHeight(label->Width()));
        EXPECT_GT(label->Height(), 3 * lineHeight);
        EXPECT_EQ(f.Height(), label->Height() + 75);
    });
    ShowMessageBox(veryLong, mkWarning, mbOKOnly, 0, -1, -1);
    EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(MessageBoxTest, IconCyclesThroughItsFrames) {
    TModalDriver driver;
    driver.PressEnter([&](TForm& f) {
        auto* icon = Find<TAnimatedStrip>(f, "Image");
        ASSERT_NE(icon, nullptr);
        // Starts from the current frame and records each change. It pumps events for up to 3
        // seconds, until three distinct frames have been seen.
        std::vector<int> frames{icon->Frame()};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (frames.size() < 3 && std::chrono::steady_clock::now() < end) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (icon->Frame() != frames.back()) frames.push_back(icon->Frame());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The strip may already have stepped before the handler ran on a loaded
        // machine: what matters is that it advances one frame at a time.
        ASSERT_EQ(frames.size(), 3u);
        const int count = icon->FrameCount();
        // Each frame must be the previous one plus one, wrapping around; with 5 frames, 4 is
        // followed by 0.
        for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], (frames[i - 1] + 1) % count) << i;
    });
    ShowMessageBox("Aguarde", mkQuestion, mbYesNo, 0, -1, -1);
}

TEST_F(MessageBoxTest, InputBoxOutcomes) {
    TModalDriver driver;
    driver.CloseBox();
    // Closing the box returns the marker text "@Cancel@", not an empty string.
    EXPECT_EQ(ShowInputBox("Senha", "Entre com a senha", "", 3, 1, "x"), "@Cancel@");
    driver.PressEnter();
    // With 0 as the fifth argument, OK returns the marker "@OK@" instead of any typed text.
    EXPECT_EQ(ShowInputBox("Pergunta", "Continuar?", "", 3, 0, ""), "@OK@");
    // Types "nova pasta" into the box, then presses Enter. The handler checks the layout before
    // the typing takes effect.
    driver.Queue({TModalAction::maEnter, mrNone, std::string("nova pasta"), [&](TForm& f) {
                      auto* edit = Find<TEdit>(f, "Edit");
                      ASSERT_NE(edit, nullptr);
                      EXPECT_EQ(edit->Text(), "padrão"); // the default, trimmed
                      EXPECT_EQ(edit->BoundsRect().Left, 60);
                      EXPECT_EQ(edit->Top(), 30);
                      EXPECT_EQ(edit->Width(), 290);
                      EXPECT_EQ(f.ActiveControl(), edit);
                      EXPECT_EQ(Find<TLabel>(f, "Prompt")->BoundsRect().Top, 10);
                      EXPECT_EQ(Find<TLabel>(f, "Note")->Top(), 60);
                      EXPECT_EQ(Find<TBitBtn>(f, "OK")->Left(), 375 - 87 - 82);
                      EXPECT_EQ(Find<TBitBtn>(f, "Cancel")->Left(), 375 - 87);
                      EXPECT_NE(Find<TAnimatedStrip>(f, "Image"), nullptr);
                      const std::string shot = ScreenshotPath("inputbox.png");
                      ASSERT_TRUE(SaveControlImage(f, shot));
                      EXPECT_GT(DarkPixels(shot, Bounds(60, ScreenshotTitleBarHeight + 10, 290, 13)), 15);
                  }});
    EXPECT_EQ(ShowInputBox("Nova pasta", "Nome da pasta:", "Obs.: sem barras", 3, 1, "  padrão  "),
              "nova pasta");
    // Typing empty text and pressing Enter returns "". This stays distinguishable from the cancel
    // marker.
    driver.Queue({TModalAction::maEnter, mrNone, std::string(""), {}});
    EXPECT_EQ(ShowInputBox("Nova pasta", "Nome:", "", 3, 1, "abc"), ""); // typed empty text
    driver.Click(mrCancel);
    EXPECT_EQ(ShowInputBox("Nova pasta", "Nome:", "", 3, 1, "abc"), "@Cancel@");
    driver.PressEscape();
    EXPECT_EQ(ShowInputBox("Aviso", "Somente cancelar", "", 2, 0, ""), "@Cancel@");
    EXPECT_EQ(driver.Unanswered(), 0);
    // Index 2 is the box that was answered with "nova pasta".
    EXPECT_EQ(driver.Shown().at(2).Caption, "Nova pasta");
}

TEST_F(MessageBoxTest, FixFormFontsOnlyAwayFrom96Dpi) {
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    // At the default resolution the label keeps MS Sans Serif and the form stays scaled.
    FixFormFonts(form);
    EXPECT_EQ(label->Font().Name(), "MS Sans Serif");
    EXPECT_TRUE(form.Scaled());
    // At 120 dpi the label changes to Arial 8 and scaling turns off. The panel keeps its font, so
    // only some controls are changed.
    form.SetPixelsPerInch(120);
    FixFormFonts(form);
    EXPECT_EQ(label->Font().Name(), "Arial");
    EXPECT_EQ(label->Font().Size(), 8);
    EXPECT_EQ(panel->Font().Name(), "MS Sans Serif");
    EXPECT_FALSE(form.Scaled());
}

TEST_F(MessageBoxTest, ExceptionsReachAnErrorBox) {
    // Routes the application's exceptions to an error box, whose texts must include the
    // exception's message.
    ShowExceptionsInMessageBox();
    TModalDriver driver;
    driver.PressEnter();
    Application->HandleException(std::string("Disco cheio"));
    ASSERT_EQ(driver.Shown().size(), 1u);
    EXPECT_EQ(driver.Shown()[0].Caption, "Erro !");
    EXPECT_NE(std::find(driver.Shown()[0].Texts.begin(), driver.Shown()[0].Texts.end(), "Disco cheio"),
              driver.Shown()[0].Texts.end());
    // Clears the handler so exceptions in later tests do not open boxes.
    Application->OnException = nullptr;
}

// The titles of the boxes as each language writes them: English and Spanish put no
// blank before "!" (Portuguese keeps the program's own titles), and a text that
// opens with the warning's word writes it the same way. Each box in each language.
TEST_F(MessageBoxTest, TitlesAreWrittenAsTheirLanguageWritesThem) {
    const struct {
        const char* lang;
        int32_t base;
        const char* titles[4];
    } rows[] = {
        {"pt", lbPortuguese, {"Atenção !", "Erro !", "Informação.", "Confirmação."}},
        {"en", lbEnglish, {"Warning!", "Error!", "Information.", "Confirmation."}},
        {"es", lbSpanish, {"¡Atención!", "¡Error!", "Información.", "Confirmación."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lang);
        SetLanguageBase(row.base);
        for (uint8_t kind = 0; kind < 4; ++kind) {
            TModalDriver driver;
            driver.PressEnter([&](TForm& f) {
                EXPECT_TRUE(SaveControlImage(f, ScreenshotPath(std::string("title-kind") + std::to_string(kind) +
                                                               "-" + row.lang + ".png")));
            });
            // Text 606 serves both as the box's message and, in English and Spanish, for the
            // prefix check below.
            ShowMessageBox(LoadLangStr(606), kind, mbOKOnly, 0, -1, -1);
            ASSERT_EQ(driver.Shown().size(), 1u);
            EXPECT_EQ(driver.Shown()[0].Caption, row.titles[kind]);
        }
        // The text that opens with the warning's word.
        if (row.base != lbPortuguese) {
            const std::string text = LoadLangStr(606);
            // rfind with position 0 tests for a prefix: the text must begin with the warning title
            // followed by a blank.
            EXPECT_EQ(text.rfind(std::string(row.titles[0]) + " ", 0), 0u) << text;
        }
    }
    // Puts Portuguese back, because SetLanguageBase here is not scoped.
    SetLanguageBase(lbPortuguese);
}

} // namespace
} // namespace mv
