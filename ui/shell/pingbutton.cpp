/*
 * Sends a ping on a click and shows how long the answer took. ping() marks the button busy and
 * starts a detached coroutine, which stores either a time or a failure; refresh() turns those
 * fields into the label, spinner and button state.
 */
#include "pingbutton.h"
#include "base/detachedtask.h"

#include "core/session/activeconnectiongateway.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/spinner.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

PingButton::PingButton(Core::ActiveConnectionGateway *gateway, Theme *theme, QWidget *parent)
    : QWidget(parent)
    , m_gateway(gateway)
    , m_theme(theme)
    , m_result(new QLabel(this))
    , m_button(new QPushButton(u"Ping"_s, this))
    , m_spinner(new Spinner(this))
{
    setObjectName(u"pingButton"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_result->setProperty("textSize", u"xs"_s);
    layout->addWidget(m_result);
    layout->addWidget(m_spinner);
    layout->addWidget(m_button);
    QObject::connect(m_button, &QPushButton::clicked, this, &PingButton::ping);
    QObject::connect(theme, &Theme::changed, this, &PingButton::refresh);
    refresh();
}

QString PingButton::resultText() const
{
    return m_result->text();
}

void PingButton::ping()
{
    // ping() is public, so the disabled button alone would not keep a second request from
    // starting.
    if (m_busy)
        return;
    m_busy = true;
    // A time from the last success stays on show during the new ping, whereas an old failure
    // message disappears at once.
    m_failed = false;
    refresh();
    // The lambda captures nothing and takes its data as parameters: these are copied into the
    // coroutine, while captures would die with the lambda when ping() returns.
    const auto run
        = [](QPointer<PingButton> self, Core::ActiveConnectionGateway *gateway) -> QCoro::Task<> {
        QElapsedTimer timer;
        timer.start();
        auto result = co_await gateway->request(u"ping"_s);
        if (!self)
            co_return; // the button went away with its connection
        self->m_busy = false;
        if (result) {
            // Rounds to the nearest millisecond: 1,499,999 ns gives 1 and 1,500,000 ns gives 2.
            // Below half a millisecond the result is 0, which is still shown.
            self->m_roundTripMs = (timer.nsecsElapsed() + 500000) / 1000000;
        } else {
            self->m_failed = true;
            // Drops the older time, so it does not come back when the next ping clears the
            // failure.
            self->m_roundTripMs.reset();
        }
        self->refresh();
    };
    runDetached(run(this, m_gateway), u"ping"_s);
}

void PingButton::refresh()
{
    const ThemeTokens &t = m_theme->tokens();
    if (m_failed) {
        m_result->setText(u"ping failed"_s);
        m_result->setProperty("role", u"destructive"_s);
    } else if (m_roundTripMs) {
        m_result->setText(QString::number(*m_roundTripMs) + u" ms"_s);
        m_result->setProperty("role", u"muted"_s);
    } else {
        m_result->clear();
    }
    m_result->setVisible(!m_result->text().isEmpty());
    // The label's "role" may have changed, and style rules that test it apply only after a new
    // polish.
    m_result->style()->unpolish(m_result);
    m_result->style()->polish(m_result);
    m_spinner->setVisible(m_busy);
    m_button->setEnabled(!m_busy);
    m_button->setIcon(m_busy ? QIcon() : Icons::icon(u"activity"_s, t.foreground, 14));
}

} // namespace Ostrakon::Gui
