#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace vellumo {

class FileThumbnailLoader;

// A trashed project's thumbnail at its own size over the whole window, on
// black at 70 %, with the project's name under it. A click outside the
// picture or Escape closes it.
class TrashPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LAYER = 500;

    TrashPreview(FileThumbnailLoader& thumbnails, QString path, QString name);

    // Opens over `owner`'s window; it goes when `owner` goes.
    void openOver(QWidget* owner);
    void close();

    // Where the picture is drawn, in the preview's coordinates.
    QRect imageRect() const;
    QImage image() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    FileThumbnailLoader& m_thumbnails;
    QString m_path;
    QString m_name;
    bool m_pressedOutside = false;
};

} // namespace vellumo
