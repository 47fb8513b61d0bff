// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qtstart.h"
#include "texts/texts.h"

#include "fakebus.h"
#include "testdir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <memory>

using namespace tabulo;
using tabulo::platform::BusAnswer;
using Mode = FakeBus::Mode;
using Where = FakeBus::Where;

// Runs the bus probing that comes before Qt's start against fake buses, and checks the desktop
// entry's window class. Each row gets a fresh folder from init(), bus() puts fake buses in it or
// on other transports, and the tests compare the verdict with the row's expected column. probe()
// judges one address list and times it, while leaveOut() works through the process environment and
// has to set or clear each variable it depends on. The enum types are declared as metatypes so
// that they can be columns of the test data.
Q_DECLARE_METATYPE(BusAnswer)
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(Where)

// What is settled before Qt starts: a bus that takes a connection and
// never answers would hold the window up for minutes.
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each data row, so socket files of one row never meet those of
    // another. If the check fails, the row's test body does not run.
    void init();
    // Runs after the test body has returned, when its local buses are already destroyed, so the
    // folder outlives the sockets made in it.
    void cleanup();
    void probe_data();
    void probe();
    void leaveOut_data();
    void leaveOut();
    void desktopEntry_data();
    void desktopEntry();

private:
    // Needs init() to have run, since the socket's path is taken from m_dir. The caller owns the
    // bus and has to keep it for as long as its address is in use.
    std::unique_ptr<FakeBus> bus(Mode mode, Where where, const char *name)
    {
        // An abstract name is not a file, so the folder cannot keep two test runs apart; the
        // process number does. For process 4242 and "bus" the name is "tabulo-test-4242-bus".
        const QByteArray path = where == Where::Abstract
            ? "tabulo-test-" + QByteArray::number(::getpid()) + '-' + name
            : QFile::encodeName(m_dir->file(QLatin1String(name)));
        return std::make_unique<FakeBus>(mode, where, path);
    }

    std::unique_ptr<TestDir> m_dir;
};

void TestStartup::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

void TestStartup::cleanup()
{
    m_dir.reset();
}

// Called once before the rows run, when init() has made no folder yet. So no row can hold a real
// bus address, and "@answers" stands in for one until probe() replaces it.
void TestStartup::probe_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Where>("where");
    // Each value ends with its own ";", the separator of an address list, because probe() puts the
    // bus's address straight after it.
    QTest::addColumn<QByteArray>("before"); // addresses before the bus's own
    QTest::addColumn<BusAnswer>("answer");
    QTest::newRow("answers") << Mode::Answers << Where::Path << QByteArray() << BusAnswer::Answers;
    QTest::newRow("takes the connection, never answers") << Mode::Silent << Where::Path << QByteArray()
                                                         << BusAnswer::Silent;
    QTest::newRow("signs in, never answers Hello") << Mode::SilentHello << Where::Path << QByteArray()
                                                   << BusAnswer::Silent;
    // A refusal counts as an answer: only silence makes a client wait.
    QTest::newRow("refuses the sign-in") << Mode::Refuses << Where::Path << QByteArray() << BusAnswer::Answers;
    QTest::newRow("closes at once") << Mode::Closes << Where::Path << QByteArray() << BusAnswer::Unreachable;
    QTest::newRow("queue full") << Mode::QueueFull << Where::Path << QByteArray() << BusAnswer::Silent;
    QTest::newRow("abstract name, silent") << Mode::Silent << Where::Abstract << QByteArray() << BusAnswer::Silent;
    QTest::newRow("abstract name, answers") << Mode::Answers << Where::Abstract << QByteArray()
                                            << BusAnswer::Answers;
    QTest::newRow("tcp, silent") << Mode::Silent << Where::Tcp << QByteArray() << BusAnswer::Silent;
    QTest::newRow("tcp, answers") << Mode::Answers << Where::Tcp << QByteArray() << BusAnswer::Answers;
    // libdbus takes the first address it can connect to.
    QTest::newRow("after a missing socket") << Mode::Silent << Where::Path << QByteArray("unix:path=/nonexistent;")
                                            << BusAnswer::Silent;
    // The silent bus comes second here, and the verdict is still Answers: the first bus that can
    // be connected to decides.
    QTest::newRow("after a bus that answers") << Mode::Silent << Where::Path << QByteArray("@answers;")
                                              << BusAnswer::Answers;
    // A name that no one knows (or no answer in time): passed over, or silent.
    QTest::newRow("after a name to look up") << Mode::Silent << Where::Path
                                             << QByteArray("tcp:host=bus.invalid,port=1;") << BusAnswer::Silent;
    // One such entry leaves the whole list unprobed, even with a bus that would be found silent
    // right after it.
    QTest::newRow("after autolaunch") << Mode::Silent << Where::Path << QByteArray("autolaunch:;")
                                      << BusAnswer::NotProbed;
    QTest::newRow("after a malformed address") << Mode::Silent << Where::Path << QByteArray("nocolon;")
                                               << BusAnswer::NotProbed;
    // libdbus passes over an address it cannot connect with.
    QTest::newRow("after listen-only keys") << Mode::Silent << Where::Path << QByteArray("unix:tmpdir=/tmp;")
                                            << BusAnswer::Silent;
    QTest::newRow("after a kind of another system") << Mode::Silent << Where::Path
                                                    << QByteArray("launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET;")
                                                    << BusAnswer::Silent;
    // Bytes keep arriving, yet no complete line does, so a limit that started afresh with each
    // read would never run out.
    QTest::newRow("floods without a line end") << Mode::Floods << Where::Path << QByteArray() << BusAnswer::Silent;
    QTest::newRow("nonce-tcp, silent") << Mode::Silent << Where::NonceTcp << QByteArray() << BusAnswer::Silent;
    QTest::newRow("nonce-tcp, answers") << Mode::Answers << Where::NonceTcp << QByteArray() << BusAnswer::Answers;
    // A program spoken to on its standard input and output: one that never
    // answers, one that echoes (a refused sign-in: an answer), one missing.
    QTest::newRow("unixexec, silent") << Mode::Closes << Where::Path
                                      << QByteArray("unixexec:path=/bin/sleep,argv1=1000;") << BusAnswer::Silent;
    // The fake bus behind the program closes at once, which alone would give Unreachable. The
    // verdict can therefore come only from the program.
    QTest::newRow("unixexec, answers") << Mode::Closes << Where::Path << QByteArray("unixexec:path=cat;")
                                       << BusAnswer::Answers;
    // Here Silent comes from the fake bus: the program that cannot be started is passed over.
    QTest::newRow("after a unixexec program that is missing")
        << Mode::Silent << Where::Path << QByteArray("unixexec:path=/nonexistent/bus;") << BusAnswer::Silent;
}

void TestStartup::probe()
{
    QFETCH(Mode, mode);
    QFETCH(Where, where);
    QFETCH(QByteArray, before);
    const auto fake = bus(mode, where, "bus");
    QVERIFY(fake->isValid());
    // Made for every row under its own file name, though just one row refers to it; in the others
    // the replacement finds nothing to change.
    const auto answering = bus(Mode::Answers, Where::Path, "answering");
    QVERIFY(answering->isValid());
    before.replace("@answers", answering->address());
    // Within its limit however the bus behaves (a second for the machine's
    // load), never the minutes libdbus would wait.
    QElapsedTimer took;
    // Started once both buses are up, so their setup does not count towards the limit.
    took.start();
    QTEST(tabulo::platform::probeBus(before + fake->address(), std::chrono::milliseconds(300)), "answer");
    // 300 ms for the probe plus 1000 ms of slack makes 1300. The time is shown when the check
    // fails.
    QVERIFY2(took.elapsed() < 1300, qPrintable(QString::number(took.elapsed())));
}

void TestStartup::leaveOut_data()
{
    // Each bus: "" none, else how it behaves.
    QTest::addColumn<QString>("session");   // DBUS_SESSION_BUS_ADDRESS
    QTest::addColumn<QString>("runtime");   // $XDG_RUNTIME_DIR/bus
    QTest::addColumn<QString>("atspi");     // AT_SPI_BUS_ADDRESS
    // Compared as a list, so the order counts: the session variable comes before the accessibility
    // one.
    QTest::addColumn<QStringList>("left");  // switched off
    const QString s = QStringLiteral("DBUS_SESSION_BUS_ADDRESS");
    const QString a = QStringLiteral("AT_SPI_BUS_ADDRESS");
    QTest::newRow("session bus answers") << "answers" << "" << "" << QStringList();
    QTest::newRow("session bus silent") << "silent" << "" << "" << QStringList{s};
    QTest::newRow("session bus signs in, then silent") << "silent Hello" << "" << "" << QStringList{s};
    // The silent bus in the runtime folder is not reported, because the variable already names
    // another.
    QTest::newRow("the variable wins over the runtime folder") << "answers" << "silent" << "" << QStringList();
    // The session variable is reported although it was unset: giving it a value is what keeps
    // clients from falling back to the folder's bus.
    QTest::newRow("runtime folder's bus silent") << "" << "silent" << "" << QStringList{s};
    QTest::newRow("runtime folder's bus answers") << "" << "answers" << "" << QStringList();
    QTest::newRow("no bus at all") << "" << "" << "" << QStringList();
    QTest::newRow("accessibility bus silent") << "answers" << "" << "silent" << QStringList{a};
    QTest::newRow("both silent") << "silent" << "" << "silent" << QStringList{s, a};
}

void TestStartup::leaveOut()
{
    QFETCH(QString, session);
    QFETCH(QString, runtime);
    QFETCH(QString, atspi);
    QFETCH(QStringList, left);
    // An empty text gives a null pointer, which the code below takes as "no bus". Any text other
    // than "answers" and "silent" gives SilentHello.
    const auto make = [this](const QString &how, const char *name) -> std::unique_ptr<FakeBus> {
        if (how.isEmpty())
            return {};
        const Mode mode = how == u"answers" ? Mode::Answers : how == u"silent" ? Mode::Silent : Mode::SilentHello;
        return bus(mode, Where::Path, name);
    };
    const auto sessionBus = make(session, "session");
    QVERIFY(m_dir->makeDir(QStringLiteral("runtime")));
    // The socket lies inside the runtime folder, so the folder has to be made first.
    const auto runtimeBus = make(runtime, "runtime/bus");
    const auto atspiBus = make(atspi, "atspi");
    for (const auto *b : {sessionBus.get(), runtimeBus.get(), atspiBus.get()})
        QVERIFY(!b || b->isValid());

    // A missing bus clears its variable, or the address of the session the tests run in would be
    // probed instead.
    const auto set = [](const char *var, const FakeBus *b) {
        if (b)
            qputenv(var, b->address());
        else
            qunsetenv(var);
    };
    set("DBUS_SESSION_BUS_ADDRESS", sessionBus.get());
    set("AT_SPI_BUS_ADDRESS", atspiBus.get());
    // Set even when the row has no bus there, so that the real runtime folder's bus is never
    // found.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->file(QStringLiteral("runtime"))));
    // Runs on every return, also the early one of a failed check. It clears the variables and does
    // not bring back the values they had before the test.
    const auto restore = qScopeGuard([] {
        for (const char *var : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
            qunsetenv(var);
    });

    QCOMPARE(tabulo::platform::leaveOutSilentBuses(std::chrono::milliseconds(300)), left);
    // What is left out is refused at once by libdbus and GLib; the rest stays.
    const auto expect = [&left](const char *var, const FakeBus *b) {
        // Three outcomes: a variable left out reads "disabled:", one with a bus keeps its address,
        // and one without stays unset. With an answering bus in the runtime folder only, the
        // session variable must still be unset.
        if (left.contains(QLatin1String(var)))
            QCOMPARE(qgetenv(var), "disabled:");
        else if (b)
            QCOMPARE(qgetenv(var), b->address());
        else
            QVERIFY(!qEnvironmentVariableIsSet(var));
    };
    expect("DBUS_SESSION_BUS_ADDRESS", sessionBus.get());
    expect("AT_SPI_BUS_ADDRESS", atspiBus.get());
}

void TestStartup::desktopEntry_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Qt's X11 windows carry the application's name, which main() sets to
    // this title, as the class of their WM_CLASS: docks that match windows
    // by it show the running program under its own entry.
    QTest::newRow("StartupWMClass is the window's class") << "StartupWMClass" << texts::errorTitle();
}

void TestStartup::desktopEntry()
{
    QFETCH(QString, key);
    // The macro has to expand to a string literal, as QStringLiteral takes nothing else.
    QFile entry(QStringLiteral(TABULO_DESKTOP_ENTRY));
    QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.errorString()));
    QStringList found;
    for (const QByteArray &line : entry.readAll().split('\n')) {
        // The "=" keeps a longer key with the same beginning from matching. "StartupWMClass" has
        // 14 characters, so the value starts at 15. Nothing is trimmed: a trailing space would
        // fail the comparison.
        if (line.startsWith(key.toUtf8() + '='))
            found << QString::fromUtf8(line.mid(key.size() + 1));
    }
    // With no matching line, value(0) gives an empty string, so the comparison fails without
    // reading past the list's end.
    QTEST(found.value(0), "value");
    // A key given twice fails here, even if its first value is right.
    QCOMPARE(found.size(), 1);
}

// Makes a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
