/*
 * Edits a list of key and value pairs as rows of two text fields and a remove button. m_rows holds
 * the rows as typed, blank and duplicate keys included, and recordFrom() reduces them to the
 * record that recordChanged carries. Typing updates m_rows in place, while adding or removing a
 * row also recreates the row widgets through rebuild().
 */
#include "keyvalueeditor.h"

#include "docview/monospacefont.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

KeyValueEditor::KeyValueEditor(const Core::KeyValueList &record, Theme *theme, bool secret,
    QString keyPlaceholder, QString valuePlaceholder, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_secret(secret)
    , m_keyPlaceholder(std::move(keyPlaceholder))
    , m_valuePlaceholder(std::move(valuePlaceholder))
    , m_rowsLayout(new QVBoxLayout)
{
    for (const auto &[key, value] : record)
        m_rows.append({key, value});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_rowsLayout->setSpacing(8);
    layout->addLayout(m_rowsLayout);
    auto *add
        = new QPushButton(Icons::icon(u"plus"_s, theme->tokens().foreground, 14), u" Add"_s, this);
    add->setObjectName(u"addRow"_s);
    layout->addWidget(add, 0, Qt::AlignLeft);
    QObject::connect(add, &QPushButton::clicked, this, &KeyValueEditor::addRow);
    // Icons are drawn in a fixed colour, so a new theme needs new ones. The typed text survives
    // because rebuild() reads it from m_rows.
    QObject::connect(theme, &Theme::changed, this, [this, add] {
        add->setIcon(Icons::icon(u"plus"_s, m_theme->tokens().foreground, 14));
        rebuild();
    });
    rebuild();
}

// Skips rows whose key is blank and lets a later duplicate overwrite the value at the first one's
// position: A=1, B=2, A=3 becomes A=3, B=2. Keys are compared and stored untrimmed, so " A" and
// "A" stay separate. Empty values are kept.
Core::KeyValueList KeyValueEditor::recordFrom(const QList<Row> &rows)
{
    Core::KeyValueList record;
    for (const Row &row : rows) {
        if (row.key.trimmed().isEmpty())
            continue;
        bool replaced = false;
        for (auto &entry : record) {
            if (entry.first == row.key) {
                entry.second = row.value;
                replaced = true;
            }
        }
        if (!replaced)
            record.append({row.key, row.value});
    }
    return record;
}

void KeyValueEditor::addRow()
{
    m_rows.append(Row {});
    rebuild();
    changed();
    // What the user types next goes into the new row's key.
    const auto keys = findChildren<QLineEdit *>(u"key"_s);
    // rebuild() has deleted the old fields at once and created the new ones in row order, so the
    // last child named "key" belongs to the added row.
    if (!keys.isEmpty())
        keys.last()->setFocus(Qt::OtherFocusReason);
}

void KeyValueEditor::removeRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows.removeAt(index);
    rebuild();
    changed();
}

// Does not rebuild, since that would delete the field being typed in.
void KeyValueEditor::setRow(int index, const QString &key, const QString &value)
{
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows[index] = {key, value};
    changed();
}

void KeyValueEditor::changed()
{
    emit recordChanged(recordFrom(m_rows));
}

void KeyValueEditor::setSecretKeys(std::function<bool(const QString &key)> isSecret)
{
    m_isSecretKey = std::move(isSecret);
    // Applies the new rule to the rows already on screen. The record itself is unchanged, so
    // nothing is emitted.
    rebuild();
}

// Recreates the row widgets from m_rows. Each row's handlers capture its index, so any change to
// the number or order of rows must come through here, or they would edit the wrong row.
void KeyValueEditor::rebuild()
{
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *child = row->takeAt(0)) {
                // Deleting a layout item does not delete its widget, so both are deleted. The row
                // layout itself goes as the outer item.
                delete child->widget();
                delete child;
            }
        }
        delete item;
    }
    const QFont mono = Docview::monospaceFont();
    for (int i = 0; i < m_rows.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *key = new QLineEdit(m_rows[i].key, this);
        auto *value = new QLineEdit(m_rows[i].value, this);
        for (QLineEdit *field : {key, value}) {
            field->setFont(mono);
            field->setProperty("mono", true);
            field->setFixedHeight(32);
            // A long text then shows its beginning rather than its end.
            field->setCursorPosition(0);
        }
        key->setObjectName(u"key"_s);
        value->setObjectName(u"value"_s);
        key->setAccessibleName(u"Key"_s);
        value->setAccessibleName(u"Value"_s);
        key->setPlaceholderText(m_keyPlaceholder);
        value->setPlaceholderText(m_valuePlaceholder);
        // The value is masked if the whole editor is secret or the optional predicate accepts the
        // key. It runs again on each key edit, so masking follows the name as it is typed.
        const auto mask = [this, value](const QString &keyText) {
            const bool secret = m_secret || (m_isSecretKey && m_isSecretKey(keyText));
            value->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
        };
        mask(m_rows[i].key);
        auto *remove = new QToolButton(this);
        remove->setObjectName(u"removeRow"_s);
        remove->setAccessibleName(u"Remove"_s);
        remove->setToolTip(u"Remove"_s);
        remove->setProperty("variant", u"ghost"_s);
        remove->setFixedSize(32, 32);
        remove->setIcon(Icons::icon(u"x"_s, m_theme->tokens().foreground, 14));
        row->addWidget(key, 1);
        row->addWidget(value, 1);
        row->addWidget(remove);
        m_rowsLayout->addLayout(row);
        // textEdited fires only for the user's edits, not for text set by code. The other field is
        // read live, and text() returns the real value even while it is masked.
        QObject::connect(
            key, &QLineEdit::textEdited, this, [this, i, value, mask](const QString &text) {
                mask(text);
                setRow(i, text, value->text());
            });
        QObject::connect(value, &QLineEdit::textEdited, this,
            [this, i, key](const QString &text) { setRow(i, key->text(), text); });
        QObject::connect(remove, &QToolButton::clicked, this, [this, i] { removeRow(i); });
    }
}

} // namespace Ostrakon::Gui
