/*
 * Keeps the stage's texture for a "texture" canvas background. follow() derives the (base,
 * couleur) pair, returns at once when it is unchanged, and otherwise drops the old image, bumps
 * the m_loads generation and starts the loader. settle() accepts a result only if its generation
 * is still the latest and a pair is set, then stores it or reports the path as unavailable.
 */
#include "editor/canvas/StageBackground.h"

#include "core/Json.h"
#include "core/Timeouts.h"
#include "kit/NoticeSignals.h"

namespace vellumo {

StageBackground::StageBackground(TextureLoader load, UnavailableReport report, QObject* parent)
    : QObject(parent), m_load(std::move(load)), m_report(std::move(report))
{
}

void StageBackground::follow(const Canvas& canvas)
{
    std::optional<Pair> pair;
    const Json* fond = canvas.backgroundFond();
    if (canvas.backgroundFill() == BackgroundFill::Fond && jsonIsObject(fond) && jsonStringOr(*fond, "type", "") == "texture")
        pair = Pair{QString::fromStdString(jsonStringOr(*fond, "base", "")),
                    QString::fromStdString(jsonStringOr(*fond, "couleur", ""))};
    // nullopt equals nullopt, so repeated calls on a non-texture background do nothing.
    if (pair == m_pair)
        return;
    m_pair = pair;
    const bool hadTexture = !m_texture.isNull();
    m_texture = QImage();
    const std::uint64_t load = ++m_loads;
    // The signal fires only when a texture on show is dropped.
    if (hadTexture)
        emit textureChanged();
    if (!pair)
        return;
    // Without a loader, the pair is reported unavailable at once.
    if (!m_load) {
        settle(load, QImage());
        return;
    }
    QFuture<QImage> future;
    // A loader that throws counts the same as a failed load.
    try {
        future = m_load(pair->base, pair->couleur, STAGE_TEXTURE_WIDTH);
    } catch (...) {
        settle(load, QImage());
        return;
    }
    whenSettled(future, this, [this, load](QImage image) { settle(load, std::move(image)); },
                [this, load](std::exception_ptr) { settle(load, QImage()); });
}

void StageBackground::settle(std::uint64_t load, QImage image)
{
    if (load != m_loads || !m_pair)
        return;   // the background changed meanwhile
    if (image.isNull()) {
        if (m_report)
            m_report(m_pair->base, QString::fromLatin1(NoticeSignals::ORIGINE_ECRAN));
        return;
    }
    m_texture = std::move(image);
    emit textureChanged();
}

} // namespace vellumo

#include "moc_StageBackground.cpp"
