#pragma once

// The tinted texture of a "texture" canvas background as the stage shows it:
// loaded 1,024 pixels wide whenever the pair of texture and tint changes.
// Until it comes, and when it cannot be had, the canvas shows the texture's
// flat colour; a texture that cannot be had is reported once per pair with
// the origin "ecran". A load overtaken by another pair is dropped.

#include "document/Canvas.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vellumo {

inline constexpr int STAGE_TEXTURE_WIDTH = 1024;

class StageBackground : public QObject
{
    Q_OBJECT
public:
    using TextureLoader = std::function<QFuture<QImage>(const QString& path, const QString& tint, int width)>;
    using UnavailableReport = std::function<void(const QString& path, const QString& origine)>;

    StageBackground(TextureLoader load, UnavailableReport report, QObject* parent = nullptr);

    // Follows the canvas's background: a new pair starts a load.
    void follow(const Canvas& canvas);
    // The loaded texture of the current pair; null while loading or unavailable.
    const QImage& texture() const { return m_texture; }

signals:
    void textureChanged();

private:
    struct Pair
    {
        QString base;
        QString couleur;
        bool operator==(const Pair&) const = default;
    };
    void settle(std::uint64_t load, QImage image);

    TextureLoader m_load;
    UnavailableReport m_report;
    std::optional<Pair> m_pair;
    QImage m_texture;
    std::uint64_t m_loads = 0;
};

} // namespace vellumo
