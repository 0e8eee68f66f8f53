#include "newproject/ui/GalleryPreviewBinding.h"

#include "core/Timeouts.h"

#include <QDebug>

#include <utility>

namespace vellumo {

GalleryPreviewBinding::GalleryPreviewBinding(GalleryPreviews& previews, QObject* parent)
    : QObject(parent)
    , m_previews(previews)
{
    // A preview stored for another requester may be the fallback shown here.
    connect(&m_previews, &GalleryPreviews::previewStored, this, [this] {
        if (m_source && m_result.isEmpty())
            emit changed();
    });
}

GalleryPreviewBinding::~GalleryPreviewBinding()
{
    cancel();
}

void GalleryPreviewBinding::cancel()
{
    // The request being dropped is no longer the current one before it is
    // told to stop: aborting settles it at once on this thread, and its
    // handlers must take that for the abandon it is, not for a failure to
    // report (least of all from the destructor, while the picture that owns
    // this binding is being torn down).
    m_key.clear();
    if (auto controller = std::exchange(m_controller, std::nullopt))
        controller->abort();
}

void GalleryPreviewBinding::setRequest(const std::optional<PreviewSource>& source, int size)
{
    if (!source || size <= 0) {
        const bool had = m_source.has_value();
        cancel();
        m_source.reset();
        m_size = 0;
        m_key.clear();
        m_result.clear();
        m_failed = false;
        if (had)
            emit changed();
        return;
    }
    const QString key = previewKey(*source, size);
    m_previews.touch(key);
    if (key == m_key)
        return;
    cancel();
    m_source = source;
    m_size = size;
    m_key = key;
    m_result.clear();
    m_failed = false;
    m_controller.emplace();
    whenSettled(
        m_previews.loadGalleryPreview(*source, size, m_controller->signal()), this,
        [this, key](const QString& url) {
            if (key != m_key)
                return;
            m_result = url;
            emit changed();
        },
        [this, key](std::exception_ptr error) {
            if (key != m_key)
                return;
            qWarning().noquote() << "[galerie] aperçu net indisponible, vignette conservée" << key << errorMessage(error);
            m_failed = true;
            emit changed();
        });
    emit changed();
}

QString GalleryPreviewBinding::src() const
{
    if (!m_result.isEmpty())
        return m_result;
    if (!m_source || m_size <= 0)
        return {};
    return m_previews.cachedPreview(*m_source, m_size, false).value_or(QString());
}

bool GalleryPreviewBinding::enCours() const
{
    return m_source && m_size > 0 && !m_failed && src().isEmpty();
}

} // namespace vellumo

#include "moc_GalleryPreviewBinding.cpp"
