/*
 * Fills a dialog with one row per given shortcut, keys on the left and action on the right. It
 * only lists the entries and binds no keys, so the caller has to pass what is really in force. The
 * rows are built once, in the order of the list; an empty list leaves just the title and the Close
 * button.
 */
#include "shortcutsdialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ShortcutsDialog::ShortcutsDialog(const QList<Entry> &entries, QWidget *parent) : QDialog(parent)
{
    setObjectName(u"shortcutsDialog"_s);
    setWindowTitle(u"Keyboard shortcuts"_s);
    setAccessibleName(u"Keyboard shortcuts"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto *title = new QLabel(u"Keyboard shortcuts"_s, this);
    title->setProperty("textStyle", u"subtitle"_s);
    layout->addWidget(title);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    int row = 0;
    for (const Entry &entry : entries) {
        // NativeText writes the keys as the platform does, for example with the Command symbol for
        // Ctrl on macOS.
        auto *keys = new QLabel(entry.keys.toString(QKeySequence::NativeText), this);
        keys->setProperty("mono", true);
        keys->setObjectName(u"shortcutKeys"_s);
        auto *action = new QLabel(entry.action, this);
        action->setBuddy(nullptr);
        // Lets a screen reader say what the keys do, for example "Connect or disconnect:
        // Ctrl+Shift+C".
        keys->setAccessibleName(entry.action + u": "_s + keys->text());
        grid->addWidget(keys, row, 0);
        grid->addWidget(action, row, 1);
        ++row;
    }
    // The action column takes the spare width, so the keys column stays as narrow as its contents.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(u"Close"_s);
    buttons->button(QDialogButtonBox::Close)->setIcon(QIcon()); // the style's icon fits no theme
    // Close has the reject role in a button box, so a click arrives as rejected, not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace Ostrakon::Gui
