/*
 * Turns progress reports in JSON into a bar and a line of text. setProgress() stores the report;
 * apply() draws the stored one, directly when the strip is hidden and otherwise when a single-shot
 * timer fires. Reports that arrive while the timer runs overwrite m_latest and start nothing, so a
 * burst costs one drawing. reset() ends the cycle, and the next report is drawn directly again.
 */
#include "progressstrip.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

constexpr int kSteps = 1000;

// Gives nothing for a missing member, a non-number or a value that is not finite, which keeps
// infinities and NaN in a report out of apply().
std::optional<double> number(const Core::Json &object, const char *name)
{
    const Core::Json *member = Core::jsonMember(object, name);
    if (!member || !member->is_number())
        return std::nullopt;
    const double value = member->get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

QString amount(double value)
{
    // Up to twelve significant digits without trailing zeros: 3.0 reads "3".
    return QString::number(value, 'g', 12);
}

} // namespace

ProgressStrip::ProgressStrip(QWidget *parent)
    : QWidget(parent)
    , m_frame(new QTimer(this))
    , m_bar(new QProgressBar(this))
    , m_message(new QLabel(this))
{
    setObjectName(u"progressStrip"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_bar->setObjectName(u"progressBar"_s);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(u"Progress"_s);
    m_message->setObjectName(u"progressMessage"_s);
    m_message->setProperty("role", u"muted"_s);
    m_message->setProperty("textSize", u"xs"_s);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAccessibleName(u"Progress message"_s);
    layout->addWidget(m_bar);
    layout->addWidget(m_message);
    m_frame->setSingleShot(true);
    m_frame->setInterval(16);
    QObject::connect(m_frame, &QTimer::timeout, this, &ProgressStrip::apply);
    hide();
}

void ProgressStrip::setProgress(const Core::Json &progress)
{
    m_latest = progress;
    // isHidden() asks about the strip itself, so inside a hidden page it can still count as shown.
    if (isHidden())
        apply(); // the first shows at once
    else if (!m_frame->isActive())
        m_frame->start();
}

void ProgressStrip::apply()
{
    const Core::Json &progress = m_latest;
    const std::optional<double> done = number(progress, "progress");
    const std::optional<double> total = number(progress, "total");
    QString counts;
    if (total && *total > 0) {
        m_bar->setRange(0, kSteps);
        // 25 of 200 gives 0.125 and so 125 of the 1000 steps; a count beyond the total stays at
        // 1000.
        m_bar->setValue(int(std::lround(std::clamp(done.value_or(0) / *total, 0.0, 1.0) * kSteps)));
        counts = amount(done.value_or(0)) + u" of "_s + amount(*total);
    } else {
        m_bar->setRange(0, 0); // moving: how far is unknown
        if (done)
            counts = amount(*done);
    }
    const Core::Json *text = Core::jsonMember(progress, "message");
    QString message = text && text->is_string() ? Core::jsonToQString(*text) : QString();
    // A server's message is one line of status, not a document.
    message = message.left(500).simplified();
    m_message->setText(message.isEmpty() ? counts : message + u" · "_s + counts);
    m_bar->setAccessibleDescription(m_message->text());
    show();
}

void ProgressStrip::reset()
{
    // A timer left running would call apply(), which shows the strip again.
    m_frame->stop();
    m_latest = Core::Json();
    hide();
    m_bar->setRange(0, kSteps);
    m_bar->setValue(0);
    m_message->clear();
}

QString ProgressStrip::message() const
{
    return m_message->text();
}

} // namespace Ostrakon::Gui
