// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/main.h"
#include "app/resultspane.h"

#include "fakes.h"
#include "listread.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QObject>
#include <QTest>

#include <functional>
#include <memory>

// The main window with scripted dialogs, shown offscreen: the fixture that
// every window test starts from.
class MainWindowTest : public QObject
{
protected:
    // A fresh window and fresh fakes; the caller QVERIFYs the result.
    bool openWindow()
    {
        m_box = FakeMessageBox();
        m_dialog = FakeSaveDialog();
        tabulo::Services services{&m_box, &m_dialog};
        if (m_roots)
            services.roots = m_roots;
        m_window = std::make_unique<tabulo::TfrmMain>(services);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get()) && listRead();
    }
    // Waits for the file list's read; the caller QVERIFYs the result.
    bool listRead() const { return readEnded(child<tabulo::navigation::FileListBox>("flbFiles")); }
    void closeWindow() { m_window.reset(); }

    template<typename T>
    T *child(const char *name) const { return childOf<T>(m_window.get(), name); }
    // A click, and the job it starts (a run, a save) awaited.
    void click(const char *name) const
    {
        QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton);
        waitForJobs();
    }
    void waitForJobs() const
    {
        if (m_window->jobRunning())
            QVERIFY2(QTest::qWaitFor([this] { return !m_window->jobRunning(); }, 60000), "a job never ended");
    }
    tabulo::ResultsPane *pane() const { return child<tabulo::ResultsPane>("memRes"); }

    FakeMessageBox m_box;
    FakeSaveDialog m_dialog;
    std::unique_ptr<tabulo::TfrmMain> m_window;
    // The tree's top for the next window; unset: the system's.
    std::function<tabulo::platform::Roots()> m_roots;
};
