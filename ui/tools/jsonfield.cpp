/*
 * Couples a plain-text editor with a JSON value in both directions. Text set by code goes in
 * through setValue, with m_settingText raised so that it is not taken for an edit; a real edit
 * goes through interpret, which parses it and emits valueEdited or shows an error. Both paths end
 * in setError, which also restyles the frame, as its border colour depends on m_error. Without a
 * theme the frame gets no sheet.
 */
#include "jsonfield.h"

#include "docview/monospacefont.h"
#include "core/jsonparser.h"
#include "core/jsonwriter.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

JsonField::JsonField(Theme *theme, const QString &label, bool isArray, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_isArray(isArray)
    , m_frame(new QFrame(this))
    , m_editor(new QPlainTextEdit(m_frame))
    , m_errorLabel(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!label.isEmpty()) {
        auto *caption = new QLabel(label, this);
        caption->setProperty("textStyle", u"label"_s);
        layout->addWidget(caption);
    }
    m_frame->setObjectName(u"jsonFieldFrame"_s);
    auto *inside = new QVBoxLayout(m_frame);
    inside->setContentsMargins(1, 1, 1, 1);
    inside->addWidget(m_editor);
    m_editor->setObjectName(u"jsonFieldEditor"_s);
    m_editor->setAccessibleName(label.isEmpty() ? u"JSON"_s : label);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setTabChangesFocus(false);
    QFont mono = Docview::monospaceFont();
    mono.setPixelSize(13);
    m_editor->setFont(mono);
    const int line = int(QFontMetrics(mono).lineSpacing() * 1.4);
    // Room for kRows rows at 1.4 times the line spacing, plus 12 pixels: a spacing of 16 gives
    // int(22.4) = 22, so 22 * 8 + 12 = 188.
    m_editor->setFixedHeight(line * kRows + 12);
    m_editor->installEventFilter(this);
    layout->addWidget(m_frame);
    m_errorLabel->setObjectName(u"jsonFieldError"_s);
    m_errorLabel->setProperty("role", u"destructive"_s);
    m_errorLabel->setProperty("textSize", u"xs"_s);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);
    QObject::connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            interpret();
    });
    if (m_theme)
        QObject::connect(m_theme, &Theme::changed, this, &JsonField::restyle);
    setValue(std::nullopt);
}

void JsonField::setValue(const std::optional<Core::Json> &value)
{
    QString text = m_isArray ? u"[]"_s : u"{}"_s;
    if (value) {
        std::string indented;
        Core::JsonWriter::appendIndented(*value, indented, 2);
        text = QString::fromStdString(indented);
    }
    // setPlainText emits textChanged before it returns, so the flag must be up around the call, or
    // showing a value would report it as an edit.
    m_settingText = true;
    m_editor->setPlainText(text);
    m_settingText = false;
    setError(QString());
}

QString JsonField::text() const
{
    return m_editor->toPlainText();
}

void JsonField::setError(const QString &message)
{
    m_error = message;
    m_errorLabel->setText(message);
    m_errorLabel->setVisible(!message.isEmpty());
    restyle();
}

void JsonField::interpret()
{
    const QString text = m_editor->toPlainText();
    if (text.trimmed().isEmpty()) {
        setError(QString());
        emit valueEdited(std::nullopt);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    auto parsed = Core::JsonParser::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
    // Nothing is emitted here, so the last value reported still stands while the text is half
    // typed, as in {"a":.
    if (!parsed) {
        const QString message = parsed.error().message;
        setError(message.isEmpty() ? u"Invalid JSON"_s : message);
        return;
    }
    // Cleared before the emit, because a slot may answer valueEdited with setError for a value of
    // the wrong shape; clearing afterwards would wipe that message.
    setError(QString());
    emit valueEdited(std::move(*parsed));
}

bool JsonField::eventFilter(QObject *watched, QEvent *event)
{
    // Tab indents: two spaces in place of the selection, the caret after them.
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Tab together with Ctrl, Alt, Shift or Meta is left to the editor.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & ~Qt::KeypadModifier)) {
            m_editor->textCursor().insertText(u"  "_s);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void JsonField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void JsonField::restyle()
{
    if (!m_theme)
        return;
    const ThemeTokens &t = m_theme->tokens();
    QColor border = t.border;
    if (!m_error.isEmpty()) {
        border = t.destructive;
        // An opacity of 0.6 is alpha 0x99, so the border is written below as HexArgb; the plain
        // name() would drop the alpha.
        border.setAlphaF(0.6);
    }
    const QColor ground = m_theme->isDark() ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf5, 0xf5, 0xf5);
    const QString sheet
        = u"QFrame#jsonFieldFrame { border: 1px solid %1; border-radius: 6px;"
          u" background: %2; }"
          u" QPlainTextEdit#jsonFieldEditor { background: transparent; border: none;"
          u" padding: 4px 6px; }"_s.arg(border.name(QColor::HexArgb), ground.name());
    // Setting a sheet makes Qt restyle the frame and its children, and restyle runs on each edit
    // through setError, so an unchanged sheet is skipped.
    if (m_frame->styleSheet() != sheet)
        m_frame->setStyleSheet(sheet);
}

} // namespace Ostrakon::Gui
