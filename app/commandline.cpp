// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include "core/names.h"
#include "core/pathsplit.h"
#include "platform/process.h"
#include "texts/texts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <iterator>

namespace tabulo {

namespace {

// The options QGuiApplication and QApplication take out of the arguments
// themselves; known here so that --help and --version can be answered before
// Qt starts (and so without a display), and a truly unknown option refused.
constexpr const char *qtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "session", "style", "stylesheet", "qmljsdebugger", "display", "name", "visual", "geometry", "icon", "title"};
constexpr const char *qtFlags[] = {"reverse", "testability", "widgetcount", "nograb", "dograb", "sync"};

void addQtOptions(QCommandLineParser &parser)
{
    const auto add = [&parser](const QString &name, bool takesValue) {
        QCommandLineOption option(name, QString(), takesValue ? QStringLiteral("value") : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    };
    for (const char *name : qtOptionsWithValue)
        add(QLatin1String(name), true);
    for (const char *name : qtFlags)
        add(QLatin1String(name), false);
}

QString usageText(const QCommandLineParser &parser)
{
    // The parser names the program after however it was started; the usage
    // names it as it is installed.
    QString text = parser.helpText();
    const qsizetype lineEnd = text.indexOf(u'\n');
    return texts::usageLine() + text.mid(lineEnd);
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &startFolder)
{
    QCommandLineParser parser;
    // Qt's options are spelt with one dash (-platform), so long options may be too.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(texts::commandLineDescription());
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, texts::helpOption());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, texts::versionOption());
    parser.addOption(help);
    parser.addOption(version);
    addQtOptions(parser);
    parser.addPositionalArgument(QStringLiteral("PATH"), texts::pathArgument(), QStringLiteral("[PATH]"));

    CommandLine line;
    const bool parsed = parser.parse(arguments);
    if (parsed && parser.positionalArguments().size() > 1) {
        line.action = CommandLine::Action::Usage;
        line.text = texts::onlyOnePath() + QStringLiteral("\n\n") + usageText(parser);
        return line;
    }
    if (!parsed) {
        line.action = CommandLine::Action::Usage;
        line.text = parser.errorText() + QStringLiteral("\n\n") + usageText(parser);
        return line;
    }
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        line.text = usageText(parser);
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        line.text = QStringLiteral("tabulo " TABULO_VERSION "\n");
        return line;
    }
    // An empty PATH names nothing: the window starts as without one.
    if (!parser.positionalArguments().isEmpty() && !parser.positionalArguments().constFirst().isEmpty()) {
        line.path = core::typedFrom(parser.positionalArguments().constFirst(), startFolder,
                                        core::nativePathStyle());
    }
    return line;
}

qsizetype qtArgumentCount(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == u"--")
            return i;
        // Qt takes "-name" and "--name"; the value of one of its options is
        // never an end of options.
        const QStringView name = QStringView(a).mid(a.startsWith(u"--") ? 2 : 1);
        if (a.startsWith(u'-') && std::any_of(std::begin(qtOptionsWithValue), std::end(qtOptionsWithValue),
                                              [name](const char *o) { return name == QLatin1String(o); }))
            ++i;
    }
    return arguments.size();
}

QStringList argumentsOf(int argc, const char *const *argv)
{
    return platform::programArguments(argc, argv);
}

} // namespace tabulo
