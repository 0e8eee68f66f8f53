// The pixel work of an AI background: the reference of a print layout (four
// rounded photo zones drawn, the hole mask read, the padded box encoded as
// PNG) and the clean-up of a synthetic answer (decoded, cropped, gray around
// the zones replaced, JPEG encoded), at 1200 x 1800 and 2400 x 3600. The
// smoothed fill of the fallback is timed apart. Medians beside targets.
//
// Run: vellumo_bench_aibackground [runs]   (default 7)

#include "aibackground/FondIAAtelier.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vellumo;

namespace {

double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

Template layout(int w, int h)
{
    Template t;
    t.canvas = Canvas(Json{{"width", w}, {"height", h}, {"backgroundColor", "#203040"}});
    const double zw = w * 0.4;
    const double zh = h * 0.2;
    int n = 0;
    for (double y : {0.08, 0.32, 0.56})
        for (double x : {0.06, 0.54}) {
            if (++n > 4)
                break;
            t.elements.emplace_back(Json{{"id", "z" + std::to_string(n)}, {"type", "photo_zone"}, {"x", w * x},
                {"y", h * y}, {"width", zw}, {"height", zh}, {"zIndex", n}, {"cornerRadius", 24}});
        }
    return t;
}

// An engine's answer at 2K: a textured background with the zones kept gray.
ImageSourcePtr answerFor(const ReferenceEtTrous& ref, int boxW, int boxH)
{
    QImage reference = QImage::fromData(ref.reference->bytes());
    const QSize size = QSize(boxW, boxH).scaled(2048, 2048, Qt::KeepAspectRatio);
    QImage answer = reference.scaled(size).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < answer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(answer.scanLine(y));
        for (int x = 0; x < answer.width(); ++x)
            if (qGray(line[x]) > 200)
                line[x] = qRgb(180 + (x * 7 + y * 3) % 60, 90 + (x ^ y) % 40, 60);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    answer.save(&buffer, "JPEG", 92);
    const QByteArray b64 = jpeg.toBase64();
    return ImageSource::fromBase64("image/jpeg", std::string_view(b64.constData(), size_t(b64.size())));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    struct Size
    {
        int w, h;
        double targetMs;
    };
    for (const Size s : {Size{1200, 1800, 300}, Size{2400, 3600, 1200}}) {
        const Template t = layout(s.w, s.h);
        const Cadrage k = choisirRatio(s.w, s.h);
        RenderOptions options;
        options.photoZoneStyle = PhotoZoneStyle::Transparent;
        const Template refLayout = FondIAAtelier::modeleDeReference(t);
        ReferenceEtTrous ref;
        const double refMs = medianMs(runs, [&] {
            ref = FondIAAtelier::composerReference(renderLayoutImage(refLayout, options), k);
        });
        const ImageSourcePtr answer = answerFor(ref, k.largeur, k.hauteur);
        const double cleanMs = medianMs(runs, [&] {
            FondIAAtelier::retoucherImage(*answer, k, ref.trous.get(), Remplissage::Aucun);
        });
        const double blendMs = medianMs(runs, [&] {
            FondIAAtelier::retoucherImage(*answer, k, ref.trous.get(), Remplissage::Fondu);
        });
        std::printf("%d x %d: reference %.0f ms + clean-up %.0f ms = %.0f ms (target < %.0f ms); "
                    "clean-up with smoothed zones %.0f ms\n",
            s.w, s.h, refMs, cleanMs, refMs + cleanMs, s.targetMs, blendMs);
    }
    return 0;
}
