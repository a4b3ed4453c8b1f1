#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QString>

namespace Ostrakon::Gui {

// The window's keyboard shortcuts, listed (Ctrl+/).
class ShortcutsDialog : public QDialog
{
    Q_OBJECT
public:
    struct Entry {
        QKeySequence keys;
        QString action;
    };
    ShortcutsDialog(const QList<Entry> &entries, QWidget *parent = nullptr);
};

} // namespace Ostrakon::Gui
