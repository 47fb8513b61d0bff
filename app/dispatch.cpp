// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dispatch.h"

#include "core/error.h"
#include "app/messagebox.h"
#include "texts/texts.h"

#include <QWidget>

#include <new>

namespace tabulo {

void dispatch(QWidget *window, MessageBox &box, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const core::Error &e) {
        box.showError(window, e.message());
    } catch (const std::bad_alloc &) {
        box.showError(window, texts::outOfMemory());
    } catch (const std::exception &e) {
        // Anything else a library throws is still a clear message, not a crash.
        box.showError(window, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace tabulo
