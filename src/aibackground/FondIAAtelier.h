#pragma once

// The pixel side of an AI background: the reference image sent with a print
// layout (photo zones as flat gray windows, padded to the framing's box) and
// the clean-up of the answer (cropped to the work area, gray around the
// zones replaced, optionally the zones smoothed). The heavy work runs on the
// worker pool.

#include "aibackground/FondIAMoteurs.h"
#include "aibackground/FondIAPixels.h"
#include "core/ImageSource.h"
#include "document/Template.h"
#include "render/Renderer.h"

#include <QFuture>
#include <QImage>
#include <QRect>

#include <functional>
#include <memory>
#include <stdexcept>

class QThreadPool;

namespace vellumo {

// The part of the layout a background is made for: the first half of a
// mirrored two-cut strip (its canvas shrunk, the zones starting beyond it
// dropped), else the layout itself.
Template zoneDeTravail(const Template& layout);

struct ReferenceEtTrous
{
    ImageSourcePtr reference; // PNG data URL of the framing's box
    std::shared_ptr<const MasqueTrous> trous; // one entry per pixel of the work area
};

enum class Remplissage { Aucun, Fondu };

struct ImageRetouchee
{
    ImageSourcePtr image; // JPEG data URL
    int largeur = 0;
    int hauteur = 0;
};

// A 2D surface that could not be made: "atelierCanvas : contexte 2D indisponible".
class ErreurAtelier : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class FondIAAtelier
{
public:
    using Rendu = std::function<QFuture<QImage>(const Template&, const RenderOptions&)>;

    // `rendu` is the program's renderer (every picture fails without it);
    // Without a pool the work runs inside the calls.
    explicit FondIAAtelier(Rendu rendu = {}, QThreadPool* pool = nullptr);

    // Call from the interface thread (the render prepares there).
    QFuture<ReferenceEtTrous> referenceEtTrous(const Template& zone, const Cadrage& cadrage) const;
    QFuture<ImageRetouchee> retoucher(ImageSourcePtr image, const Cadrage& cadrage,
        std::shared_ptr<const MasqueTrous> trous, Remplissage remplissage) const;

    // The synchronous steps, for any thread.
    // The template the reference is drawn from: white canvas, photo zones only, no shadows.
    static Template modeleDeReference(const Template& zone);
    static ReferenceEtTrous composerReference(const QImage& rendu, const Cadrage& cadrage);
    static ImageRetouchee retoucherImage(const ImageSource& image, const Cadrage& cadrage, const MasqueTrous* trous,
        Remplissage remplissage);
    // The work area inside an answer of `imageSize` (the box scaled to the image).
    static QRect zoneUtileDansImage(const Cadrage& cadrage, QSize imageSize);

private:
    Rendu m_rendu;
    QThreadPool* m_pool = nullptr;
};

} // namespace vellumo
