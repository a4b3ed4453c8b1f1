#pragma once

#include "core/json.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace Ostrakon::Docview {
class CodeView;
class FindBar;
} // namespace Ostrakon::Docview

namespace Ostrakon::Gui {

class Theme;

// A collapsible panel of a JSON value: "▾ label" (a click toggles it) and Copy in the header,
// the value indented by two spaces and coloured in a body at most 500 px high. The text is made
// once per value, when the panel is first open; a closed panel has no body at all. The open or
// closed state stays when the value changes.
class JsonViewer : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kMaxBodyHeight = 500;
    static constexpr int kCopiedMs = 1200;
    static constexpr int kMaxDepth = 2000;

    JsonViewer(Theme *theme, const QString &label = QStringLiteral("JSON"),
        bool collapsedByDefault = false, QWidget *parent = nullptr);

    // The value is shared, not copied: results can be tens of megabytes.
    void setValue(std::shared_ptr<const Core::Json> value);
    void setValue(Core::Json value)
    {
        setValue(std::make_shared<const Core::Json>(std::move(value)));
    }

    QString label() const { return m_label; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The text shown (and copied); made on first need.
    const QString &displayText();
    Docview::CodeView *body() const { return m_body; }
    bool showsCopied() const { return m_copied; }
    void copy();
    // Whether the body waits for the text of a large value, made off the main thread.
    bool isPreparing() const { return m_preparing; }
    // Ctrl+F in an open panel: the find bar over its text.
    Docview::FindBar *findBar();
    void openFind();

signals:
    void textReady();

private:
    void refreshHeader();
    void fillBody();

    Theme *m_theme;
    QString m_label;
    std::shared_ptr<const Core::Json> m_value;
    std::optional<QString> m_text;
    bool m_expanded;
    bool m_copied = false;
    bool m_preparing = false;
    quint64 m_generation = 0;
    QPushButton *m_toggle;
    QToolButton *m_copy;
    QVBoxLayout *m_layout;
    Docview::CodeView *m_body = nullptr;
    QPointer<Docview::FindBar> m_findBar; // made on the first Ctrl+F
};

} // namespace Ostrakon::Gui
