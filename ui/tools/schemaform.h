#pragma once

#include "core/json.h"

#include <QSet>
#include <QWidget>

#include <map>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QVBoxLayout;

namespace Ostrakon::Gui {

class JsonField;
class Theme;

// The arguments of a tool, one field per property of its input schema (see schemafields.h):
// text as typed, numbers parsed, a card for booleans, a drop-down for enums (members keep their
// JSON type), JSON text for objects and arrays. Every edit reports the whole new arguments map.
class SchemaForm : public QWidget
{
    Q_OBJECT
public:
    // "Default: 3", the schema's default as JSON.
    static QString defaultText(const Core::Json &value);
    explicit SchemaForm(Theme *theme, QWidget *parent = nullptr);

    // Builds the fields afresh for `schema`, with no values.
    void setSchema(const Core::Json &schema);
    const Core::Json &schema() const { return m_schema; }
    const Core::Json &values() const { return m_values; }
    // Shows `values` (an object) in the fields without reporting them.
    void setValues(const Core::Json &values);
    QStringList fieldNames() const;
    QWidget *field(const QString &name); // the control of the property (built now if need be)
    // Adds the fields still to come at once.
    void finishBuilding();
    static QString noParametersText();

signals:
    void valuesChanged(const Ostrakon::Core::Json &values);

private:
    struct Field {
        QString kind;
        QLineEdit *line = nullptr; // text and numbers
        QLabel *notANumber = nullptr; // under a number field whose text is no number
        QCheckBox *check = nullptr;
        QFrame *card = nullptr;
        QComboBox *choice = nullptr;
        JsonField *json = nullptr;
        Core::Json members; // of an enum
    };
    void buildFields();
    void set(const std::string &name, std::optional<Core::Json> value);
    void show(const std::string &name, Field &field);
    void styleCard(Field &field);
    QWidget *labelLine(const QString &name, bool required);

    Theme *m_theme;
    Core::Json m_schema;
    Core::Json m_values = Core::Json::object();
    std::map<std::string, Field> m_fields;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    QSet<QString> m_required;
    size_t m_built = 0; // properties with a field so far
    quint64 m_generation = 0;
    static constexpr int kStepMs = 15;
    static constexpr size_t kFirstFields = 24; // built at once whatever the time
    bool m_finishing = false;
};

} // namespace Ostrakon::Gui
