/*
 * Plays in-memory audio bytes through Qt's media player, with a button and a slider as its
 * controls. The bytes go into a buffer that the player reads while it runs, so the buffer has to
 * outlive playback. Control runs from the widgets to the player, and the player's own signals then
 * update the button text and the slider, so the display follows its real state.
 */
#include "audioblock.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSlider>
#include <QToolButton>

namespace Ostrakon::Gui {

AudioBlock::AudioBlock(const QByteArray &bytes, const QString &mimeType, QWidget *parent)
    : QWidget(parent)
    , m_buffer(new QBuffer(this))
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
    , m_play(new QToolButton(this))
    , m_position(new QSlider(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("audioBlock"));
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_player->setAudioOutput(m_output);
    // The type is given to the player as a file name it can tell the format from.
    const QString subtype = mimeType.section(u'/', 1).section(u';', 0, 0);
    // For example, "audio/ogg; codecs=opus" is cut to "ogg" and gives "audio.ogg"; a type without
    // a subtype gives "audio.mp3".
    m_player->setSourceDevice(m_buffer,
        QUrl(QStringLiteral("audio.") + (subtype.isEmpty() ? QStringLiteral("mp3") : subtype)));
    m_play->setObjectName(QStringLiteral("audioPlay"));
    m_play->setText(QStringLiteral("Play"));
    m_play->setAccessibleName(QStringLiteral("Play"));
    m_position->setObjectName(QStringLiteral("audioPosition"));
    m_position->setAccessibleName(QStringLiteral("Position"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_play);
    row->addWidget(m_position, 1);
    QObject::connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, this,
        [this](QMediaPlayer::PlaybackState state) {
            const QString text = state == QMediaPlayer::PlayingState ? QStringLiteral("Pause")
                                                                     : QStringLiteral("Play");
            m_play->setText(text);
            m_play->setAccessibleName(text);
        });
    QObject::connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // Slider values are int while the player counts in qint64 milliseconds, so both range and
        // position are capped at INT_MAX.
        m_position->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
    });
    QObject::connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user holds the handle, playback must not pull it away. Seeking listens to
        // sliderMoved, which setValue does not emit, so these updates cause no seek.
        if (!m_position->isSliderDown())
            m_position->setValue(int(std::min<qint64>(position, INT_MAX)));
    });
    QObject::connect(m_position, &QSlider::sliderMoved, m_player, &QMediaPlayer::setPosition);
}

AudioBlock::~AudioBlock()
{
    // Runs before QWidget deletes the children, so the player stops reading while m_buffer still
    // exists.
    m_player->stop();
}

} // namespace Ostrakon::Gui
