/*
 * Turns the `properties` of a JSON schema into a column of input controls and keeps one JSON
 * object, m_values, in step with them. setSchema discards the old controls and starts buildFields,
 * which works in timed steps across turns of the event loop; m_built is the index of the next
 * property and m_generation voids steps queued for an earlier schema. User edits reach set, which
 * updates m_values and emits valuesChanged. In the other direction setValues stores an object and
 * show writes it to the controls with signals blocked, so it is not reported. Controls belong to
 * m_body; m_fields holds plain pointers to them.
 */
#include "schemaform.h"

#include "ui/theme/theme.h"
#include "ui/tools/jsonfield.h"
#include "ui/tools/schemafields.h"
#include "ui/widgets/wheelguard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

// The boolean card: a click anywhere on it toggles its box.
class BooleanCard : public QFrame
{
public:
    BooleanCard(QCheckBox *box, QWidget *parent) : QFrame(parent), m_box(box) { }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The position check lets the user press, drag off the card and release without toggling.
        // click() acts as a user's click on the box does, so the change is reported through its
        // toggled signal.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_box->click();
        QFrame::mouseReleaseEvent(event);
    }

private:
    QCheckBox *m_box;
};

} // namespace

SchemaForm::SchemaForm(Theme *theme, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_layout(new QVBoxLayout(this))
{
    setObjectName(u"schemaForm"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Only the cards need restyling from here, since their sheets are built from the theme's
    // tokens; each JsonField listens to the theme itself.
    if (m_theme)
        QObject::connect(m_theme, &Theme::changed, this, [this] {
            for (auto &[name, field] : m_fields)
                if (field.card)
                    styleCard(field);
        });
    // Creates the first m_body, which buildFields and labelLine use without a null check.
    setSchema(Core::Json());
}

QString SchemaForm::noParametersText()
{
    return u"This tool takes no parameters."_s;
}

QStringList SchemaForm::fieldNames() const
{
    QStringList names;
    // Read from the schema and not from m_fields, so properties whose fields are still to be built
    // are listed too.
    const Core::Json &properties = Core::jsonObjectMember(m_schema, "properties");
    for (auto it = properties.begin(); it != properties.end(); ++it)
        names << QString::fromStdString(it.key());
    return names;
}

void SchemaForm::finishBuilding()
{
    if (m_built >= Core::jsonObjectMember(m_schema, "properties").size())
        return;
    // While the flag is up buildFields ignores the clock and runs to the end. A step already
    // queued for this schema then starts at the end of the properties and adds nothing.
    m_finishing = true;
    buildFields();
    m_finishing = false;
}

QWidget *SchemaForm::field(const QString &name)
{
    // The property may lie beyond the fields built so far, so the rest are built before the
    // lookup. A null result thus means that the schema has no such property.
    finishBuilding();
    auto it = m_fields.find(name.toStdString());
    if (it == m_fields.end())
        return nullptr;
    const Field &field = it->second;
    if (field.line)
        return field.line;
    if (field.check)
        return field.check;
    if (field.choice)
        return field.choice;
    return field.json;
}

QWidget *SchemaForm::labelLine(const QString &name, bool required)
{
    auto *label = new QLabel(m_body);
    label->setProperty("textStyle", u"label"_s);
    // Rich text only for the red asterisk: a form can have hundreds of labels.
    if (!required) {
        label->setTextFormat(Qt::PlainText);
        label->setText(name);
        return label;
    }
    label->setTextFormat(Qt::RichText);
    // The name comes from the schema and is escaped, as this label is rich text: "a<b" would
    // otherwise be read as the start of a tag.
    label->setText(name.toHtmlEscaped()
        + u" <span style=\"color:%1\">*</span>"_s.arg(
            m_theme ? m_theme->tokens().destructive.name() : u"#e7000b"_s));
    return label;
}

void SchemaForm::setSchema(const Core::Json &schema)
{
    m_schema = schema;
    m_values = Core::Json::object();
    // Dropped together with m_body, whose children these pointers refer to; a theme change before
    // the deferred deletion then finds no old card to style. The values are reset without a
    // valuesChanged.
    m_fields.clear();
    ++m_generation; // fields still to come of the last schema never come
    // The old fields go in a later turn: hundreds of them take a while.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(20);
    m_layout->addWidget(m_body);

    const Core::Json &properties = Core::jsonObjectMember(schema, "properties");
    // This path leaves m_required and m_built as they were. That does no harm, since
    // finishBuilding compares m_built with a size of 0 and returns, and the next schema with
    // properties resets both.
    if (properties.empty()) {
        auto *none = new QLabel(noParametersText(), m_body);
        none->setObjectName(u"noParameters"_s);
        none->setProperty("role", u"muted"_s);
        none->setProperty("textSize", u"xs"_s);
        body->addWidget(none);
        return;
    }
    m_required.clear();
    // Entries that are not strings are skipped, and a `required` that is no array makes no field
    // required.
    if (const Core::Json *names = Core::jsonMember(schema, "required"); names && names->is_array())
        for (const Core::Json &name : *names)
            if (name.is_string())
                m_required << QString::fromStdString(name.get<std::string>());
    m_built = 0;
    buildFields();
}

// Adds fields until all are there or a step's time is up; the rest follow in later turns of
// the event loop, so that a schema of hundreds of fields never holds the window up.
void SchemaForm::buildFields()
{
    QElapsedTimer clock;
    clock.start();
    const Core::Json &properties = Core::jsonObjectMember(m_schema, "properties");
    auto *body = static_cast<QVBoxLayout *>(m_body->layout());
    auto it = properties.begin();
    // Resumes at the first property without a field. The index stays valid between steps because
    // m_schema changes only in setSchema, which also resets the count when there are properties to
    // build.
    std::advance(it, std::min(m_built, properties.size()));
    for (; it != properties.end(); ++it) {
        // If the first 24 fields take 40 ms, the step ends before the 25th. Later steps start with
        // a fresh clock and m_built already at 24 or more, so the 15 ms alone limit them.
        if (m_built >= kFirstFields && clock.elapsed() >= kStepMs && !m_finishing) {
            // Captured by value to tell whether setSchema ran in between: a step queued at
            // generation 1 does nothing once the form is at 2. With `this` as context, the call is
            // also dropped when the form is destroyed.
            const quint64 generation = m_generation;
            QTimer::singleShot(0, this, [this, generation] {
                if (generation == m_generation)
                    buildFields();
            });
            return;
        }
        ++m_built;
        const bool isRequired = m_required.contains(QString::fromStdString(it.key()));
        const std::string key = it.key();
        const QString name = QString::fromStdString(key);
        const Core::Json &property = it.value();
        const QString description = Core::jsonStringMember(property, "description");
        // A property's title, where the schema gives one, is what people read; its name is
        // what is sent.
        const QString title = Core::jsonStringMember(property, "title").trimmed();
        const QString shown = title.isEmpty() ? name : title;
        // A local that is moved into m_fields at the end of the pass, so the handlers below
        // capture the key and look the field up; a captured reference would dangle.
        Field field;
        field.kind = fieldKind(property);
        auto *row = new QWidget(m_body);
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        if (field.kind == u"boolean"_s) {
            field.check = new QCheckBox(row);
            field.check->setAccessibleName(name);
            field.check->setAccessibleDescription(description);
            auto *card = new BooleanCard(field.check, row);
            card->setObjectName(u"booleanCard"_s);
            field.card = card;
            auto *cardLayout = new QHBoxLayout(card);
            cardLayout->setContentsMargins(16, 16, 16, 16);
            cardLayout->setSpacing(12);
            cardLayout->addWidget(field.check, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *title = new QLabel(card);
            title->setTextFormat(Qt::RichText);
            title->setProperty("textStyle", u"strong"_s);
            QString titleText = shown.toHtmlEscaped();
            if (isRequired)
                titleText += u"<span style=\"color:%1\">&#8201;*</span>"_s.arg(
                    m_theme ? m_theme->tokens().destructive.name() : u"#e7000b"_s);
            title->setText(titleText);
            texts->addWidget(title);
            if (!description.isEmpty()) {
                auto *hint = new QLabel(description, card);
                hint->setProperty("role", u"muted"_s);
                hint->setWordWrap(true);
                texts->addWidget(hint);
            }
            cardLayout->addLayout(texts, 1);
            rowLayout->addWidget(card);
            // toggled also fires for setChecked, which is why show blocks the box's signals before
            // it sets the state.
            QObject::connect(field.check, &QCheckBox::toggled, this, [this, key](bool on) {
                set(key, Core::Json(on));
                styleCard(m_fields[key]);
            });
        } else {
            rowLayout->addWidget(labelLine(shown, isRequired));
            if (field.kind == u"enum"_s) {
                field.choice = new QComboBox(row);
                WheelGuard::install(field.choice);
                field.choice->setAccessibleName(name);
                field.choice->setPlaceholderText(u"Select"_s);
                const Core::Json *members = Core::jsonMember(property, "enum");
                // An `enum` that is no array gives a drop-down without entries.
                field.members = members && members->is_array() ? *members : Core::Json::array();
                for (const Core::Json &member : field.members)
                    field.choice->addItem(enumEntryText(member));
                // A combo box selects its first entry when it is added. Without this reset that
                // entry would look chosen while m_values holds nothing for the key.
                field.choice->setCurrentIndex(-1);
                rowLayout->addWidget(field.choice);
                // activated fires for the user's choice and not for setCurrentIndex. The value is
                // taken by index and not by text, because the number 1 and the string "1" have the
                // same entry text but must be sent as different types.
                QObject::connect(field.choice, &QComboBox::activated, this, [this, key](int index) {
                    const Field &f = m_fields[key];
                    if (index >= 0 && size_t(index) < f.members.size())
                        set(key, f.members[size_t(index)]);
                });
            } else if (field.kind == u"object"_s || field.kind == u"array"_s) {
                // The empty label suppresses the editor's own caption, since labelLine has already
                // added one; the accessible name must then be set on the next line.
                field.json = new JsonField(m_theme, QString(), field.kind == u"array"_s, row);
                field.json->editor()->setAccessibleName(name);
                rowLayout->addWidget(field.json);
                QObject::connect(field.json, &JsonField::valueEdited, this,
                    [this, key](const std::optional<Core::Json> &value) { set(key, value); });
            } else {
                const bool numeric = field.kind == u"number"_s || field.kind == u"integer"_s;
                field.line = new QLineEdit(row);
                field.line->setAccessibleName(name);
                field.line->setPlaceholderText(description);
                if (numeric)
                    field.line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
                rowLayout->addWidget(field.line);
                if (numeric) {
                    // Text that is no number leaves the parameter out; the user is told so.
                    field.notANumber = new QLabel(notANumberText(), row);
                    field.notANumber->setObjectName(u"notANumber"_s);
                    field.notANumber->setProperty("role", u"destructive"_s);
                    field.notANumber->setProperty("textSize", u"xs"_s);
                    field.notANumber->setWordWrap(true);
                    field.notANumber->hide();
                    rowLayout->addWidget(field.notANumber);
                }
                // textEdited fires for typing and not for setText. Empty text removes the key
                // instead of storing "", while a text field with a single space stores " ".
                QObject::connect(field.line, &QLineEdit::textEdited, this,
                    [this, key, numeric](const QString &text) {
                        std::optional<Core::Json> value;
                        if (numeric)
                            value = parseNumberText(text);
                        else if (!text.isEmpty())
                            value = Core::Json(text.toStdString());
                        set(key, std::move(value));
                        // Must follow set, as it reads the updated m_values: "abc" in a number
                        // field leaves no value and shows the hint, while an empty field leaves no
                        // value and hides it.
                        if (QLabel *hint = m_fields[key].notANumber)
                            hint->setVisible(!text.isEmpty() && !m_values.contains(key));
                    });
            }
        }
        // What the schema says beyond the field: the description of a field with no room for a
        // placeholder, and the default the server takes when the field is left out.
        const auto hint = [&](const QString &text, const QString &objectName) {
            auto *label = new QLabel(text, row);
            label->setObjectName(objectName);
            label->setProperty("role", u"muted"_s);
            label->setProperty("textSize", u"xs"_s);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            rowLayout->addWidget(label);
        };
        if (!description.isEmpty() && (field.choice || field.json))
            hint(description, u"fieldDescription"_s);
        // The default is displayed only; it is not put into m_values, so an untouched field stays
        // out of the arguments.
        if (const Core::Json *fallback = Core::jsonMember(property, "default"))
            hint(defaultText(*fallback), u"fieldDefault"_s);
        body->addWidget(row);
        auto [at, added] = m_fields.emplace(key, std::move(field));
        // Needs the entry in m_fields and its finished controls, hence last. For example,
        // setValues called right after setSchema on 100 properties can reach only the fields of
        // the first step; the others pick up their values here.
        show(key, at->second); // values given before the field was there
        if (at->second.card)
            styleCard(at->second);
    }
}

QString SchemaForm::defaultText(const Core::Json &value)
{
    return u"Default: "_s + QString::fromStdString(Core::toJsonText(value));
}

void SchemaForm::set(const std::string &name, std::optional<Core::Json> value)
{
    Core::Json next = m_values;
    if (value)
        next[name] = std::move(*value);
    else if (next.is_object())
        next.erase(name);
    // Stored before the emit, so a slot that calls values() sees the same map as the signal
    // carries.
    m_values = std::move(next);
    emit valuesChanged(m_values);
}

void SchemaForm::setValues(const Core::Json &values)
{
    // Anything but an object counts as no values. Keys without a field are kept, and later edits
    // report them along with the rest.
    m_values = values.is_object() ? values : Core::Json::object();
    for (auto &[name, field] : m_fields)
        show(name, field);
}

void SchemaForm::show(const std::string &name, Field &field)
{
    const Core::Json *value = Core::jsonMember(m_values, name);
    // QSignalBlocker accepts null, so the controls this field lacks need no check.
    const QSignalBlocker blockLine(field.line);
    const QSignalBlocker blockCheck(field.check);
    const QSignalBlocker blockChoice(field.choice);
    const QSignalBlocker blockJson(field.json);
    if (field.line) {
        const bool numeric = field.kind == u"number"_s || field.kind == u"integer"_s;
        QString text;
        if (value && numeric)
            text = numberText(*value);
        else if (value && value->is_string())
            text = QString::fromStdString(value->get<std::string>());
        // setText moves the cursor to the end and clears the undo history, so equal text is left
        // alone.
        if (field.line->text() != text)
            field.line->setText(text);
        if (field.notANumber)
            field.notANumber->hide();
    } else if (field.check) {
        // Null, false, 0 and "" leave the box unchecked; any other value checks it, even the
        // string "false" or an empty array. The stored value itself is not converted.
        const bool truthy = value
            && !(value->is_null() || (value->is_boolean() && !value->get<bool>())
                || (value->is_number() && value->get<double>() == 0)
                || (value->is_string() && value->get_ref<const std::string &>().empty()));
        field.check->setChecked(truthy);
        // The toggled handler that normally restyles the card is blocked here.
        styleCard(field);
    } else if (field.choice) {
        int index = -1;
        // Compares as JSON, so the string "1" does not select the number 1. The first of equal
        // members wins, and with no value or no match the index stays -1 and the placeholder
        // shows.
        for (size_t i = 0; value && i < field.members.size(); ++i)
            if (field.members[i] == *value) {
                index = int(i);
                break;
            }
        field.choice->setCurrentIndex(index);
    } else if (field.json) {
        // Without a value the editor goes back to "{}" or "[]", and an error shown for earlier
        // text is cleared.
        field.json->setValue(value ? std::optional<Core::Json>(*value) : std::nullopt);
    }
}

void SchemaForm::styleCard(Field &field)
{
    if (!field.card || !m_theme)
        return;
    const ThemeTokens &t = m_theme->tokens();
    const bool on = field.check->isChecked();
    QColor tint = t.primary;
    tint.setAlphaF(0.05);
    // The selector names the card because QLabel is a QFrame too: a bare QFrame rule would draw
    // the border around each text inside.
    field.card->setStyleSheet(
        u"QFrame#booleanCard { border: 1px solid %1; border-radius: 8px; background: %2; }"_s.arg(
            (on ? t.primary : t.border).name(),
            on ? tint.name(QColor::HexArgb) : t.background.name()));
}

} // namespace Ostrakon::Gui
