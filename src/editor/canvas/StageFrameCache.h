#pragma once

// The stage's last frame, kept while a widget lies over the stage (the
// pipette's scene): what that widget repaints of itself is copied from it
// instead of painting the stage again under it. Only what the widget
// marked unchanged since the last paint is copied, and never the whole
// stage: a change of the stage asks for all of it and is painted anew.

#include <QImage>
#include <QRect>
#include <QRegion>

class QPainter;

namespace vellumo {

class StageFrameCache
{
public:
    bool isWanted() const { return m_wanted; }
    // Switching forgets the frame kept.
    void setWanted(bool wanted);
    // The next paint of `region` (the stage's pixels) is asked for by the
    // widget over the stage, not by a change of the stage.
    void markUnchanged(const QRegion& region);

    // Starts a paint of `asked` while `shown` (the stage's pixels) is on
    // screen: true when the kept frame was copied to `painter` for all of
    // it. The marks are used up either way.
    bool paintKept(QPainter& painter, const QRegion& asked, const QRect& shown, double dpr);
    // Where to paint the frame of `shown` at `dpr` so that it is kept: the
    // picture of the frame before when it has the size (fresh memory for
    // each frame costs more than the painting). Null when none can be had.
    QImage* frameFor(const QRect& shown, double dpr);
    // The frame about to be painted is not kept (a tool draws straight onto
    // the stage): forgets the frame and the marks.
    void forget()
    {
        m_image = QImage();
        m_unchanged = QRegion();
    }

private:
    bool m_wanted = false;
    QRect m_rect;   // the stage's pixels
    double m_dpr = 0;
    QImage m_image;
    QRegion m_unchanged;
};

} // namespace vellumo
