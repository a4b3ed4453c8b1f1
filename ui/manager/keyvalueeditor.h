#pragma once

#include "core/store/connectionconfig.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace Ostrakon::Gui {

class Theme;

// Rows of key and value fields (environment variables, HTTP headers). The rows are the
// editor's own; after every change the record is rebuilt from them and announced: rows whose
// key is blank are kept on screen but not saved, and a later row wins over an earlier one
// with the same key.
class KeyValueEditor : public QWidget
{
    Q_OBJECT
public:
    struct Row {
        QString key;
        QString value;
    };

    KeyValueEditor(const Core::KeyValueList &record, Theme *theme, bool secret = false,
        QString keyPlaceholder = QStringLiteral("KEY"),
        QString valuePlaceholder = QStringLiteral("value"), QWidget *parent = nullptr);

    // Masks the values of the rows whose key this says is secret (an Authorization header),
    // as the key is typed; the other values stay readable.
    void setSecretKeys(std::function<bool(const QString &key)> isSecret);

    static Core::KeyValueList recordFrom(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }

    void addRow();
    void removeRow(int index);
    void setRow(int index, const QString &key, const QString &value);

signals:
    void recordChanged(const Ostrakon::Core::KeyValueList &record);

private:
    void rebuild();
    void changed();

    QList<Row> m_rows;
    Theme *m_theme;
    bool m_secret;
    std::function<bool(const QString &key)> m_isSecretKey;
    QString m_keyPlaceholder;
    QString m_valuePlaceholder;
    QVBoxLayout *m_rowsLayout;
};

} // namespace Ostrakon::Gui
