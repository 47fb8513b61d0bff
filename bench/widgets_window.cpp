// SPDX-License-Identifier: GPL-3.0-or-later
// A yardstick of bench_startup: a window with the main window's widgets, at
// their places and with their captions, and nothing behind them (no model of
// the disk, no handlers, no pictures, no accessibility of our own): what Qt
// and QScintilla alone cost to show them.
#include "texts/texts.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QStyleFactory>
#include <QToolButton>
#include <QTreeView>

namespace {

// Builds one fixed-size window of stock widgets, shows it and runs the event loop until it closes.
// place() passes the parent as the last constructor argument and sets the geometry in that
// parent's coordinates; box() does the same for a group box and gives it a style. main() nests
// everything under a window on the stack, declared after the QApplication so that it goes first
// and takes its child widgets and models with it.
template<typename W, typename... Args>
W *place(QWidget *parent, int x, int y, int w, int h, Args &&...args)
{
    auto *widget = new W(std::forward<Args>(args)..., parent);
    widget->setGeometry(x, y, w, h);
    return widget;
}

QGroupBox *box(QWidget *parent, int x, int y, int w, int h, const QString &title, QStyle *style)
{
    auto *b = place<QGroupBox>(parent, x, y, w, h, title);
    // setStyle() neither takes ownership nor reaches child widgets, so one style object serves
    // several boxes and the controls inside keep the application's style.
    b->setStyle(style);
    return b;
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace tabulo;
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Bare Qt window with widgets"));
    QFont font(QStringLiteral("Liberation Sans"));
    // Pixels, not points: the text keeps its proportion to the pixel geometry below. Child widgets
    // inherit this font.
    font.setPixelSize(11);
    w.setFont(font);
    // Just holds the outer boxes: the upper one's right edge is 1 + 577 = 578, the lower one's
    // bottom 307 + 158 = 465.
    w.setFixedSize(578, 466);
    QStyle *classic = QStyleFactory::create(QStringLiteral("Windows"));

    QGroupBox *settings = box(&w, 1, 0, 577, 305, texts::settingsBox(), classic);
    auto *tree = place<QTreeView>(settings, 8, 16, 329, 193);
    auto *folders = new QStandardItemModel(&w);
    auto *desktop = new QStandardItem(QStringLiteral("Рабочий стол"));
    for (const char *name : {"Компьютер", "home", "alpha", "beta"})
        desktop->appendRow(new QStandardItem(QString::fromUtf8(name)));
    folders->appendRow(desktop);
    tree->setHeaderHidden(true);
    tree->setModel(folders);
    // Expands only what the model already holds, so it follows the filling and setModel().
    tree->expandAll();
    auto *files = place<QListView>(settings, 344, 16, 225, 193);
    // A view does not own its model; the window as parent does.
    files->setModel(new QStringListModel({QStringLiteral("film.avi"), QStringLiteral("note.txt")}, &w));
    place<QLineEdit>(settings, 8, 216, 337, 21, QStringLiteral("/home/user/Desktop"));
    place<QToolButton>(settings, 347, 216, 23, 22)->setFocusPolicy(Qt::NoFocus);
    // An explicit hide() outlasts the parent's show(): the widget is built but never painted.
    place<QListWidget>(settings, 376, 216, 17, 17)->hide();
    place<QLineEdit>(settings, 424, 216, 121, 21, QStringLiteral("*.*"));
    place<QToolButton>(settings, 546, 215, 23, 22)->setFocusPolicy(Qt::NoFocus);
    QGroupBox *cut = box(settings, 8, 240, 305, 41, texts::cutBox(), classic);
    // Counted from the cut box: in the window this is x = 1 + 8 + 8 = 17, y = 0 + 240 + 16 = 256.
    place<QCheckBox>(cut, 8, 16, 137, 17, texts::cutExtensions());
    place<QLineEdit>(cut, 145, 13, 152, 21, QStringLiteral("avi;mp3"))->setEnabled(false);
    QGroupBox *run = box(settings, 434, 240, 139, 61, texts::runBox(), classic);
    place<QCheckBox>(run, 4, 13, 129, 17, texts::clearResults())->setChecked(true);
    place<QPushButton>(run, 55, 30, 75, 25, texts::goButton());
    place<QCheckBox>(settings, 16, 284, 185, 17, texts::subfolders())->setEnabled(false);
    place<QCheckBox>(settings, 200, 284, 113, 17, texts::addSize());
    place<QProgressBar>(settings, 320, 284, 108, 17)->hide();

    QGroupBox *results = box(&w, 1, 307, 576, 158, texts::resultsBox(), classic);
    place<QsciScintilla>(results, 8, 16, 465, 133);
    place<QPushButton>(results, 481, 16, 87, 25, texts::saveButton());
    place<QPushButton>(results, 481, 44, 87, 25, texts::clearButton());
    place<QToolButton>(results, 510, 95, 32, 32)->setAutoRaise(true);
    w.show();
    return app.exec();
}
