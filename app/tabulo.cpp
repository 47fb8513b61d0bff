// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about.h"
#include "app/commandline.h"
#include "app/jobs.h"
#include "app/look.h"
#include "app/main.h"
#include "platform/filesystem.h"
#include "platform/qtstart.h"
#include "platform/process.h"
#include "resources/images.h"
#include "texts/texts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace {

int answer(const tabulo::CommandLine &line)
{
    std::FILE *to = line.action == tabulo::CommandLine::Action::Usage ? stderr : stdout;
    std::fputs(line.text.toLocal8Bit().constData(), to);
    return line.exitCode();
}

} // namespace

int main(int argc, char *argv[])
{
    using tabulo::CommandLine;
    tabulo::platform::prepareProcess();
    const QString startFolder = tabulo::platform::currentDirectory();
    const QStringList arguments = tabulo::argumentsOf(argc, argv);
    // --help, --version and a bad command line are answered before Qt
    // starts, so that they need no display.
    if (const CommandLine early = tabulo::parseCommandLine(arguments, startFolder);
        early.action != CommandLine::Action::Run)
        return answer(early);

    // Qt reads its options wherever they stand: it is given none past "--".
    int qtArgc = int(tabulo::qtArgumentCount(arguments));
    const QStringList ours = arguments.mid(qtArgc);
    tabulo::platform::beforeQtStarts(arguments.first(qtArgc));
    QApplication app(qtArgc, argv);
    tabulo::platform::qtStarted();
    tabulo::useSystemTipFont();
    // The title names the program and captions its error box.
    // On X11 it is the window's WM_CLASS too, which the desktop entry names.
    QApplication::setApplicationName(tabulo::texts::errorTitle());
    QApplication::setApplicationVersion(QStringLiteral(TABULO_VERSION));
    QApplication::setWindowIcon(tabulo::resources::icon(tabulo::resources::Image::Program));
    // The desktop entry's name, so that a Wayland desktop finds the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TABULO_APP_ID));

    // Qt has taken its own options out of argv by now.
    const CommandLine line = tabulo::parseCommandLine(tabulo::argumentsOf(qtArgc, argv) + ours, startFolder);
    if (line.action != CommandLine::Action::Run)
        return answer(line);

    // Qt's own texts (dialog buttons, the file dialog) in Russian, like ours.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    tabulo::TfrmMain frmMain;
    tabulo::TfrmAbout frmAbout(&frmMain);
    frmMain.setAboutDialog(&frmAbout);
    frmMain.show();
    // A path to open waits until the window has been painted, so that an
    // error box about it stands over a window the user already sees.
    if (line.path)
        QMetaObject::invokeMethod(&frmMain, [&frmMain, path = *line.path] { frmMain.openPath(path); },
                                  Qt::QueuedConnection);
    return tabulo::afterEventLoop(app.exec());
}
