/*
 * Draws and runs one row of the layers panel, either a folder or an element. The row is built once
 * from a LayerRowView and updated in place by apply, which returns early when the view is
 * unchanged. relabel sets the texts and the translated tooltips. restyle turns the view, plus the
 * selection and drag flags, into a space-joined "class" property for the style sheet, and fades
 * hidden or disabled parts. An element's marker is painted by MarkerView; a picture marker is
 * decoded asynchronously, and the answer is dropped when the row or its picture has changed
 * meanwhile. A folder's name can be edited in place through a line edit that takes the label's
 * slot in the layout.
 */
#include "editor/panels/LayerRow.h"

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "imaging/ImageCache.h"
#include "render/GradientStyles.h"
#include "core/Futures.h"

#include <QFuture>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <cmath>
#include <optional>

namespace vellumo {

namespace {

// Extra left margin for an element inside a folder.
constexpr int INDENT = 16;
// Marker side in logical pixels; pictures are decoded at twice this.
constexpr int MARKER = 20;

QToolButton* rowButton(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setProperty("class", QStringLiteral("layer-action"));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Turning fading on keeps whatever effect the widget already has; turning it off removes the
// effect, which Qt deletes.
void setFaded(QWidget* widget, bool faded)
{
    if (!faded) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    if (!widget->graphicsEffect()) {
        auto* effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(0.4);
        widget->setGraphicsEffect(effect);
    }
}

// A picture drawn to fill `side` x `side`, cut to the middle.
QPixmap coverPixmap(const QImage& image, int side, qreal dpr)
{
    // Example: side 20 at dpr 2 gives 40 device pixels; a 400x200 image scales to 80x40 and the
    // middle 40x40 is cut starting at x 20.
    const int px = int(side * dpr);
    QImage scaled = image.scaled(px, px, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage cut = scaled.copy((scaled.width() - px) / 2, (scaled.height() - px) / 2, px, px);
    QPixmap pixmap = QPixmap::fromImage(cut);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

// WCAG's contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Converts an sRGB channel to linear light. Example: white against black gives (1 + 0.05)
        // / (0 + 0.05) = 21.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Below this contrast with the panel a marker gets an outline in the
// theme's text colour (a white text on the light theme's white panel).
constexpr double MARKER_MIN_CONTRAST = 3;

// The marker by kind, painted: a style sheet per row would cost more than
// the whole row when hundreds are built.
class MarkerView : public QWidget
{
public:
    explicit MarkerView(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("layer-marker"));
        setFixedSize(MARKER, MARKER);
    }
    // m_tinted records whether the view gave a colour at all; only tinted markers can get an
    // outline.
    void display(const LayerRowView& view, const QPixmap& picture)
    {
        m_kind = view.marker;
        m_glyph = view.glyph;
        m_colour = paintColour(view.markerColour);
        m_tinted = !view.markerColour.empty();
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        switch (m_kind) {
        case LayerMarker::Picture:
            // A picture not yet decoded shows as a translucent grey rounded square.
            if (!m_picture.isNull()) {
                p.drawPixmap(rect(), m_picture);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(128, 128, 128, 70));
                p.drawRoundedRect(r, 3, 3);
            }
            break;
        case LayerMarker::Glyph: {
            QFont f = font();
            f.setBold(true);
            f.setPixelSize(14);
            p.setFont(f);
            if (const auto outline = outlineColour()) {
                // The glyph's own shape, outlined, then filled over.
                const QFontMetricsF metrics(f);
                const QRectF ink = metrics.tightBoundingRect(m_glyph);
                QPainterPath path;
                // Offsetting by the ink box's centre centres the glyph's visible shape rather than
                // its text box.
                path.addText(r.center() - ink.center(), f, m_glyph);
                p.strokePath(path, QPen(*outline, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.fillPath(path, m_colour);
                break;
            }
            p.setPen(m_colour);
            p.drawText(r, Qt::AlignCenter, m_glyph);
            break;
        }
        case LayerMarker::Square:
            if (const auto outline = outlineColour())
                p.setPen(QPen(*outline, 1));
            else
                p.setPen(Qt::NoPen);
            p.setBrush(m_colour);
            // The 3.5 inset leaves a 13px square centred in the 20px marker.
            p.drawRoundedRect(r.adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
            break;
        }
    }

private:
    // An outline when the marker's colour would vanish into the panel.
    // Emoji bring their own colours.
    std::optional<QColor> outlineColour() const
    {
        if (!m_tinted)
            return std::nullopt;
        QColor panel = Theme::color(QStringLiteral("--bg-secondary"));
        if (!panel.isValid())
            panel = palette().color(QPalette::Window);
        QColor colour = m_colour;
        // Example: white at alpha 0.5 over a black panel is taken as mid grey (0.5, 0.5, 0.5).
        if (colour.alpha() < 255) {
            // Seen over the panel.
            const double a = colour.alphaF();
            colour = QColor::fromRgbF(colour.redF() * a + panel.redF() * (1 - a),
                colour.greenF() * a + panel.greenF() * (1 - a), colour.blueF() * a + panel.blueF() * (1 - a));
        }
        // Example: a white marker on a white panel has ratio 1, below 3, so it gets the
        // text-colour outline.
        if (contrastRatio(colour, panel) >= MARKER_MIN_CONTRAST)
            return std::nullopt;
        return Theme::color(QStringLiteral("--text-primary"));
    }

    LayerMarker m_kind = LayerMarker::Square;
    bool m_tinted = false;
    QString m_glyph;
    QColor m_colour;
    QPixmap m_picture;
};

} // namespace

LayerRow::LayerRow(const LayerRowView& view, ImageCache* images, QThreadPool* pool, QWidget* parent)
    : QFrame(parent)
    , m_view(view)
    , m_images(images)
    , m_pool(pool)
{
    setObjectName(isFolder() ? QStringLiteral("layer-folder") : QStringLiteral("layer-item"));
    setProperty("layerId", QString::fromStdString(view.handle.id));
    setCursor(Qt::OpenHandCursor);
    setFixedHeight(HEIGHT);
    build();
    relabel();
    restyle();
    // Only element rows with a picture marker start a decode.
    if (!isFolder() && m_view.marker == LayerMarker::Picture)
        loadPicture();
    // Relabels whenever the language changes.
    I18n::bind(this, [this] { relabel(); });
}

void LayerRow::build()
{
    auto* row = new QHBoxLayout(this);
    // The left margin is 6, or 22 inside a folder; apply recomputes the same value when inFolder
    // changes.
    row->setContentsMargins(6 + (m_view.inFolder ? INDENT : 0), 0, 4, 0);
    row->setSpacing(6);
    if (isFolder()) {
        m_chevron = rowButton(this, "layer-folder-chevron");
        connect(m_chevron, &QToolButton::clicked, this, &LayerRow::collapseToggled);
        row->addWidget(m_chevron);
        // Folder rows create no marker, so every use of m_marker is guarded by isFolder.
        m_icon = new QLabel(QStringLiteral("📁"), this);
        m_icon->setObjectName(QStringLiteral("layer-folder-icon"));
        row->addWidget(m_icon);
    } else {
        auto* grip = new QLabel(QStringLiteral("≡"), this);
        grip->setObjectName(QStringLiteral("layer-grip"));
        row->addWidget(grip);
        m_marker = new MarkerView(this);
        row->addWidget(m_marker);
    }
    m_name = new QLabel(this);
    m_name->setObjectName(isFolder() ? QStringLiteral("layer-folder-name") : QStringLiteral("layer-name"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setMinimumWidth(20);
    // The Ignored horizontal policy lets a long name shrink instead of widening the row.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_name, 1);

    m_hide = rowButton(this, "layer-hide");
    connect(m_hide, &QToolButton::clicked, this, &LayerRow::hideToggled);
    row->addWidget(m_hide);
    m_lock = rowButton(this, "layer-lock");
    connect(m_lock, &QToolButton::clicked, this, &LayerRow::lockToggled);
    row->addWidget(m_lock);
    m_delete = rowButton(this, "layer-delete");
    m_delete->setText(QStringLiteral("🗑️"));
    connect(m_delete, &QToolButton::clicked, this, &LayerRow::deleteRequested);
    row->addWidget(m_delete);
}

void LayerRow::apply(const LayerRowView& view)
{
    // An equal view skips relabelling and restyling altogether.
    if (view == m_view)
        return;
    // Compared before m_view is overwritten.
    const bool pictureChanged = view.picture != m_view.picture || view.marker != m_view.marker;
    const bool indentChanged = view.inFolder != m_view.inFolder;
    m_view = view;
    if (indentChanged)
        layout()->setContentsMargins(6 + (m_view.inFolder ? INDENT : 0), 0, 4, 0);
    if (pictureChanged) {
        // Drops the old picture at once; restyle below then shows the placeholder until the new
        // decode answers.
        m_picture = QPixmap();
        if (!isFolder() && m_view.marker == LayerMarker::Picture)
            loadPicture();
    }
    relabel();
    restyle();
}

void LayerRow::relabel()
{
    if (isFolder()) {
        // The hidden label keeps its old text while renaming.
        if (!isRenaming())
            m_name->setText(QString::fromStdString(m_view.folderName));
        m_name->setToolTip(I18n::t(QStringLiteral("layers.folderRename")));
        m_chevron->setText(m_view.collapsed ? QStringLiteral("▸") : QStringLiteral("▾"));
        const QString chevron = m_view.collapsed ? I18n::t(QStringLiteral("layers.folderExpand"))
                                                 : I18n::t(QStringLiteral("layers.folderCollapse"));
        m_chevron->setToolTip(chevron);
        m_chevron->setAccessibleName(chevron);
        const QString eye = m_view.hidden ? I18n::t(QStringLiteral("layers.folderShow"))
                                          : I18n::t(QStringLiteral("layers.folderHide"));
        m_hide->setToolTip(eye);
        m_hide->setAccessibleName(eye);
        const QString lock = m_view.locked ? I18n::t(QStringLiteral("layers.folderUnlock"))
                                           : I18n::t(QStringLiteral("layers.folderLock"));
        m_lock->setToolTip(lock);
        m_lock->setAccessibleName(lock);
        m_delete->setToolTip(I18n::t(QStringLiteral("layers.folderDeleteTitle")));
        m_delete->setAccessibleName(I18n::t(QStringLiteral("layers.folderDelete")));
    } else {
        // An element's name is a translation key filled with its photo index.
        m_name->setText(I18n::t(m_view.nameKey, {{QStringLiteral("index"), m_view.photoIndex}}));
        const QString eye = m_view.hidden ? I18n::t(QStringLiteral("layers.show")) : I18n::t(QStringLiteral("layers.hide"));
        m_hide->setToolTip(eye);
        m_hide->setAccessibleName(eye);
        const QString lock = m_view.locked ? I18n::t(QStringLiteral("layers.unlock")) : I18n::t(QStringLiteral("layers.lock"));
        m_lock->setToolTip(lock);
        m_lock->setAccessibleName(lock);
        m_delete->setToolTip(I18n::t(QStringLiteral("layers.deleteTitle")));
        m_delete->setAccessibleName(I18n::t(QStringLiteral("layers.deleteTitle")));
    }
}

void LayerRow::restyle()
{
    const QString base = isFolder() ? QStringLiteral("layer-folder") : QStringLiteral("layer-item");
    QStringList classes{base};
    if (!isFolder() && m_view.inFolder)
        classes << QStringLiteral("layer-item-in-folder");
    if (m_selected && !isFolder())
        classes << QStringLiteral("layer-item-selected");
    if (m_view.hidden)
        classes << base + QStringLiteral("-hidden");
    if (m_view.locked)
        classes << base + QStringLiteral("-locked");
    if (isFolder() && m_view.collapsed)
        classes << QStringLiteral("layer-folder-collapsed");
    if (m_dragging)
        classes << base + QStringLiteral("-dragging");
    if (m_dragOver)
        classes << base + QStringLiteral("-drag-over");
    const QString joined = classes.join(QLatin1Char(' '));
    // Unpolishing and polishing is what makes the new classes take effect, so it runs only when
    // the list really changed.
    if (property("class").toString() != joined) {
        setProperty("class", joined);
        style()->unpolish(this);
        style()->polish(this);
    }

    // Folders always show the eye; elements only when canHide.
    m_hide->setVisible(isFolder() || m_view.canHide);
    m_hide->setText(m_view.hidden ? QStringLiteral("🙈") : QStringLiteral("👁"));
    m_lock->setText(m_view.locked ? QStringLiteral("🔒") : QStringLiteral("🔓"));
    // Folders can always be deleted; elements only when editable.
    m_delete->setEnabled(isFolder() || m_view.editable);
    // Emoji ignore the text colour: a disabled button is faded instead.
    setFaded(m_delete, !m_delete->isEnabled());
    setFaded(m_name, m_view.hidden);
    setFaded(isFolder() ? m_icon : m_marker, m_view.hidden);

    // Passes the current picture, which may still be null.
    if (!isFolder())
        static_cast<MarkerView*>(m_marker)->display(m_view, m_picture);
    // Half opacity while it is the drag's source.
    if (m_dragging) {
        // Each restyle while dragging installs a fresh effect; Qt deletes the one it replaces.
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.5);
        setGraphicsEffect(effect);
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    update();
}

void LayerRow::loadPicture()
{
    if (!m_images || !m_view.picture)
        return;
    // Captured so that an answer for an older picture can be recognised and dropped.
    const ImageSourcePtr wanted = m_view.picture;
    const qreal dpr = devicePixelRatioF();
    QPointer<LayerRow> self(this);
    // Decodes at twice the marker's size. Errors are swallowed, so a failed decode leaves the
    // placeholder.
    whenSettled(
        m_images->decodeAsync(wanted, QSize(MARKER * 2, MARKER * 2), m_pool), this, "marqueur de calque",
        [self, wanted, dpr](ImagePtr image) {
            // Ignored when the row is gone, its picture changed meanwhile, or nothing usable was
            // decoded.
            if (!self || self->m_view.picture != wanted || !image || image->isNull())
                return;
            self->m_picture = coverPixmap(*image, MARKER, dpr);
            static_cast<MarkerView*>(self->m_marker)->display(self->m_view, self->m_picture);
        },
        [](const std::exception_ptr&) {});
}

void LayerRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    restyle();
}

void LayerRow::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    restyle();
}

void LayerRow::setDragOver(bool dragOver)
{
    if (dragOver == m_dragOver)
        return;
    m_dragOver = dragOver;
    restyle();
}

void LayerRow::mousePressEvent(QMouseEvent* event)
{
    // While renaming, presses fall through to QFrame so the field keeps working.
    if (event->button() == Qt::LeftButton && !isRenaming()) {
        event->accept();
        emit pressed(int(event->globalPosition().y()));
        return;
    }
    QFrame::mousePressEvent(event);
}

void LayerRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only a double click on a folder's name starts renaming.
    if (isFolder() && m_name->geometry().contains(event->position().toPoint())) {
        startRename();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

void LayerRow::startRename()
{
    // A second start while renaming does nothing, so at most one field exists.
    if (!isFolder() || isRenaming())
        return;
    m_renameField = new QLineEdit(this);
    m_renameField->setObjectName(QStringLiteral("layer-folder-rename"));
    m_renameField->setText(QString::fromStdString(m_view.folderName));
    I18n::bindAccessibleName(m_renameField, Tr(QStringLiteral("layers.folderNameLabel")));
    m_renameField->installEventFilter(this);
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The field takes the label's slot in the layout; the label is hidden, not deleted.
    row->replaceWidget(m_name, m_renameField);
    m_name->hide();
    m_renameField->show();
    m_renameField->selectAll();
    m_renameField->setFocus(Qt::OtherFocusReason);
}

void LayerRow::finishRename(bool write)
{
    if (!m_renameField)
        return;
    QLineEdit* field = m_renameField;
    // Cleared first so that the FocusOut raised by hiding the field finds no field and does not
    // finish a second time.
    m_renameField = nullptr;
    const QString name = field->text().trimmed();
    field->removeEventFilter(this);
    static_cast<QHBoxLayout*>(layout())->replaceWidget(field, m_name);
    field->hide();
    // deleteLater, because this can run inside the field's own event handling.
    field->deleteLater();
    m_name->show();
    // Escape, or a name that is empty once trimmed, restores the label without emitting renamed.
    if (write && !name.isEmpty())
        emit renamed(name);
}

bool LayerRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_renameField) {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            const bool escape = key->key() == Qt::Key_Escape;
            if (enter || escape) {
                // The field's own keys: no shortcut of the page may take them.
                event->accept();
                // Only the KeyPress ends the rename; the ShortcutOverride is just claimed so that
                // the KeyPress reaches the field.
                if (event->type() == QEvent::KeyPress)
                    finishRename(enter);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field keeps the name, as Enter does.
            finishRename(true);
        }
    }
    return QFrame::eventFilter(watched, event);
}

void LayerRow::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter p(this);
    // Paints the style sheet's background for the row's current classes before the drop line and
    // the frame.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    if (m_dragOver) {
        // The drop line: over an element's top edge, under a folder's bottom edge.
        const QColor accent = Theme::color(QStringLiteral("--accent-primary"));
        const int y = isFolder() ? height() - 2 : 0;
        p.fillRect(QRect(0, y, width(), 2), accent);
    }
    QFrame::paintEvent(event);
}

} // namespace vellumo

#include "moc_LayerRow.cpp"
