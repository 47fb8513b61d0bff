// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"
#include "app/main.h"
#include "navigation/filelist.h"
#include "platform/filesystem.h"
#include "platform/roots.h"

#include "texts/texts.h"

#include "mainwindowtest.h"
#include "testdir.h"

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <vector>

using namespace tabulo;
using namespace Qt::StringLiterals;

// `tabulo [PATH]`: options that end the program run the built executable;
// a PATH goes through the same steps as in main(), into the real window.
class TestCommandLine : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void commandLine_data();
    void commandLine();
    void qtArguments_data();
    void qtArguments();

private:
#ifdef Q_OS_WIN
    // The Desktop known folder: HOME plays no part.
    QString desktop() const { return platform::systemRoots().desktop; }
#else
    QString desktop() const { return m_dir->file(QStringLiteral("home/Desktop")); }
#endif

    std::unique_ptr<TestDir> m_dir;
    QString m_started; // the current folder the test started in
};

void TestCommandLine::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_started = QDir::currentPath();
}

void TestCommandLine::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    qputenv("HOME", QFile::encodeName(m_dir->file(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->file(QStringLiteral("config"))));
    for (const char *f : {"home/Desktop/note.txt", "music/a.mp3", "music/b.txt", "alpha/d.txt", "~user/e.txt",
                          "-reverse/f.txt"})
        QVERIFY(m_dir->makeFile(QString::fromUtf8(f)));
#ifndef Q_OS_WIN
    QVERIFY(m_dir->makeFile(QString::fromUtf8("odd \x01\xe2\x80\xae name/c.txt"))); // no NTFS name
#endif
    // Where the program is started from: relative paths are taken from here.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestCommandLine::cleanup()
{
    closeWindow();
    // Windows removes no folder that is a current one.
    QVERIFY(QDir::setCurrent(m_started));
    m_dir.reset();
}

void TestCommandLine::commandLine_data()
{
    // %1 in a text stands for the test folder, ~ for its Desktop.
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<int>("exitCode"); // -1: the window runs
    QTest::addColumn<QString>("out");  // standard output starts so
    QTest::addColumn<QString>("err");  // standard error starts so
    QTest::addColumn<QString>("pathField");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("error");

    const QString usage = texts::usageLine() + '\n';
    QTest::newRow("no argument") << QByteArrayList{} << -1 << "" << "" << "~" << "~" << "" << "";
    QTest::newRow("a folder") << QByteArrayList{"%1/music"} << -1 << "" << "" << "%1/music" << "%1/music" << ""
                              << "";
    QTest::newRow("a folder relative to the start") << QByteArrayList{"music"} << -1 << "" << ""
                                                    << "%1/music" << "%1/music" << "" << "";
#ifndef Q_OS_WIN
    QTest::newRow("a folder with a control character and RLO")
        << QByteArrayList{"odd \x01\xe2\x80\xae name"} << -1 << "" << ""
        << QString::fromUtf8("%1/odd \x01\xe2\x80\xae name") << QString::fromUtf8("%1/odd \x01\xe2\x80\xae name")
        << "" << "";
#endif
    QTest::newRow("a file") << QByteArrayList{"%1/music/b.txt"} << -1 << "" << "" << "%1/music/b.txt"
                            << "%1/music" << "b.txt" << "";
    QTest::newRow("a missing path") << QByteArrayList{"%1/nothere"} << -1 << "" << "" << "%1/nothere" << "~" << ""
                                    << texts::errorSettingPath(QStringLiteral("%1/nothere"));
    QTest::newRow("--version") << QByteArrayList{"--version"} << 0 << "tabulo 1.0.1.11\n" << "" << "" << "" << ""
                               << "";
    QTest::newRow("--help") << QByteArrayList{"--help"} << 0 << usage << "" << "" << "" << "" << "";
    QTest::newRow("Qt's own option before --version") << QByteArrayList{"-platform", "offscreen", "-v"} << 0
                                                      << "tabulo 1.0.1.11\n" << "" << "" << "" << "" << "";
    QTest::newRow("an unknown option") << QByteArrayList{"--bogus", "%1/music"} << 2 << ""
                                       << "Unknown option 'bogus'.\n\n" + usage << "" << "" << "" << "";
    QTest::newRow("two paths") << QByteArrayList{"%1/music", "%1"} << 2 << ""
                               << texts::onlyOnePath() + "\n\n" + usage << "" << "" << "" << "";
    // As typed into the path field, in the folder the program started in.
    QTest::newRow("a bracketed folder") << QByteArrayList{"[alpha]"} << -1 << "" << "" << "%1/alpha/" << "%1/alpha"
                                        << "" << "";
    QTest::newRow("~user is a name") << QByteArrayList{"~user"} << -1 << "" << "" << "%1/~user" << "%1/~user" << ""
                                     << "";
    QTest::newRow("an empty path is none") << QByteArrayList{""} << -1 << "" << "" << "~" << "~" << "" << "";
    // Qt would read -reverse past "--" and mirror the window.
    QTest::newRow("-- ends every option") << QByteArrayList{"--", "-reverse"} << -1 << "" << "" << "%1/-reverse"
                                          << "%1/-reverse" << "" << "";
    QTest::newRow("-- as a Qt option's value") << QByteArrayList{"-qwindowtitle", "--", "music"} << -1 << "" << ""
                                               << "%1/music" << "%1/music" << "" << "";
#ifndef Q_OS_WIN
    // A window that cannot open says so in one line, and no core is left.
    QTest::newRow("no display") << QByteArrayList{"-platform", "xcb"} << 1 << ""
                                << texts::noDisplay() + u'\n' << "" << "" << "" << "";
    QTest::newRow("a display nobody serves") << QByteArrayList{"-platform", "xcb", "-display", ":65000"} << 1 << ""
                                             << texts::displayUnreachable(QStringLiteral(":65000")) + u'\n' << ""
                                             << "" << "" << "";
    QTest::newRow("no such window system") << QByteArrayList{"-platform", "nosuch"} << 1 << ""
                                           << texts::windowSystemFailed(QStringLiteral("nosuch")) + u'\n' << ""
                                           << "" << "" << "";
#endif
}

void TestCommandLine::commandLine()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(int, exitCode);
    // As the window shows a path: with the system's separators.
    const auto at = [this](QString text) {
        if (text == u"~")
            return QDir::toNativeSeparators(desktop());
        return QDir::toNativeSeparators(text.replace(QStringLiteral("%1"), m_dir->path()));
    };
    // Typed with the system's separators.
    for (QByteArray &a : arguments) {
        if (a.contains("%1"))
            a = QDir::toNativeSeparators(QString::fromUtf8(a).replace(QStringLiteral("%1"), m_dir->path())).toUtf8();
    }

    if (exitCode >= 0) {
        QProcess tabulo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No display, and no bus to probe.
        for (const char *var : {"DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
            env.remove(QLatin1String(var));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        tabulo.setProcessEnvironment(env);
        QStringList args;
        for (const QByteArray &a : arguments)
            args << QString::fromUtf8(a);
        tabulo.start(QStringLiteral(TABULO_EXE), args);
        QVERIFY2(tabulo.waitForFinished(60000), qPrintable(tabulo.errorString()));
        QCOMPARE(tabulo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tabulo.exitCode(), exitCode);
        // Text lines end in CR LF on Windows.
        const QString gotOut = QString::fromUtf8(tabulo.readAllStandardOutput()).replace(u"\r\n"_s, u"\n"_s);
        const QString gotErr = QString::fromUtf8(tabulo.readAllStandardError()).replace(u"\r\n"_s, u"\n"_s);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QVERIFY2(out.isEmpty() ? gotOut.isEmpty() : gotOut.startsWith(out), qPrintable(gotOut));
        if (exitCode == 1)
            QCOMPARE(gotErr, err);
        else
            QVERIFY2(err.isEmpty() ? gotErr.isEmpty() : gotErr.startsWith(err), qPrintable(gotErr));
        return;
    }

    // As main() does: the arguments as the system gives them, read, then the
    // window shown and the path opened.
    arguments.prepend("tabulo");
    std::vector<const char *> argv;
    for (const QByteArray &a : arguments)
        argv.push_back(a.constData());
    const CommandLine line = parseCommandLine(argumentsOf(int(argv.size()), argv.data()), platform::currentDirectory());
    QCOMPARE(int(line.action), int(CommandLine::Action::Run));
    QCOMPARE(line.path.has_value(), arguments.size() > 1 && !arguments.last().isEmpty());
    QVERIFY(openWindow());
    if (line.path)
        m_window->openPath(*line.path);
    QVERIFY(listRead());

    QFETCH(QString, pathField);
    QFETCH(QString, folder);
    QFETCH(QString, selected);
    QFETCH(QString, error);
    auto *list = child<navigation::FileListBox>("flbFiles");
    QCOMPARE(child<QLineEdit>("txtPath")->text(), at(pathField));
    QCOMPARE(list->directory(), at(folder));
    QCOMPARE(list->selectedFilePath(), selected.isEmpty() ? QString() : at(folder) + QDir::separator() + selected);
    QStringList shown;
    for (const auto &s : m_box.shown)
        shown << s.text;
    QCOMPARE(shown, error.isEmpty() ? QStringList() : QStringList{at(error)});
}

void TestCommandLine::qtArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("qtGets"); // how many, the program's name first
    QTest::newRow("no arguments") << QStringList{"tabulo"} << 1;
    // With no "--" in the list all five are passed on, the path included.
    QTest::newRow("options and a path") << QStringList{"tabulo", "-reverse", "-platform", "xcb", "music"} << 5;
    QTest::newRow("-- first") << QStringList{"tabulo", "--", "-reverse"} << 1;
    QTest::newRow("-- last") << QStringList{"tabulo", "-reverse", "--"} << 2;
    QTest::newRow("-- after a path") << QStringList{"tabulo", "music", "--", "-sync"} << 2;
    QTest::newRow("the second --") << QStringList{"tabulo", "--", "--"} << 1;
    // The first "--" is the value of the option before it, the second ends the options. Three
    // arguments stand before that one.
    QTest::newRow("-- as a value") << QStringList{"tabulo", "-qwindowtitle", "--", "--", "-reverse"} << 3;
    // Two dashes before the option's name must be understood like one: again the first "--" is a
    // value.
    QTest::newRow("-- as a value, two dashes") << QStringList{"tabulo", "--platform", "--", "--"} << 3;
    // The value is already inside the argument, so the "--" after it is not taken as one.
    QTest::newRow("a value given with =") << QStringList{"tabulo", "-style=fusion", "--", "-reverse"} << 2;
    QTest::newRow("a flag takes no value") << QStringList{"tabulo", "-reverse", "--", "-sync"} << 2;
    // The value is missing at the end of the list. The count must stop at 2 and not step past it.
    QTest::newRow("a value option last") << QStringList{"tabulo", "-platform"} << 2;
}

// Qt reads its own options wherever they stand, also past "--": it is
// given only the arguments before the "--" that ends the options.
void TestCommandLine::qtArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, qtGets);
    QCOMPARE(qtArgumentCount(arguments), qtGets);
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
