#pragma once

#include <QWidget>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;
class QSlider;
class QToolButton;

namespace Ostrakon::Gui {

// An audio item with the platform's player behind a play/pause button and a position bar.
class AudioBlock : public QWidget
{
    Q_OBJECT
public:
    AudioBlock(const QByteArray &bytes, const QString &mimeType, QWidget *parent = nullptr);
    ~AudioBlock() override;

    QMediaPlayer *player() const { return m_player; }
    QToolButton *playButton() const { return m_play; }

private:
    QBuffer *m_buffer;
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QToolButton *m_play;
    QSlider *m_position;
};

} // namespace Ostrakon::Gui
