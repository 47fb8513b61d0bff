// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of bench_startup: a bare Qt Widgets window of the main
// window's size; with --text it also holds one line of text, so that the
// font set-up every text needs is paid as well.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[])
{
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(text ? QStringLiteral("Bare Qt window with text") : QStringLiteral("Bare Qt window"));
    w.setFixedSize(578, 466);
    if (text)
        (new QLabel(QStringLiteral("Настройка:"), &w))->move(8, 8);
    w.show();
    return app.exec();
}
