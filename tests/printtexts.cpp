// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/texts.h"

#include <cstdio>
#include <utility>

using namespace tabulo;

// Prints the texts that the real-bus test looks for, one "name=text" a line
// (%1 where a text takes a value), so that their wording stays in texts.h.
int main()
{
    const std::pair<const char *, QString> shown[] = {
        {"mainWindowTitle", texts::mainWindowTitle()},
        {"goButton", texts::goButton()},
        {"saveButton", texts::saveButton()},
        {"clearButton", texts::clearButton()},
        {"aboutName", texts::aboutName()},
        {"clearResults", texts::clearResults()},
        {"resultsName", texts::resultsName()},
        {"pathName", texts::pathName()},
        {"maskName", texts::maskName()},
        {"cutListName", texts::cutListName()},
        {"foldersName", texts::foldersName()},
        {"filesName", texts::filesName()},
        {"applyPathName", texts::applyPathName()},
        {"aboutTitle", texts::aboutTitle()},
        {"aboutAuthorSpoken", texts::aboutAuthorSpoken(QStringLiteral("%1"))},
        {"aboutPs", texts::aboutPs()},
        {"closeButton", texts::closeButton()},
        {"errorSettingPath", texts::errorSettingPath(QStringLiteral("%1"))},
        {"renameEditor", texts::renameEditor(QStringLiteral("%1"))},
    };
    for (const auto &[name, text] : shown)
        std::printf("%s=%s\n", name, text.toUtf8().constData());
    return 0;
}
