// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/messagebox.h"
#include "platform/savedialog.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A message box that records what it was asked to show and answers from a script.
class FakeMessageBox final : public tabulo::MessageBox
{
public:
    struct Shown
    {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
    };

    Answer show(QWidget *, const QString &text, const QString &caption, Icon icon,
                Buttons buttons) override
    {
        shown.append({text, caption, icon, buttons});
        if (onShow)
            onShow();
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        return answers.isEmpty() ? Answer::No : answers.takeFirst();
    }

    QList<Shown> shown;
    QList<Answer> answers;
    // Runs while the box would be up.
    std::function<void()> onShow;
};

// A save dialog that records the starting names and confirms scripted paths
// (nullopt: cancelled).
class FakeSaveDialog final : public tabulo::platform::SaveDialog
{
public:
    std::optional<QString> run(QWidget *, const tabulo::platform::SaveDialogSettings &settings) override
    {
        initialNames.append(settings.initialName);
        startFolders.append(settings.startFolder);
        return replies.isEmpty() ? std::nullopt : replies.takeFirst();
    }

    QStringList initialNames;
    QStringList startFolders;
    QList<std::optional<QString>> replies;
};
