#pragma once

#include <QDialog>

namespace tabulo {

// The About dialog: the program's name and version, a note and links.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);
};

} // namespace tabulo
