// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QLabel>

class QPushButton;

namespace tabulo {

class LinkLabel;

// The About dialog: the program's name and version, a note from its author
// and links that hand their addresses to the system. Created hidden once and
// shown modally any number of times; its controls are made when it is first
// shown, so that creating it costs the start-up next to nothing.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    // Escape does nothing: there is no Cancel button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createControls();

    void Button1Click();
    void lblWebClick();
    void lblMail1Click();
    void lblMail2Click();

    // The five lines of the note at the top; Label1 is null until the
    // dialog is first shown and its controls are made.
    QLabel *Label1 = nullptr;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *Label6; // the program and its version
    QLabel *Label7; // the author, before the links
    LinkLabel *lblWeb;
    LinkLabel *lblMail1;
    LinkLabel *lblMail2;
    QLabel *Label8; // the call for bug reports
    QLabel *Label9; // «З.Ы.:», the postscript's mark
    QLabel *Label10; // the postscript on the subfolder option
    QPushButton *Button1; // closes the dialog
};

// A one-line label that reads as a link: blue, hand pointer, runs its action
// when clicked (pressed and released over it with the left button), or with
// Enter or Space once Tab has brought the focus there. A screen reader reads
// it as a link whose press action opens it.
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pressed = false;
};

} // namespace tabulo
