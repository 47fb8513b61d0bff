// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tabulo {

// What the command line asks for: `tabulo [PATH]`, --help or --version.
struct CommandLine
{
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    // The folder or file to open once the window shows; none when not given.
    std::optional<QString> path;
    // What to print before ending: the help or the version (standard output),
    // or what was wrong followed by the usage (standard error, Usage).
    QString text;

    int exitCode() const { return action == Action::Usage ? 2 : 0; }
};

// Reads the arguments, the program's name first. PATH means what it would
// typed into the path field in startFolder, where the program was started,
// not in the folder the file list shows by then; an empty
// one is none. Qt's own options (-platform, -style …) pass; after "--"
// everything is PATH.
CommandLine parseCommandLine(const QStringList &arguments, const QString &startFolder);

// How many of the arguments (the program's name first) Qt is given: those
// before the first "--" that is no option's value. Qt would read its
// options also past "--".
qsizetype qtArgumentCount(const QStringList &arguments);

// The arguments, each one whole (platform::programArguments).
QStringList argumentsOf(int argc, const char *const *argv);

} // namespace tabulo
