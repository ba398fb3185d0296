// The archive list's selection stays in sight when the list has no focus: behind the
// delete question, and after a View whose viewer opened no window of its own. Read
// from the list as it is drawn (a grab of the widget, row by row), with screenshots
// of the window behind the question in the three languages.
#include "app/mainwindow/MainWindowForm.h"

#include "app/common/LangStr.h"
#include "app/session/ArchiveOpener.h"
#include "app/settings/Options.h"
#include "controls/listview/ExtListView.h"
#include "platform/Sound.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/QtBridge.h"
#include "tests/support/DesktopFixture.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace mv {
namespace listselection_test {

namespace fs = std::filesystem;
using mvtest::Quote;
using mvtest::TempDir;

struct Lang {
    const char* name;
    int32_t base;
};
const Lang Langs[] = {{"pt", lbPortuguese}, {"en", lbEnglish}, {"es", lbSpanish}};

void Pump() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

struct Window {
    mvtest::DesktopFixture desktop;
    TempDir temp;
    std::unique_ptr<TFormPrincipal> form;
    std::string zip;
    explicit Window(int32_t language) {
        EnsureApplication();
        SetLanguageBase(language);
        SetSoundBackEnd(std::make_unique<TSilentSound>());
        const fs::path src = temp / "src";
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.bin"})
            mvtest::WriteFileText(src / name, std::string("content of ") + name + "\n");
        zip = (temp / "four.zip").string();
        EXPECT_EQ(mvtest::Run("zip -q " + Quote(zip) + " a.txt b.txt c.txt d.bin", src).exitCode, 0);
        form = std::make_unique<TFormPrincipal>(nullptr);
        form->Show();
        form->Widget()->window()->activateWindow();
        Pump();
        EXPECT_TRUE(form->Opener().OpenArchive(zip));
        Pump();
    }
    ~Window() {
        form.reset();
        SetLanguageBase(lbPortuguese);
    }
    TFormPrincipal& f() { return *form; }
    // Rows selected as clicks select them, the list focused.
    void Select(const std::vector<int>& rows) {
        f().ArquivosLv->SetFocus();
        f().ArquivosLv->ClearSelection();
        for (int row : rows) f().ArquivosLv->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        Pump();
    }
};

// The share of a row's pixels (along its middle line) that differ from the list's
// white background: a highlighted row is mostly coloured, a plain one mostly
// background with its text.
double Coloured(TFormPrincipal& f, const TBitmap& image, int row) {
    const QImage& picture = image.Data().Image;
    const TRect r = f.ArquivosLv->ItemRect(row);
    const QPoint origin = f.ArquivosLv->RowsWidget()->mapTo(f.ArquivosLv->Widget(), QPoint(0, 0));
    const QColor white(255, 255, 255);
    int coloured = 0, all = 0;
    const int y = origin.y() + (r.Top + r.Bottom) / 2;
    const int right = std::min(picture.width(), origin.x() + r.Right);
    for (int x = origin.x(); x < right; ++x, ++all)
        if (picture.pixelColor(x, y) != white) ++coloured;
    return all ? double(coloured) / all : 0;
}

// Whether exactly the given rows are drawn highlighted.
void ExpectHighlighted(TFormPrincipal& f, const std::vector<int>& rows) {
    TBitmap image;
    ASSERT_TRUE(GrabControlImage(*f.ArquivosLv, image));
    for (int row = 0; row < f.ArquivosLv->RowCount(); ++row) {
        SCOPED_TRACE(row);
        const bool selected = std::find(rows.begin(), rows.end(), row) != rows.end();
        const double share = Coloured(f, image, row);
        if (selected)
            EXPECT_GT(share, 0.6);
        else
            EXPECT_LT(share, 0.4);
    }
}

TEST(ListSelection, ShownBehindTheDeleteQuestion) {
    MV_REQUIRE_TOOL("zip");
    for (const Lang& lang : Langs) {
        SCOPED_TRACE(lang.name);
        Window w(lang.base);
        TFormPrincipal& f = w.f();
        ASSERT_EQ(f.ArquivosLv->RowCount(), 4);
        w.Select({0, 2});
        ExpectHighlighted(f, {0, 2});
        TModalDriver driver;
        driver.Click(mrNo, [&](TForm&) {
            Pump();
            // The question holds the focus (under a window manager, once it is active).
            ExpectHighlighted(f, {0, 2});
            EXPECT_TRUE(SaveControlImage(f, mvtest::ScreenshotFolder("mainwindow") +
                                                "/selection-behind-question-" + lang.name + ".png"));
        });
        f.Excluir1->Action()->trigger();
        Pump();
        ASSERT_EQ(driver.Shown().size(), 1u);
        EXPECT_EQ(driver.Unanswered(), 0);
    }
}

TEST(ListSelection, ShownAfterAViewThatOpensNoWindow) {
    MV_REQUIRE_TOOL("zip");
    Window w(lbPortuguese);
    TFormPrincipal& f = w.f();
    // A viewer that shows nothing and ends.
    const fs::path viewer = w.temp / "quiet-viewer";
    mvtest::WriteFileText(viewer, "#!/bin/sh\nexit 0\n");
    fs::permissions(viewer, fs::perms::owner_all);
    f.Options().Visualizador = viewer.string();
    int row = -1;
    for (int i = 0; i < f.ArquivosLv->RowCount(); ++i)
        if (f.ArquivosLv->CellText(i, 0) == "d.bin") row = i;
    ASSERT_GE(row, 0);
    w.Select({row});
    TModalDriver driver;
    f.Visualizar1->Action()->trigger();
    Pump();
    EXPECT_TRUE(driver.Shown().empty());
    ExpectHighlighted(f, {row});
    EXPECT_TRUE(SaveControlImage(f, mvtest::ScreenshotFolder("mainwindow") + "/selection-after-view.png"));
}

} // namespace listselection_test
} // namespace mv
