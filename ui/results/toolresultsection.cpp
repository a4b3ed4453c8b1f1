/*
 * Builds the view of one tool result in its constructor, from top to bottom: a heading row, the
 * list of content entries, and a JSON panel when there is structured data to show. The failure
 * flag is worked out first because both the heading's badge and the panel depend on it. Qt's
 * parent ownership frees the child widgets with the section.
 */
#include "toolresultsection.h"

#include "ui/results/contentlist.h"
#include "ui/results/jsonviewer.h"
#include "ui/widgets/badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ostrakon::Gui {

ToolResultSection::ToolResultSection(const Core::Json &result, const RenderContext &context,
    std::optional<qint64> durationMs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toolResult"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const Core::Json *isError = Core::jsonMember(result, "isError");
    // Just a JSON boolean true counts as failure: a missing member, null or the string "true"
    // leaves this false. The type is tested before get<bool>() is reached.
    const bool failed = isError && isError->is_boolean() && isError->get<bool>();
    auto *heading = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Result"), this);
    title->setObjectName(QStringLiteral("resultHeading"));
    title->setProperty("textStyle", QStringLiteral("overline"));
    QFont upper = title->font();
    upper.setCapitalization(QFont::AllUppercase);
    title->setFont(upper);
    heading->addWidget(title);
    // This tests presence, not the number, so a call of 0 ms still shows its duration.
    if (durationMs) {
        auto *duration = new QLabel(QStringLiteral("· %1 ms").arg(*durationMs), this);
        duration->setObjectName(QStringLiteral("resultDuration"));
        duration->setProperty("role", QStringLiteral("muted"));
        duration->setProperty("textSize", QStringLiteral("xs"));
        heading->addWidget(duration);
    }
    if (failed) {
        auto *badge = new Badge(QStringLiteral("isError"), Badge::Variant::Warning, this);
        badge->setObjectName(QStringLiteral("isErrorBadge"));
        heading->addWidget(badge);
    }
    // The stretch takes the spare width and keeps the title, duration and badge together at the
    // left.
    heading->addStretch();
    layout->addLayout(heading);
    const Core::Json *content = Core::jsonMember(result, "content");
    // Without a "content" member the list gets a null JSON value, so the section keeps its list
    // widget either way.
    layout->addWidget(new ContentList(content ? *content : Core::Json(), context, this));
    if (const Core::Json *structured = Core::jsonMember(result, "structuredContent");
        structured && !failed) {
        auto *panel
            = new JsonViewer(context.theme, QStringLiteral("structuredContent"), false, this);
        panel->setValue(*structured);
        layout->addWidget(panel);
    }
}

} // namespace Ostrakon::Gui
