/*
 * A modal frame that renders the document once, on its first show, and then offers to copy the PNG
 * or save it. startRender hands off to the asynchronous render; decoding and scaling happen where
 * that future completes. rendered then stores the PNG bytes and the decoded image and enables save
 * and copy, while any failure goes to renderFailed and shows a status line. reserveRoom sizes the
 * picture area from the canvas's proportions, before any image exists, so the dialog does not jump
 * when the render arrives. m_closed makes results and failures that arrive after close() do
 * nothing, and close runs onClose at most once.
 */
#include "controls/SharePreviewModal.h"

#include "core/Timeouts.h"
#include "kit/I18n.h"
#include "telemetry/Telemetry.h"
#include "projects/ProjectNaming.h"
#include "core/Futures.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

ModalFrame::Options sharePreviewModalFrameOptions()
{
    // A frame named "share-preview" at the modal layer, at most MAX_WIDTH wide, with a maximum
    // height ratio of 0.9.
    ModalFrame::Options o = ModalFrame::Options::named(QStringLiteral("share-preview"), layers::Z_MODAL,
        SharePreviewModal::MAX_WIDTH);
    o.maxHeightRatio = 0.9;
    return o;
}

QString contentTypeText(const Template& document)
{
    return QString::fromLatin1(toString(document.contentType).data());
}

} // namespace

SharePreviewModal::SharePreviewModal(SharePreviewProps props, QWidget* parent)
    : ModalFrame(sharePreviewModalFrameOptions(), parent)
    , m_props(std::move(props))
{
    setTitle(Tr(QStringLiteral("sharePreview.title")));
    m_image = new QLabel(body());
    m_image->setObjectName(QStringLiteral("share-preview-image"));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setMinimumHeight(MIN_IMAGE_HEIGHT);
    I18n::bindText(m_image, Tr(QStringLiteral("sharePreview.rendering")));
    I18n::bindAccessibleName(m_image, Tr(QStringLiteral("sharePreview.title")));
    m_status = new QLabel(body());
    m_status->setObjectName(QStringLiteral("share-preview-status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setAccessibleDescription(QStringLiteral("status"));
    // Its line is kept while it is hidden: the buttons under it stay where
    // they are when a copy or a save says how it went.
    QSizePolicy keep = m_status->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_status->setSizePolicy(keep);
    m_status->hide();
    bodyLayout()->addWidget(m_image, 1);
    bodyLayout()->addWidget(m_status);

    m_cancel = addButton("share-preview-cancel", Tr(QStringLiteral("sharePreview.cancel")), ButtonVariant::Ghost,
        [this] { close(); });
    m_save = addButton("share-preview-save", Tr(QStringLiteral("sharePreview.save")), ButtonVariant::Ghost,
        [this] { saveImage(); });
    m_copy = addButton("share-preview-copy", Tr(QStringLiteral("sharePreview.copy")), ButtonVariant::Accent,
        [this] { copyImage(); });
    // Save and copy stay disabled until rendered has a PNG to give them.
    m_save->setEnabled(false);
    m_copy->setEnabled(false);
}

SharePreviewModal* SharePreviewModal::open(QWidget* owner, SharePreviewProps props)
{
    auto* modal = new SharePreviewModal(std::move(props));
    modal->openOver(owner);
    return modal;
}

QString SharePreviewModal::defaultFileName(const QString& projectName)
{
    // The project name goes through assainirNom, then "-apercu.png" is appended.
    return assainirNom(projectName) + QStringLiteral("-apercu.png");
}

QString SharePreviewModal::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

void SharePreviewModal::showEvent(QShowEvent* event)
{
    // The minimum heights are reserved before the base class shows the frame.
    reserveRoom();
    ModalFrame::showEvent(event);
    // m_started limits the render, and its telemetry, to the first show even if the frame is shown
    // again.
    if (!m_started) {
        m_started = true;
        trackExportAttempt(QStringLiteral("preview"));
        startRender();
    }
}

void SharePreviewModal::resizeEvent(QResizeEvent* event)
{
    reserveRoom();
    ModalFrame::resizeEvent(event);
    if (!m_decoded.isNull())
        showImage({});
}

void SharePreviewModal::startRender()
{
    RenderOptions options;
    options.photoZoneStyle = PhotoZoneStyle::Placeholder;
    options.placeholderIcon = PlaceholderIcon::Photo;
    // From the editor, the font policy comes from politiquePolices("apercuPartage"); otherwise it
    // is Exiger, under which a missing font fails the render.
    options.polices = m_props.depuisEditeur ? politiquePolices("apercuPartage") : PolitiquePolices::Exiger;
    QFuture<Rendered> done;
    // A missing renderer, or a renderer that throws at once, fails here and synchronously, through
    // the same renderFailed path as an asynchronous failure.
    try {
        if (!m_props.render)
            throw RenderError("no renderer");
        QFuture<QByteArray> png = m_props.render(m_props.document, options);
        // Decoded and scaled where the render finished: the interface thread only shows it.
        const QSize shown = imageBox() * devicePixelRatioF();
        done = mapFuture(png, [shown](const QByteArray& bytes) {
            Rendered r {bytes, QImage::fromData(bytes, "PNG"), {}};
            if (!r.image.isNull())
                r.scaled = r.image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return r;
        });
    } catch (...) {
        renderFailed(std::current_exception());
        return;
    }
    // The result or the error comes back through whenSettled, with this as its context object.
    whenSettled(
        done, this, [this](Rendered r) { rendered(std::move(r)); },
        [this](std::exception_ptr e) { renderFailed(e); });
}

void SharePreviewModal::rendered(Rendered result)
{
    // A render that finishes after the dialog closed is dropped.
    if (m_closed)
        return;
    // Empty bytes, or bytes that do not decode as PNG, count as a failure with ERROR_NO_BLOB.
    if (result.png.isEmpty() || result.image.isNull()) {
        renderFailed(std::make_exception_ptr(RenderError(ERROR_NO_BLOB)));
        return;
    }
    m_png = std::move(result.png);
    m_decoded = std::move(result.image);
    // showImage checks the pre-scaled image against the current box and scales again if the window
    // changed size during the render.
    showImage(std::move(result.scaled));
    m_save->setEnabled(true);
    m_copy->setEnabled(true);
    relayout();
}

QSize SharePreviewModal::imageBox() const
{
    // The box follows the parent window's size, or this frame's when it has no parent.
    const QWidget* window = parentWidget() ? parentWidget() : this;
    // For example, a 1000×700 window gives 420 for the height and min(900, 640) − 48 = 592 for the
    // width, each at least 80.
    const int maxHeight = std::max(80, int(window->height() * 0.6));
    const int maxWidth = std::max(80, std::min(int(window->width() * 0.9), MAX_WIDTH) - 48);
    return QSize(maxWidth, maxHeight);
}

void SharePreviewModal::reserveRoom()
{
    // The dialog opens at the size it has once the render is shown (the
    // render has the canvas's proportions), so that nothing moves when it
    // comes.
    const QSize source = m_decoded.isNull()
        ? QSize(int(m_props.document.canvas.width()), int(m_props.document.canvas.height()))
        : m_decoded.size();
    // For example, a 1080×1920 canvas in a 592×420 box at ratio 1 scales to 236×420, so 420 is
    // reserved. Dividing by the pixel ratio and rounding up turns device pixels back into logical
    // height.
    int height = MIN_IMAGE_HEIGHT;
    if (!source.isEmpty()) {
        const qreal dpr = devicePixelRatioF();
        height = std::max(height, int(std::ceil(source.scaled(imageBox() * dpr, Qt::KeepAspectRatio).height() / dpr)));
    }
    m_image->setMinimumHeight(height);
    m_status->ensurePolished();
    // One line of text stays reserved for the status, which keeps its size even while hidden.
    m_status->setMinimumHeight(m_status->fontMetrics().height());
}

void SharePreviewModal::showImage(QImage scaled)
{
    const qreal dpr = devicePixelRatioF();
    const QSize wanted = m_decoded.size().scaled(imageBox() * dpr, Qt::KeepAspectRatio);
    // The image scaled during the render is reused when it still fits the box; otherwise the full
    // decoded image is scaled again.
    if (scaled.size() != wanted)
        scaled = m_decoded.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Tagging the pixel ratio makes the pixmap show at its logical size, sharp on high-density
    // screens.
    scaled.setDevicePixelRatio(dpr);
    m_image->setPixmap(QPixmap::fromImage(scaled));
}

void SharePreviewModal::renderFailed(std::exception_ptr error)
{
    if (m_closed)
        return;
    qCritical().noquote() << "[SharePreviewModal] Rendu apercu impossible" << errorMessage(error);
    trackErrorHandled(QStringLiteral("export"), QStringLiteral("E_RENDER"), {QStringLiteral("preview")});
    // A font error shows its own message key and parameters; any other error shows the generic
    // render error.
    if (auto font = fontErrorOf(error))
        setStatus(Tr(font->messageKey(), font->messageParams()));
    else
        setStatus(Tr(QStringLiteral("sharePreview.renderError")));
}

void SharePreviewModal::copyImage()
{
    if (m_png.isEmpty())
        return;
    bool copied = false;
    try {
        // An exception from the copier is treated like a false return and reported as copy
        // unavailable.
        copied = m_props.copy ? m_props.copy(m_decoded, m_png) : copyPngToClipboard(m_decoded, m_png);
    } catch (...) {
    }
    setStatus(Tr(copied ? QStringLiteral("sharePreview.copied") : QStringLiteral("sharePreview.copyUnavailable")));
}

void SharePreviewModal::saveImage()
{
    // m_saving stops a second save from starting while one is still pending.
    if (m_png.isEmpty() || m_saving)
        return;
    // Shared by a synchronous throw and an asynchronous failure. m_saving is reset even after
    // close, but the status is set only while the dialog is open.
    auto failed = [this](std::exception_ptr error) {
        m_saving = false;
        qCritical().noquote() << "[SharePreviewModal] Enregistrement impossible" << errorMessage(error);
        trackErrorHandled(QStringLiteral("export"), QStringLiteral("E_WRITE"), {QStringLiteral("preview")});
        if (!m_closed)
            setStatus(Tr(pngWriteFailureKey(error, "sharePreview.saveError")));
    };
    QFuture<bool> saved;
    try {
        if (!m_props.savePng)
            throw std::runtime_error("no file service");
        saved = m_props.savePng(m_png, defaultFileName(m_props.projectName));
    } catch (...) {
        failed(std::current_exception());
        return;
    }
    // Set only once the save future exists, so a synchronous failure never leaves it set.
    m_saving = true;
    whenSettled(
        saved, this,
        [this](bool written) {
            m_saving = false;
            // A false result writes nothing and shows no status, and the export is not counted.
            if (!written)
                return;
            trackExportDone(QStringLiteral("preview"), contentTypeText(m_props.document));
            trackProjectComposition(m_props.document);
        },
        failed);
}

void SharePreviewModal::setStatus(Tr text)
{
    I18n::bindText(m_status, std::move(text));
    // Showing the status does not move the buttons, because its line was already reserved.
    m_status->show();
    relayout();
}

void SharePreviewModal::cancelRequested()
{
    close();
}

void SharePreviewModal::close()
{
    // Repeated closes do nothing, so onClose runs at most once.
    if (m_closed)
        return;
    m_closed = true;
    dismiss();
    if (m_props.onClose)
        m_props.onClose();
}

} // namespace vellumo

#include "moc_SharePreviewModal.cpp"
