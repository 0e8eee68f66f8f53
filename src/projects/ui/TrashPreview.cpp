/*
 * Shows one trashed project's full-size thumbnail over its owner's window, read from the shared
 * thumbnail loader and repainted when the loader reports that image ready. Painting and both mouse
 * handlers go through imageRect, so a click is judged against exactly what is drawn. The widget
 * deletes itself on close.
 */
#include "projects/ui/TrashPreview.h"

#include "kit/I18n.h"
#include "kit/OverlayHost.h"
#include "imaging/FileThumbnailLoader.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vellumo {

namespace {
constexpr int MARGIN = 32;
constexpr int NAME_HEIGHT = 28;
} // namespace

TrashPreview::TrashPreview(FileThumbnailLoader& thumbnails, QString path, QString name)
    : m_thumbnails(thumbnails)
    , m_path(std::move(path))
    , m_name(std::move(name))
{
    setObjectName(QStringLiteral("trash-preview"));
    setFocusPolicy(Qt::StrongFocus);
    I18n::bindAccessibleName(this, Tr::computed([name = m_name] {
        return I18n::t("trash.previewImageAriaLabel", {{QStringLiteral("name"), name}});
    }));
    connect(&m_thumbnails, &FileThumbnailLoader::thumbnailReady, this, [this](const QString& p, QSize size) {
        // Reacts only to this path at the same empty size it is requested with below; other paths
        // and sizes come through the same signal and are ignored.
        if (p == m_path && size.isEmpty())
            update();
    });
    m_thumbnails.request(m_path, QSize());
}

void TrashPreview::openOver(QWidget* owner)
{
    OverlayHost::of(owner)->open(this, {LAYER, true, true, owner});
    setFocus(Qt::OtherFocusReason);
}

void TrashPreview::close()
{
    hide();
    // Deleted later rather than at once, so a handler that calls this can still return through the
    // widget.
    deleteLater();
}

QImage TrashPreview::image() const
{
    return m_thumbnails.image(m_path, QSize());
}

QRect TrashPreview::imageRect() const
{
    const QImage shown = image();
    if (shown.isNull())
        return {};
    // At its own size, shrunk only when the window is smaller.
    const QSize room(std::max(1, width() - 2 * MARGIN), std::max(1, height() - 2 * MARGIN - NAME_HEIGHT));
    QSize size = shown.size() / shown.devicePixelRatio();
    // For an 800×600 window the room is 736×508; a 1000×500 picture is scaled to 736×368, and with
    // 28 kept for the name its top is (600 − 368 − 28) / 2 = 102 and its left 32.
    if (size.width() > room.width() || size.height() > room.height())
        size.scale(room, Qt::KeepAspectRatio);
    const int top = (height() - size.height() - NAME_HEIGHT) / 2;
    return QRect(QPoint((width() - size.width()) / 2, top), size);
}

void TrashPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 178));
    const QRect at = imageRect();
    if (at.isEmpty())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(at, image());
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRect nameRect(MARGIN, at.bottom() + 8, width() - 2 * MARGIN, NAME_HEIGHT - 8);
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop, QFontMetrics(font).elidedText(m_name, Qt::ElideMiddle, nameRect.width()));
}

void TrashPreview::mousePressEvent(QMouseEvent* event)
{
    // Remembered so that only a press and a release that are both outside the picture close the
    // preview; a drag that starts on the picture does not.
    m_pressedOutside = !imageRect().contains(event->position().toPoint());
    event->accept();
}

void TrashPreview::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_pressedOutside && !imageRect().contains(event->position().toPoint()))
        close();
    m_pressedOutside = false;
}

void TrashPreview::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys are accepted so they do not reach the widgets under the overlay.
    event->accept();
}

} // namespace vellumo

#include "moc_TrashPreview.cpp"
