// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "navigation/filelistmodel.h"

#include <QAbstractItemView>
#include <QAccessible>

#include <optional>

namespace tabulo::navigation {

// The file list: shows a FileListModel, one name a row, with a single
// selection; pointed at a typed text, it selects the file the text names
// once the model has read the folder. Rows are all of one height and are
// painted from the model as they come into sight: the view keeps nothing
// per row, however long the list.
class FileListBox : public QAbstractItemView
{
    Q_OBJECT

public:
    // Over the process's current directory.
    explicit FileListBox(QWidget *parent = nullptr);
    ~FileListBox() override;

    FileListModel *files() const { return m_model; }
    // The model's, for the window's and the tests' convenience.
    QString directory() const { return m_model->directory(); }
    QString mask() const { return m_model->mask(); }
    const platform::NameList &names() const { return m_model->names(); }
    void setDirectory(const QString &folder) { m_model->setDirectory(folder); }
    bool isReading() const { return m_model->isReading(); }
    quint64 readCount() const { return m_model->readCount(); }

    // Points the list at a typed text, as the model's pointAt does, from
    // the selected file; once the names are in, the file the text names is
    // selected. pointed is told of the outcome (an error "Invalid file name
    // - %s" when a named file is not there).
    void pointAt(const QString &text, const QString &mask, FileListModel::Pointed pointed = {},
                 FileListModel::Check check = {});
    void pointAt(const QString &text, FileListModel::Pointed pointed = {})
    {
        pointAt(text, m_model->mask(), std::move(pointed));
    }

    // Index of the selected entry, or -1.
    int selectedIndex() const;
    void setSelectedIndex(int index);
    // The shown folder joined with the selected entry's name (as
    // core::fromNative gives it); empty when none is selected.
    QString selectedFilePath() const;

    // The height of every row, as in a classic list box.
    static constexpr int RowHeight = 13;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    // A screen reader hears of the current file only while the list has
    // the focus.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    // A file to select once the names it may be among are in.
    struct Selection
    {
        QString name;
        // An existing file the list does not show becomes the mask.
        bool maskIfUnlisted = false;
    };
    void select(const Selection &selection);
    int firstRowShown() const;
    // Whole rows the viewport holds (at least one).
    int rowsInSight() const;
    QRect rowRect(int row) const;
    void tellReader(QAccessible::Event type, int row);

    FileListModel *m_model;
    std::optional<Selection> m_pending;
    QPersistentModelIndex m_hover;
};

} // namespace tabulo::navigation
