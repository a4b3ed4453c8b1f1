/*
 * Stacks one ContentBlockView per entry of a JSON array, in the array's order, and leaves it to
 * each view to interpret its own entry.
 */
#include "contentlist.h"

#include "ui/results/contentblockview.h"

#include "ui/widgets/wraplabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Ostrakon::Gui {

ContentList::ContentList(const Core::Json &blocks, const RenderContext &context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contentList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // An absent list arrives as null, which is not an array, so it gets the same note as [].
    if (!blocks.is_array() || blocks.empty()) {
        auto *none = WrapLabel::note(QStringLiteral("No content returned."), this);
        layout->addWidget(none);
        return;
    }
    for (const Core::Json &block : blocks)
        layout->addWidget(new ContentBlockView(block, context, this));
}

} // namespace Ostrakon::Gui
