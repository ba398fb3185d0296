// The main window through its keys and its look, in the three languages: the letters
// of the menu bar each open one menu (Alt+A then the Exit letter closes the window),
// every menu's letters are its own, the owner-drawn bar has room for every caption,
// the toolbars carry the commands with their pictures and stay where they are when
// the window is resized or the explorer pane comes and goes.
#include "app/mainwindow/MainWindowForm.h"

#include "app/common/LangStr.h"
#include "app/mainwindow/ToolbarButtons.h"
#include "controls/toolkit/docking/ToolDock.h"
#include "controls/toolkit/menus/MvMenus.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Labels.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/QtBridge.h"
#include "controls/listview/ExtListView.h"
#include "tests/support/DesktopFixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <cctype>
#include <map>

// The shortcut map's entry point the keyboard goes through before a widget sees a key
// (what a real key press does first).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace mv {
namespace keysandlook_test {

struct Lang {
    const char* name;
    int32_t base;
};
const Lang Langs[] = {{"pt", lbPortuguese}, {"en", lbEnglish}, {"es", lbSpanish}};

void Pump() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// A key as the user types it: shortcuts first, then the widget with the focus (or the
// open pop-up menu).
void UserKey(int key, Qt::KeyboardModifiers mods, const QString& text) {
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    if (!qt_sendShortcutOverrideEvent(target, 0, key, mods, text, false, 1)) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(target, &release);
    }
    Pump();
}

// The letter after "&" in a caption, lower case; 0 without one.
char Accelerator(const std::string& caption) {
    const size_t at = caption.find('&');
    if (at == std::string::npos || at + 1 >= caption.size()) return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[at + 1])));
}

struct Window {
    mvtest::DesktopFixture desktop;
    std::unique_ptr<TFormPrincipal> form;
    Window() {
        EnsureApplication();
        form = std::make_unique<TFormPrincipal>(nullptr, TMainWindowStart{});
        form->Show();
        form->Widget()->window()->activateWindow();
        Pump();
    }
};

TEST(KeysAndLook, EveryMenuLetterOpensOneThing) {
    for (const Lang& lang : Langs) {
        SCOPED_TRACE(lang.name);
        SetLanguageBase(lang.base);
        Window w;
        TMenuItem* root = w.form->MenuPrincipal->Items();
        std::map<char, std::string> bar;
        for (int i = 0; i < root->Count(); ++i) {
            TMenuItem* title = root->Items(i);
            const char letter = Accelerator(title->Caption());
            EXPECT_NE(letter, 0) << title->Caption();
            EXPECT_TRUE(bar.emplace(letter, title->Caption()).second)
                << title->Caption() << " and " << bar[letter] << " share Alt+" << letter;
            // Inside a menu the letters are the menu's own in English and Spanish (the
            // Portuguese captions are kept as they were given).
            if (lang.base == lbPortuguese) continue;
            std::map<char, std::string> items;
            for (int j = 0; j < title->Count(); ++j) {
                const std::string caption = title->Items(j)->Caption();
                if (caption == "-") continue;
                if (const char l = Accelerator(caption)) {
                    EXPECT_TRUE(items.emplace(l, caption).second) << caption << " and " << items[l];
                }
            }
        }
    }
    SetLanguageBase(lbPortuguese);
}

TEST(KeysAndLook, AltAThenTheExitLetterClosesTheWindow) {
    for (const Lang& lang : Langs) {
        SCOPED_TRACE(lang.name);
        SetLanguageBase(lang.base);
        Window w;
        TFormPrincipal& f = *w.form;
        ASSERT_TRUE(f.Visible());
        UserKey(Qt::Key_A, Qt::AltModifier, "a");
        // The File menu is the one open.
        ASSERT_EQ(QApplication::activePopupWidget(), f.Arquivo1->SubMenu());
        const char exit = Accelerator(f.Sair1->Caption());
        UserKey(Qt::Key_A + (std::toupper(exit) - 'A'), Qt::NoModifier, QString(QChar(exit)));
        EXPECT_FALSE(f.Visible());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    SetLanguageBase(lbPortuguese);
}

TEST(KeysAndLook, OwnerDrawnBarTitlesHaveRoomForTheirCaptions) {
    for (const Lang& lang : Langs) {
        SCOPED_TRACE(lang.name);
        SetLanguageBase(lang.base);
        Window w;
        TFormPrincipal& f = *w.form;
        f.MenuPrincipal->SetStyle(TMvMenuStyle::msOwnerDraw);
        f.MenuBar1->Rebuild();
        Pump();
        auto* bar = qobject_cast<QMenuBar*>(f.MenuBar1->Widget());
        ASSERT_NE(bar, nullptr);
        const QFontMetrics metrics(bar->font());
        TMenuItem* root = f.MenuPrincipal->Items();
        for (int i = 0; i < root->Count(); ++i) {
            TMenuItem* title = root->Items(i);
            const QRect r = bar->actionGeometry(title->Action());
            std::string text = title->Caption();
            text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
            // The menu draws its caption a few pixels in: it must end inside the item.
            const int drawnFrom = TMvMainMenu::Gap() + 2;
            EXPECT_GE(r.width(), drawnFrom + metrics.horizontalAdvance(QString::fromStdString(text))) << text;
        }
    }
    SetLanguageBase(lbPortuguese);
}

TEST(KeysAndLook, TheToolbarsCarryEveryCommandWithItsPicture) {
    Window w;
    TFormPrincipal& f = *w.form;
    for (TSpeedButton* b :
         {f.NovoBtn, f.AbrirBtn, f.AdicionarBtn, f.ExtrairBtn, f.ExplorerBtn, f.ExecutaveisBtn,
          f.AntiVirusBtn, f.EmailBtn, f.ScriptsBtn, f.ProcurarBtn, f.ConfigBtn}) {
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->HasImage()) << b->Name();
        auto* button = qobject_cast<QToolButton*>(b->Widget());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << b->Name();
        EXPECT_FALSE(ToolbarImageName(b->Name()).empty());
    }
}

// The colour probe: a display of 1 to 59,999 colours gives the command buttons faces
// of their own (grey for the archive commands, teal for the tools, E-mail's plain), in
// a pixel probe too, and the list a white background; a display of 65,536 colours
// or more (0: 32 bits) keeps the form's colours. Screenshots in the three languages.
TEST(KeysAndLook, FewDisplayColoursGiveTheButtonsFacesOfTheirOwn) {
    mvtest::DesktopFixture desktop;
    EnsureApplication();
    for (const int32_t colours : {0, 65536, 16, 256, 32768}) {
        SCOPED_TRACE(colours);
        TMainWindowStart start;
        start.DisplayColours = colours;
        TFormPrincipal f(nullptr, start);
        f.Show();
        Pump();
        const bool probed = colours > 0 && colours < 60000;
        for (TSpeedButton* b : {f.NovoBtn, f.AbrirBtn, f.AdicionarBtn, f.ExtrairBtn, f.ExplorerBtn}) {
            EXPECT_EQ(b->HasFaceColor(), probed) << b->Name();
            if (probed) {
                EXPECT_EQ(b->FaceColor(), static_cast<TColor>(0x808080)) << b->Name();
                EXPECT_TRUE(b->FaceDithered());
            }
        }
        for (TSpeedButton* b : {f.ExecutaveisBtn, f.AntiVirusBtn, f.EmailBtn, f.ScriptsBtn, f.ProcurarBtn, f.ConfigBtn}) {
            EXPECT_EQ(b->HasFaceColor(), probed) << b->Name();
            if (probed) {
                EXPECT_EQ(b->FaceColor(), static_cast<TColor>(0x808000)) << b->Name();
                EXPECT_EQ(b->FaceDithered(), b != f.EmailBtn) << b->Name();
            }
        }
        if (!probed) continue;
        EXPECT_EQ(f.ArquivosLv->Color(), static_cast<TColor>(0xFFFFFF));
        // E-mail's face is teal throughout: a pixel near its corner shows it.
        TBitmap image;
        ASSERT_TRUE(GrabControlImage(*f.EmailBtn, image));
        const QColor corner = image.Data().Image.pixelColor(2, 2);
        EXPECT_EQ(corner, QColor(0, 0x80, 0x80)) << corner.name().toStdString();
        if (colours != 256) continue;
        for (const Lang& l : Langs) {
            SetLanguageBase(l.base);
            TFormPrincipal shown(nullptr, start);
            shown.Show();
            Pump();
            EXPECT_TRUE(SaveControlImage(shown, mvtest::ScreenshotFolder("mainwindow") + "/few-colours-" + l.name + ".png"));
        }
        SetLanguageBase(lbPortuguese);
    }
}

// Where a control sits in the window, as a pixel probe reads it.
std::pair<int, int> WindowPos(TControl* c, TFormPrincipal& f) {
    const QPoint p = c->Widget()->mapTo(f.Widget()->window(), QPoint(0, 0));
    return {p.x(), p.y()};
}

TEST(KeysAndLook, ToolbarsStayPutThroughResizeAndPaneToggle) {
    Window w;
    TFormPrincipal& f = *w.form;
    f.SetBounds(f.Left(), f.Top(), 1000, 560);
    Pump();
    const auto extract = WindowPos(f.ExtrairBtn, f), explorer = WindowPos(f.ExplorerBtn, f);
    f.SetBounds(f.Left(), f.Top(), 1200, 600);
    Pump();
    EXPECT_EQ(WindowPos(f.ExtrairBtn, f), extract);
    EXPECT_EQ(WindowPos(f.ExplorerBtn, f), explorer);
    f.SetBounds(f.Left(), f.Top(), 1000, 560);
    Pump();
    EXPECT_EQ(WindowPos(f.ExtrairBtn, f), extract);
    EXPECT_EQ(WindowPos(f.ExplorerBtn, f), explorer);
    // The explorer pane shown and hidden again.
    f.Explorer1->Action()->trigger();
    Pump();
    f.Explorer1->Action()->trigger();
    Pump();
    EXPECT_EQ(WindowPos(f.ExtrairBtn, f), extract);
    EXPECT_EQ(WindowPos(f.ExplorerBtn, f), explorer);
}

std::string Shot(const std::string& name) {
    return mvtest::ScreenshotFolder("mainwindow") + "/" + name + ".png";
}

TEST(KeysAndLook, ScreenshotsOfTheWindowItsMenusAndItsProgress) {
    for (const Lang& lang : Langs) {
        SCOPED_TRACE(lang.name);
        SetLanguageBase(lang.base);
        Window w;
        TFormPrincipal& f = *w.form;
        f.SetBounds(f.Left(), f.Top(), 900, 560);
        Pump();
        EXPECT_TRUE(SaveControlImage(f, Shot(std::string("window-toolbars-") + lang.name)));
        TMenuItem* root = f.MenuPrincipal->Items();
        for (int i = 0; i < root->Count(); ++i) {
            QMenu* menu = root->Items(i)->SubMenu();
            ASSERT_NE(menu, nullptr);
            const QRect title =
                qobject_cast<QMenuBar*>(f.MenuBar1->Widget())->actionGeometry(root->Items(i)->Action());
            menu->popup(f.MenuBar1->Widget()->mapToGlobal(title.bottomLeft()));
            Pump();
            EXPECT_TRUE(menu->grab().save(
                QString::fromStdString(Shot("menu-" + std::to_string(i + 1) + "-" + lang.name))));
            menu->hide();
        }
        // The progress window as an extraction shows it.
        f.ShowProgressWindow(true);
        f.SetProgressCaption(LoadLangStr(49) + "relatorios-2024.zip");
        // a stored folder, as the engines name it, shows as a path of this system
        f.SetProgressFolder("docs\\anuais\\");
        EXPECT_EQ(f.ProgressFolderLbl->Caption(), "docs/anuais");
        f.SetProgressFile("balanco.pdf");
        f.SetProgressMessage(LoadLangStr(50));
        f.SetProgressPercent(40);
        Pump();
        EXPECT_TRUE(SaveControlImage(*f.ProgressWindow, Shot(std::string("progress-") + lang.name)));
        f.ShowProgressWindow(false);
    }
    SetLanguageBase(lbPortuguese);
}

} // namespace keysandlook_test
} // namespace mv
