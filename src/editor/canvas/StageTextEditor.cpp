#include "editor/canvas/StageTextEditor.h"

#include "imaging/QtColor.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

bool hasCommandModifier(const QKeyEvent* event)
{
    return event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

} // namespace

StageTextEditor::StageTextEditor(const Element& text, const FontFamilyResolver& families, QWidget* parent)
    : QTextEdit(parent), m_id(text.id()), m_original(QString::fromStdString(text.stringOr("content", ""))),
      m_families(families), m_element(text)
{
    setObjectName(QStringLiteral("canvasTextEditor"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Pop-up menus are overlays in this program, never windows of their own.
    setContextMenuPolicy(Qt::NoContextMenu);
    // The stage paints the box under the field: only the glyphs are the field's.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setPlainText(m_original);
    selectAll();
    connect(document(), &QTextDocument::contentsChanged, this, &StageTextEditor::follow);
}

void StageTextEditor::place(const Element& text, const StageTransform& view, const QColor& defaultColour)
{
    m_element = text;
    m_view = view;
    m_placed = true;

    const TextStyle style = TextStyle::of(text);
    const QStringList families = m_families ? m_families(style.fontFamily) : defaultQtFamilies(style.fontFamily);
    const QtTextFace face(families, style.bold, style.italic);
    // The stage draws glyphs at the text's size scaled by the zoom: a
    // fractional size here, not the nearest whole pixel.
    const double size = std::max(1.0, style.drawSize() * view.zoom);
    QFont font = face.font(size);
    font.setPointSizeF(size * 72.0 / std::max(1, logicalDpiY()));
    if (style.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * view.zoom);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.lineThrough);

    const auto stored = text.string("color");
    const QColor colour = stored ? cssToQColor(*stored, defaultColour) : defaultColour;
    // The program's style sheet gives every widget its colour and font:
    // the field's own sheet comes first, its font after it.
    const QString sheet = QStringLiteral("QTextEdit#canvasTextEditor { background: transparent; color: %1; border: none; padding: 0px; }")
                              .arg(colour.name(QColor::HexArgb));
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    setPalette(p);
    setFont(font);
    document()->setDefaultFont(font);

    QTextOption option = document()->defaultTextOption();
    option.setAlignment(style.textAlign == QLatin1String("left")    ? Qt::AlignLeft
                        : style.textAlign == QLatin1String("right") ? Qt::AlignRight
                                                                    : Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    // As the stage: no wrapping in a box too narrow for the insets.
    const double border = std::max(0.0, text.borderWidth());
    setLineWrapMode(text.width() - 2 * border - 2 * TEXT_INSET > 0 ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    setLineHeight(TEXT_LINE_HEIGHT * style.drawSize() * view.zoom);
    follow();
}

void StageTextEditor::setLineHeight(double pixels)
{
    if (pixels == m_lineHeight)
        return;
    m_lineHeight = pixels;
    // A format change is an edit of the document: kept out of the field's
    // own undo history.
    const bool following = std::exchange(m_following, true);
    QTextBlockFormat format;
    format.setLineHeight(pixels, QTextBlockFormat::FixedHeight);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    const bool undo = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(format);
    document()->setUndoRedoEnabled(undo);
    m_following = following;
}

void StageTextEditor::follow()
{
    if (!m_placed || m_following)
        return;
    m_following = true;
    const TextStyle style = TextStyle::of(m_element);
    const QStringList families = m_families ? m_families(style.fontFamily) : defaultQtFamilies(style.fontFamily);
    const QtTextFace face(families, style.bold, style.italic);
    TextStyle current = style;
    current.content = toPlainText();
    const QRectF box(m_element.x(), m_element.y(), m_element.width(), m_element.height());
    const double border = std::max(0.0, m_element.borderWidth());
    const TextLayout layout = layoutText(current, box, border, face);

    const QRect screenBox = m_view.toScreen(box).toAlignedRect();
    const QRect content = m_view.toScreen(layout.contentBox).toAlignedRect();
    const int inset = int(std::lround((border + TEXT_INSET) * m_view.zoom));

    // Where the field's first line has its baseline, from the top of the
    // document, with the field's width.
    setViewportMargins(inset, 0, inset, 0);
    const QRect geometryNow = geometry();
    setGeometry(screenBox.left(), geometryNow.top(), screenBox.width(), std::max(1, geometryNow.height()));
    // A field not shown yet gets its resize later: the width its lines wrap
    // at is set now.
    if (lineWrapMode() == QTextEdit::WidgetWidth)
        document()->setTextWidth(std::max(0, screenBox.width() - 2 * inset));
    QTextBlock first = document()->firstBlock();
    document()->documentLayout()->blockBoundingRect(first);
    double firstBaseline = 0;
    if (QTextLayout* lines = first.layout(); lines && lines->lineCount() > 0) {
        const QTextLine line = lines->lineAt(0);
        firstBaseline = lines->position().y() + line.y() + line.ascent();
    }
    const double wanted = layout.lines.empty() ? content.top() : m_view.toScreen(QPointF(0, layout.lines.front().baseline)).y();
    const int documentTop = int(std::lround(wanted - firstBaseline));
    // The field holds every line: it never scrolls. What lies outside the
    // box does not show, as on the stage.
    const int top = std::min(screenBox.top(), documentTop);
    const int documentHeight = int(std::ceil(document()->size().height()));
    const int bottom = std::max(screenBox.bottom() + 1, documentTop + documentHeight);
    setViewportMargins(inset, documentTop - top, inset, 0);
    setGeometry(screenBox.left(), top, screenBox.width(), bottom - top);
    m_shown = content.translated(-screenBox.left(), -top);
    setMask(QRegion(m_shown));
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_following = false;
}

bool StageTextEditor::event(QEvent* event)
{
    // Claim Ctrl and Escape presses before any shortcut of the window sees them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (hasCommandModifier(key) || key->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void StageTextEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        finish(false);
        return;
    }
    QTextEdit::keyPressEvent(event);
    if (hasCommandModifier(event))
        event->accept();
}

void StageTextEditor::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    finish(true);
}

void StageTextEditor::finish(bool keep)
{
    if (m_finished)
        return;
    m_finished = true;
    const QString text = toPlainText();
    if (keep && text != m_original)
        emit committed(text);
    else
        emit closed();
}

} // namespace vellumo

#include "moc_StageTextEditor.cpp"
