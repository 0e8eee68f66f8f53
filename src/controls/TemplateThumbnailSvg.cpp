/*
 * Shows a template's schematic as a fixed-size widget that screen readers skip. Every change of
 * entry or size limit goes through relayout. relayout rebuilds the schematic, drops the cached
 * raster and fixes the widget's size to templateThumbnailSize. paintEvent then renders the raster
 * at the current device pixel ratio and reuses it until either changes.
 */
#include "controls/TemplateThumbnailSvg.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <mutex>

namespace vellumo {
namespace {

// Screen readers skip the schematic: it repeats what the card's label says.
class DecorativeImage : public QAccessibleWidget
{
public:
    explicit DecorativeImage(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    // Empty text means nothing is announced even if a reader reaches the widget.
    QString text(QAccessible::Text) const override { return {}; }
};

// Answers only for TemplateThumbnailSvg objects; returning null leaves every other object to Qt's
// other factories.
QAccessibleInterface* decorativeFactory(const QString&, QObject* object)
{
    if (auto* w = qobject_cast<TemplateThumbnailSvg*>(object))
        return new DecorativeImage(w);
    return nullptr;
}

} // namespace

TemplateThumbnailSvg::TemplateThumbnailSvg(TemplateCatalogEntry entry, QWidget* parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
{
    // The factory is installed once per process, when the first thumbnail is built.
    static std::once_flag factoryInstalled;
    std::call_once(factoryInstalled, [] { QAccessible::installFactory(&decorativeFactory); });
    setObjectName(QStringLiteral("TemplateThumbnailSvg"));
    setProperty("class", QStringLiteral("tt-svg"));
    setFocusPolicy(Qt::NoFocus);
    relayout();
}

void TemplateThumbnailSvg::setEntry(TemplateCatalogEntry entry)
{
    m_entry = std::move(entry);
    relayout();
}

void TemplateThumbnailSvg::setMaxWidth(int width)
{
    m_maxWidth = width;
    relayout();
}

void TemplateThumbnailSvg::setMaxHeight(int height)
{
    m_maxHeight = height;
    relayout();
}

QSize TemplateThumbnailSvg::sizeHint() const
{
    return templateThumbnailSize(m_entry, m_maxWidth, m_maxHeight);
}

void TemplateThumbnailSvg::relayout()
{
    m_schematic = templateSchematic(m_entry);
    // An empty raster makes the next paint render afresh.
    m_raster = QPixmap();
    // A fixed size stops layouts from stretching the widget, so the raster fits size() until the
    // next relayout.
    setFixedSize(sizeHint());
    update();
}

void TemplateThumbnailSvg::paintEvent(QPaintEvent*)
{
    // A gallery repaints dozens of these while it scrolls: each keeps its
    // raster, drawn again only when its entry, size or screen changes.
    const qreal ratio = devicePixelRatioF();
    if (m_raster.isNull() || m_raster.devicePixelRatio() != ratio)
        m_raster = templateSchematicRaster(m_schematic, size(), ratio);
    QPainter(this).drawPixmap(0, 0, m_raster);
}

} // namespace vellumo

#include "moc_TemplateThumbnailSvg.cpp"
