/*
 * Shows a larger preview of a layout in a modal. It starts with the thumbnail from the props and a
 * "preparing" status, then on first show loads the layout, renders it with placeholder photo zones
 * and swaps in the result. setEtat moves the state from Preparation to Pret or Echec and drives
 * the status label, the busy property and the alert from it. Both buttons and a cancel request
 * close through finish, and its m_closed flag makes every later async result or failure do
 * nothing.
 */
#include "home/ApercuGrandModal.h"

#include "core/Timeouts.h"
#include "kit/I18n.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

// The picture over a checkerboard, keeping its aspect ratio, with the
// preparation status lying over its bottom edge.
class ApercuGrandImage : public QWidget
{
public:
    // Minimum picture size, checker square side and status band height, all in pixels.
    static constexpr int MIN_WIDTH = 240;
    static constexpr int MIN_HEIGHT = 160;
    static constexpr int SQUARE = 20;
    static constexpr int STATUS_HEIGHT = 32;

    explicit ApercuGrandImage(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("apercu-grand-image"));
        setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    void setImage(QImage image)
    {
        m_image = std::move(image);
        updateGeometry();
        update();
    }
    const QImage& image() const { return m_image; }

    // The largest size of the image's aspect within the window's limits.
    QSize sizeHint() const override
    {
        const QWidget* w = window();
        // The width mirrors the frame's width from frameOptions, less 48. The height leaves
        // HEIGHT_RESERVE to the rest of the modal, and both are floored at the minimum size.
        const int maxW = std::min(int(w->width() * ApercuGrandModal::WIDTH_SHARE), ApercuGrandModal::MAX_WIDTH) - 48;
        const int maxH = w->height() - ApercuGrandModal::HEIGHT_RESERVE;
        const QSize limit(std::max(MIN_WIDTH, maxW), std::max(MIN_HEIGHT, maxH));
        // With no image the hint is half the limits, but never below the minimum size.
        if (m_image.isNull())
            return QSize(MIN_WIDTH, MIN_HEIGHT).expandedTo(QSize(limit.width() / 2, limit.height() / 2));
        // Example: a 2000x1000 image in a 600x500 limit scales to 600x300. A 1000x100 image scales
        // to 600x60, then the minimum raises it to 600x160.
        return m_image.size().scaled(limit, Qt::KeepAspectRatio).expandedTo(QSize(MIN_WIDTH, MIN_HEIGHT));
    }

protected:
    // The status label lies over the bottom edge.
    void resizeEvent(QResizeEvent*) override
    {
        // Every direct child is placed on the bottom band; the status label is the one child this
        // code creates.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setGeometry(0, height() - STATUS_HEIGHT, width(), STATUS_HEIGHT);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor dark(0xd9, 0xd9, 0xd9), light(0xf2, 0xf2, 0xf2);
        // A square's colour alternates with its column plus row, so the top-left square is light
        // and the square at x = 20, y = 0 is dark.
        for (int y = 0; y < height(); y += SQUARE)
            for (int x = 0; x < width(); x += SQUARE)
                p.fillRect(x, y, SQUARE, SQUARE, ((x / SQUARE + y / SQUARE) % 2) ? dark : light);
        if (m_image.isNull())
            return;
        // The picture is fitted and centred, and the checkerboard shows in the margins it leaves.
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

namespace {

ModalFrame::Options frameOptions(int windowWidth)
{
    // A window width of 0 or less falls back to MAX_WIDTH.
    const int width = windowWidth > 0 ? std::min(int(windowWidth * ApercuGrandModal::WIDTH_SHARE), ApercuGrandModal::MAX_WIDTH)
                                      : ApercuGrandModal::MAX_WIDTH;
    return ModalFrame::Options::named(QStringLiteral("apercu-grand"), layers::Z_MODAL, width);
}

} // namespace

ApercuGrandModal::ApercuGrandModal(ApercuGrandProps props, QWidget* parent, int windowWidth)
    : ModalFrame(frameOptions(windowWidth), parent)
    , m_props(std::move(props))
{
    // The name is shown as it is, not looked up as a translation key.
    setTitle(Tr::plain(m_props.nom));
    I18n::bindAccessibleName(box(), Tr(QStringLiteral("apercuGrand.titre"), {{QStringLiteral("name"), m_props.nom}}));

    m_image = new ApercuGrandImage(body());
    // The thumbnail from the props is shown while the full render is prepared.
    m_image->setImage(m_props.miniature);
    // As a child of the image, the label is placed on its bottom band by the image's resizeEvent.
    m_status = new QLabel(m_image);
    m_status->setObjectName(QStringLiteral("apercu-grand-status"));
    m_status->setAlignment(Qt::AlignCenter);
    I18n::bindText(m_status, Tr(QStringLiteral("apercuGrand.preparation")));
    m_alert = new QLabel(body());
    m_alert->setObjectName(QStringLiteral("apercu-grand-alert"));
    m_alert->setWordWrap(true);
    m_alert->setProperty("role", QStringLiteral("alert"));
    I18n::bindText(m_alert, Tr(QStringLiteral("apercuGrand.echec")));
    m_alert->hide();
    bodyLayout()->addWidget(m_image, 1, Qt::AlignHCenter);
    bodyLayout()->addWidget(m_alert);

    m_fermer = addButton("apercu-grand-fermer", Tr(QStringLiteral("apercuGrand.fermer")), ButtonVariant::Ghost,
        [this] { finish(m_props.onFermer); });
    m_ouvrir = addButton("apercu-grand-ouvrir", Tr(QStringLiteral("apercuGrand.ouvrir")), ButtonVariant::Accent,
        [this] { finish(m_props.onOuvrir); });
    // Sets the first visible state: status shown, busy set, alert hidden.
    setEtat(Etat::Preparation);
}

ApercuGrandModal* ApercuGrandModal::open(QWidget* owner, ApercuGrandProps props)
{
    // The frame width is taken from the owner's window, because the modal is made without a
    // parent.
    auto* modal = new ApercuGrandModal(std::move(props), nullptr, owner->window()->width());
    modal->openOver(owner);
    return modal;
}

QImage ApercuGrandModal::shownImage() const
{
    return m_image->image();
}

bool ApercuGrandModal::isBusy() const
{
    return m_image->property("busy").toBool();
}

void ApercuGrandModal::showEvent(QShowEvent* event)
{
    ModalFrame::showEvent(event);
    // m_started keeps the load and render to the first show.
    if (!m_started) {
        m_started = true;
        start();
    }
}

void ApercuGrandModal::start()
{
    // Each failure path ends here: it logs the error and shows Echec, unless the modal has already
    // been closed.
    auto failed = [this](std::exception_ptr error) {
        qWarning().noquote() << "[Vellumo:Accueil] aperçu en grand impossible :" << errorMessage(error);
        if (!m_closed)
            setEtat(Etat::Echec);
    };
    QFuture<Template> loaded;
    // charger may throw before it returns a future; that takes the same failure path as a failed
    // future.
    try {
        loaded = m_props.charger();
    } catch (...) {
        failed(std::current_exception());
        return;
    }
    whenSettled(
        loaded, this,
        [this, failed](const Template& layout) {
            // Closed while the layout was loading: no render is started.
            if (m_closed)
                return;
            RenderOptions options;
            options.photoZoneStyle = PhotoZoneStyle::Placeholder;
            options.placeholderIcon = placeholderIconFor(layout.contentType);
            QFuture<QImage> image;
            try {
                // A missing render function becomes a RenderError, so it follows the failure path.
                if (!m_props.render)
                    throw RenderError("no renderer");
                image = m_props.render(layout, options);
            } catch (...) {
                failed(std::current_exception());
                return;
            }
            whenSettled(
                image, this,
                [this, failed](const QImage& picture) {
                    if (m_closed)
                        return;
                    // A null image counts as a failed render.
                    if (picture.isNull()) {
                        failed(std::make_exception_ptr(RenderError(ERROR_NO_CONTEXT)));
                        return;
                    }
                    m_image->setImage(picture);
                    setEtat(Etat::Pret);
                    // relayout lets the frame take the new image's size hint.
                    relayout();
                },
                failed);
        },
        failed);
}

void ApercuGrandModal::setEtat(Etat etat)
{
    m_etat = etat;
    const bool preparing = etat == Etat::Preparation;
    m_status->setVisible(preparing);
    m_image->setProperty("busy", preparing);
    m_image->setAccessibleDescription(preparing ? QStringLiteral("busy") : QString());
    m_alert->setVisible(etat == Etat::Echec);
    // Echec also relayouts because the alert appears below the picture.
    if (etat == Etat::Echec)
        relayout();
}

void ApercuGrandModal::cancelRequested()
{
    finish(m_props.onFermer);
}

void ApercuGrandModal::finish(std::function<void()> then)
{
    // A second call does nothing, so only the first of the close, open or cancel callbacks ever
    // runs.
    if (m_closed)
        return;
    // The flag is set before dismiss and the callback, so a re-entry from either one, or a late
    // async result, finds the modal already closed.
    m_closed = true;
    dismiss();
    if (then)
        then();
}

} // namespace vellumo

#include "moc_ApercuGrandModal.cpp"
