#include "app/about.h"
#include "app/main.h"
#include "resources/images.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The title names the program and captions its error box.
    QApplication::setApplicationName(QStringLiteral("Tabulo"));
    QApplication::setApplicationVersion(QStringLiteral(TABULO_VERSION));
    QApplication::setWindowIcon(tabulo::resources::icon(tabulo::resources::Image::Program));

    // Qt's own texts (dialog buttons, the file dialog) in Russian, like ours.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    tabulo::TfrmMain frmMain;
    tabulo::TfrmAbout frmAbout(&frmMain);
    frmMain.setAboutDialog(&frmAbout);
    frmMain.show();
    return app.exec();
}
