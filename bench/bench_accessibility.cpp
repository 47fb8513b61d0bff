// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader's questions cost on a results pane of a million lines:
// the text's length, the line and the character rectangle at the end, a
// word in the middle; beside the count from the start that QScintilla made
// for each change. Medians of many.

#include "app/resultspane.h"

#include "benchutil.h"
#include "panetext.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

double microseconds(const std::function<void()> &ask, int times)
{
    std::vector<double> taken;
    taken.reserve(times);
    for (int i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        ask();
        taken.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    return bench::median(taken);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    constexpr int lines = 1'000'000;
    QByteArray listing;
    for (int i = 0; i < lines; ++i)
        listing += "Документ номер " + QByteArray::number(i) + ".txt  (" + QByteArray::number(i * 7) + ")\r\n";

    tabulo::ResultsPane pane;
    pane.resize(465, 133);
    pane.show();
    QElapsedTimer timer;
    timer.start();
    tabulo::testing::setText(pane, listing);
    const double load = timer.elapsed();
    // The first question makes the index of line starts, once per document.
    timer.restart();
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&pane)->textInterface();
    const int n = text->characterCount();
    const double first = timer.elapsed();
    std::printf("pane: %d lines, %lld bytes, %d UTF-16 units (set in %.0f ms; the first question, which makes "
                "the index, %.0f ms)\n",
                lines, static_cast<long long>(listing.size()), n, load, first);

    int s = 0;
    int e = 0;
    std::printf("%-44s %10.1f µs\n", "characterCount", microseconds([&] { (void)text->characterCount(); }, 1000));
    std::printf("%-44s %10.1f µs\n", "text(n - 40, n)", microseconds([&] { (void)text->text(n - 40, n); }, 1000));
    std::printf("%-44s %10.1f µs\n", "textAtOffset(n, line)",
                microseconds([&] { (void)text->textAtOffset(n, QAccessible::LineBoundary, &s, &e); }, 1000));
    std::printf("%-44s %10.1f µs\n", "textAtOffset(n / 2, word)",
                microseconds([&] { (void)text->textAtOffset(n / 2, QAccessible::WordBoundary, &s, &e); }, 1000));
    std::printf("%-44s %10.1f µs\n", "characterRect(n - 1)", microseconds([&] { (void)text->characterRect(n - 1); }, 1000));
    std::printf("%-44s %10.1f µs\n", "characterRect(n), the end", microseconds([&] { (void)text->characterRect(n); }, 1000));
    std::printf("%-44s %10.1f µs\n", "cursorPosition (caret at the end)",
                microseconds([&] { (void)text->cursorPosition(); }, 1000));

    // Each change in the pane costs the notifier one offset, as the caret's;
    // QScintilla's notice counted the characters from the text's start.
    const long end = pane.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    std::printf("%-44s %10.1f µs\n", "QScintilla's count per change, at the end", microseconds([&] {
                    (void)pane.SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS, 0UL, end);
                }, 20));

    // «Очистить» with a reader listening: the removal told in pieces of at
    // most 4 MiB (the bus's own cost comes on top, and is not in this).
    if (QPlatformAccessibility *a = QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        a->setActive(true);
        (void)text->text(0, -1); // the kept whole text, as Orca's first typed key makes it
        timer.restart();
        pane.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        std::printf("%-44s %10.0f ms\n", "clearing the pane, a reader listening", double(timer.elapsed()));
        a->setActive(false);
        tabulo::testing::setText(pane, listing);
    }

#ifdef TABULO
    // Orca itself on the program, in a desktop session of its own: how soon
    // it speaks in a big folder, and a typed key at the end of a big pane
    // with Orca and without. TABULO_BENCH_ORCA_FILES names the folder sizes.
    if (QStandardPaths::findExecutable(QStringLiteral("orca")).isEmpty()) {
        std::printf("\nOrca: not installed (Debian's orca), its figures left out\n");
        return 0;
    }
    const QString sizes = qEnvironmentVariable("TABULO_BENCH_ORCA_FILES", QStringLiteral("100000 1000000"));
    for (const QString &files : sizes.split(u' ', Qt::SkipEmptyParts)) {
        std::printf("\nOrca, ");
        std::fflush(stdout);
        QProcess orca;
        orca.setProcessChannelMode(QProcess::ForwardedChannels);
        orca.start(QStringLiteral("bash"), {QStringLiteral(TABULO_SOURCE_DIR "/tests/atspi/session.sh"),
                                            QStringLiteral("/usr/bin/python3"),
                                            QStringLiteral(TABULO_SOURCE_DIR "/bench/orca_speech.py"),
                                            QStringLiteral(TABULO), files});
        if (!orca.waitForFinished(-1) || orca.exitCode() != 0)
            return 1;
    }
#endif
    return 0;
}
