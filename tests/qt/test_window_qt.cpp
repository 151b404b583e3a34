// The window's look on Qt, beyond what every system shares
// (test_window.cpp), and the console ping's terminal on Linux.
#include <unistd.h>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "window_fixture.h"

namespace win {
// What only the Qt back-end has: where the status bar draws.
struct TQtProbe {
    static QRect PanelRect(const TStatusBar& bar, std::size_t i) { return bar.PanelRect(i); }
    static QRect TextRect(const TStatusBar& bar, std::size_t i) { return bar.TextRect(i); }
};
}  // namespace win

using namespace sodrel_test;

namespace {

// The prefix box, its label and the buttons sit inside the group box.
TEST_F(WindowTest, GroupBoxHoldsItsControls) {
    auto& f = Open();
    for (QWidget* w : std::initializer_list<QWidget*>{f.Label1, f.edtIp, f.Btnping, f.btnStop})
        EXPECT_EQ(w->parentWidget(), f.GroupBox1) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{f.GroupBox1, f.TrackBar1, f.pnl, f.StatusBar1})
        EXPECT_EQ(w->parentWidget(), &f) << w->objectName().toStdString();
}

TEST_F(WindowTest, TheLegendReachesTheRightEdgeWithNoSizeGrip) {
    auto& f = Open();
    EXPECT_EQ(f.StatusBar1->geometry(), QRect(0, 407, 509, 22));
    EXPECT_EQ(win::TQtProbe::PanelRect(*f.StatusBar1, 5), QRect(320, 0, 189, 22));
    EXPECT_TRUE(f.StatusBar1->findChildren<QSizeGrip*>().isEmpty());
}

TEST_F(WindowTest, TilesHaveARaisedOnePixelBevel) {
    auto& f = Open();
    EXPECT_EQ(f.pnl->findChildren<win::TPanel*>(QString(), Qt::FindDirectChildrenOnly).size(), 254);
    EXPECT_EQ(f.Tile(1)->frameShadow(), QFrame::Raised);
    EXPECT_EQ(f.Tile(1)->lineWidth(), 1);
}

// The mark of a host that answered ARP but not echo is drawn in black over
// the gray: it shows in a grayscale picture, to any eye.
TEST_F(WindowTest, ThePresenceMarkShowsWithoutColour) {
    auto& f = Open();
    win::TPanel& marked = *f.Tile(1);
    win::TPanel& plain = *f.Tile(2);
    for (win::TPanel* t : {&marked, &plain}) t->SetColor(win::clGray);
    const QImage before = marked.grab().toImage();
    marked.SetMarked(true);
    const QImage a = marked.grab().toImage(), b = plain.grab().toImage();
    ASSERT_EQ(a.size(), b.size());
    const int w = a.width(), h = a.height();
    // The corner, and the frame's middle on each side.
    for (const QPoint& p : {QPoint(w - 4, 3), QPoint(2, h / 2), QPoint(w / 2, h - 3), QPoint(w / 2, 2)}) {
        EXPECT_LT(qGray(a.pixel(p)), 40) << p.x() << "," << p.y();
        EXPECT_GT(qGray(b.pixel(p)), 100) << p.x() << "," << p.y();
    }
    marked.SetMarked(false);
    EXPECT_TRUE(marked.grab().toImage() == before) << "the mark goes again";
}

// A tile measures its number once, not at every paint: when its font or
// its weight changes (the desktop's font, an answer), its next paint
// measures the number anew, and the signs keep clear of it (where no sign
// fits, none shows).
TEST_F(WindowTest, TheSignsFollowTheNumberWhenItsFontOrWeightChanges) {
    auto& f = Open();
    const struct {
        const char* name;
        std::function<void(win::TPanel&)> change;
    } changes[] = {{"twice the size",
                    [](win::TPanel& tile) {
                        QFont larger = tile.font();
                        larger.setPointSizeF(larger.pointSizeF() * 2);
                        tile.setFont(larger);
                    }},
                   {"bold and underlined", [](win::TPanel& tile) { tile.SetStrong(true); }}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        win::TPanel& tile = *f.Tile(188);
        tile.setFont(QFont());
        tile.SetColor(win::clRed);
        tile.SetStrong(false);
        ASSERT_EQ(PaintSignsOverNumber(tile, win::TCue::New, true).covered, 0);
        // The helper's last caption change dropped the kept box: this paint
        // measures the number as it was, and keeps that box.
        const win::TPicture before = win::TProbe::Picture(tile);
        change.change(tile);
        const win::TPicture afterTheChange = win::TProbe::Picture(tile);
        const SignsOverNumber seen = PaintSignsOverNumber(tile, win::TCue::New, true);
        EXPECT_GT(seen.ink, 0);
        EXPECT_EQ(seen.covered, 0) << seen.Where();
        EXPECT_FALSE(afterTheChange.Pixels == before.Pixels);
        EXPECT_TRUE(afterTheChange.Pixels == win::TProbe::Picture(tile).Pixels)
            << "the first paint after the change placed the signs for the number as it was";
    }
}

// In a grayscale picture an answered tile still differs from a silent one
// by more than its shade: its number is bold and underlined.
TEST_F(WindowTest, AGrayscalePictureTellsAnsweredFromSilentTiles) {
    auto& f = Open();
    win::TPanel& tile = *f.Tile(88);
    // Dark pixels (the number's ink) in the tile's grayscale picture.
    auto ink = [&] {
        const QImage image = tile.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        int dark = 0;
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x) dark += qGray(image.pixel(x, y)) < 50;
        return dark;
    };
    tile.SetColor(win::clGray);
    const int silent = ink();
    tile.SetColor(win::clRed);
    tile.SetStrong(true);
    const int answered = ink();
    EXPECT_GT(silent, 0);
    EXPECT_GT(answered, silent * 3 / 2) << "silent " << silent << ", answered " << answered;
}

TEST_F(WindowTest, FixedCentredWindowWithIconAndGlyphs) {
    auto& f = Open();
    EXPECT_EQ(f.size(), QSize(509, 429));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    Qt::WindowFlags flags = f.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(f.geometry().topLeft(),
              QPoint(desk.x() + (desk.width() - 509) / 2, desk.y() + (desk.height() - 429) / 2));

    QImage icon(QStringLiteral(":/sodrel.png"));
    EXPECT_EQ(icon.size(), QSize(16, 16));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(icon.depth(), 32);
    EXPECT_FALSE(f.windowIcon().isNull());
    EXPECT_FALSE(f.Btnping->icon().pixmap(16).isNull());
    EXPECT_FALSE(f.btnStop->icon().pixmap(16).isNull());
}

// Every panel's text fits the place it is drawn in, at the layout's widths
// (CTest runs this once more at twice the scale).
TEST_F(WindowTest, StatusPanelTextsShowWhole) {
    auto& f = Open();
    f.show();
    const QFontMetrics metrics(f.StatusBar1->font());
    const std::vector<win::TPanelSpec> panels = win::TProbe::Panels(*f.StatusBar1);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const QString text = QString::fromStdString(panels[i].Text);
        const QRect room = win::TQtProbe::TextRect(*f.StatusBar1, i);
        EXPECT_LE(metrics.horizontalAdvance(text), room.width()) << "panel " << i << ": " << text.toStdString();
        EXPECT_LE(metrics.height(), room.height()) << "panel " << i;
    }
}

// Qt's own parts of the window speak its language, whatever the locale
// (CTest runs this under C.UTF-8 and zh_CN.UTF-8): a box's buttons, and the
// file dialog the save entries open.
TEST_F(WindowTest, QtsOwnDialogsSpeakTheWindowsLanguage) {
    auto& f = Open();
    QMessageBox box(QMessageBox::Question, "Sodrel", "?", QMessageBox::Ok | QMessageBox::Cancel, &f);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().toStdString(), "确定");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "取消");
    std::vector<std::string> labels;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        user.stop();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->text().isEmpty()) labels.push_back(label->text().toStdString());
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) labels.push_back(button->text().toStdString());
        dialog->reject();
    });
    user.start(10);
    EXPECT_EQ(win::SystemSaveFileName(&f, "保存结果", "results.csv", "CSV (*.csv)"), std::nullopt);
    for (const char* english : {"Look in:", "File name:", "Files of type:", "&Save", "Save", "Cancel"})
        EXPECT_EQ(std::count(labels.begin(), labels.end(), english), 0) << english;
    for (const char* chinese : {"查找范围：", "文件名称(&N)：", "文件类型：", "保存(&S)", "取消"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), chinese), labels.end()) << chinese;
}

// The real launcher against a fake terminal that only records its
// arguments: the address must arrive as an argument of its own.
// The box that asks for a label is the toolkit's own, and answers the
// keyboard as one: the label to edit starts selected, typing replaces it,
// Enter takes it, Escape cancels.
TEST_F(WindowTest, TheLabelBoxIsADialogThatAnswersTheKeyboard) {
    auto& f = Open();
    const struct {
        std::string initial;
        QString typed;
        Qt::Key key;
        std::optional<std::string> answer;
    } cases[] = {
        {"old", "nas", Qt::Key_Return, std::string("nas")},
        {"old", "nas", Qt::Key_Escape, std::nullopt},
        {"财务部", "", Qt::Key_Return, std::string("财务部")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initial);
        std::string prompt;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            user.stop();
            if (auto* label = dialog->findChild<QLabel*>()) prompt = label->text().toStdString();
            QWidget* edit = dialog->findChild<QLineEdit*>();
            QTest::keyClicks(edit, c.typed);
            QTest::keyClick(edit, c.key);
        });
        user.start(10);
        EXPECT_EQ(win::SystemAskText(&f, "备注 192.0.2.2:", c.initial), c.answer);
        EXPECT_EQ(prompt, "备注 192.0.2.2:");
    }
}

TEST(TerminalLauncher, PassesTheAddressAsItsOwnArgument) {
    namespace fs = std::filesystem;
    const fs::path dir = sodrel_test::ScratchDirectory("sodrel-term");
    fs::path log = dir / "args";
    {
        std::ofstream fake(dir / "x-terminal-emulator");
        // Written whole, then put in place: the test reads it once it is there.
        fake << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string()
             << ".part' && /bin/mv '" << log.string() << ".part' '" << log.string() << "'\n";
    }
    fs::permissions(dir / "x-terminal-emulator", fs::perms::owner_all);
    QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.string().c_str());
    std::string why;
    bool started = win::MakeSystemLauncher()->PingInConsole("198.51.100.7", &why);
    qputenv("PATH", path);
    ASSERT_TRUE(started) << why;
    QElapsedTimer t;
    t.start();
    while (!fs::exists(log) && t.elapsed() < 5000) QTest::qWait(10);
    std::ifstream in(log);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "-e");
    EXPECT_EQ(args[1], "/bin/sh");
    EXPECT_EQ(args[2], "-c");
    EXPECT_EQ(args[3].find("198.51.100.7"), std::string::npos) << "the address is never part of the script";
    EXPECT_EQ(args[5], "198.51.100.7");

    // What the terminal runs: four echoes of loopback and their summary,
    // then the shell stays (here it reads no command and ends).
    const std::string run = "SHELL=/bin/sh /bin/sh -c '" + args[3] + "' sodrel-ping 127.0.0.1 </dev/null 2>&1";
    std::string out;
    if (FILE* p = ::popen(run.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    EXPECT_NE(out.find("4 packets transmitted, 4 received"), std::string::npos) << out;
}

TEST(TerminalLauncher, NoTerminalGivesAReason) {
    QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    std::string why;
    bool started = win::MakeSystemLauncher()->PingInConsole("198.51.100.7", &why);
    qputenv("PATH", path);
    EXPECT_FALSE(started);
    EXPECT_FALSE(why.empty());
}

}  // namespace
