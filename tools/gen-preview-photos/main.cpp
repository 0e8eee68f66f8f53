// Draws the sample preview photos: for each theme, orientation and people
// count, four pictures of drawn figures (no photograph, no real person)
// framed as a photobooth would, written as JPEG under
// <output>/<theme>_<orientation>_<people>/<n>.jpg.
//
//   gen-preview-photos [output folder [contact sheet.png]]
//
// The contact sheet shows the written files, one row per theme and
// orientation, to look them over at a glance.
// The drawing is seeded per picture, so a run gives the same files.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cstdio>
#include <vector>

namespace {

// The largest size a JPEG may have, 80 KiB (81920 bytes). encode lowers the quality until a
// picture fits, and main stops the whole run on any picture that still does not fit at the lowest
// quality.
constexpr int MAX_BYTES = 80 * 1024;
// The first JPEG quality encode tries. It steps down by 5 to at least 40, so a picture gets at
// most nine tries: 80, 75, …, 40.
constexpr int START_QUALITY = 80;

// One output frame. name goes into the folder name and the seed string, and width and height are
// the pixel size.
struct Size
{
    const char* name;
    int width;
    int height;
};
// Only landscape (1200 > 800 × 1.15 = 920) counts as wide in drawPhoto. Square (1000 is not above
// 1150) and portrait are framed as narrow.
const Size ORIENTATIONS[] = {{"landscape", 1200, 800}, {"portrait", 800, 1200}, {"square", 1000, 1000}};
// Any theme other than "wedding" or "sport" takes the studio backdrop and the prop branch of
// makePerson. "generic" is handled that way.
const char* const THEMES[] = {"generic", "wedding", "sport"};
// Of these counts, only 4 can be split into two rows, and only in a frame that is not wide.
const int PEOPLE[] = {1, 2, 4};

// Palettes that makePerson picks from uniformly with rng.bounded(size).
const QColor SKIN[] = {QColor("#f6d7c3"), QColor("#eac09a"), QColor("#d39e73"), QColor("#b07a4f"),
    QColor("#8a5a3b"), QColor("#5e3b26")};
const QColor HAIR[] = {QColor("#2b1d14"), QColor("#5a3a22"), QColor("#a0652f"), QColor("#d8b46a"),
    QColor("#1b1b1b"), QColor("#8e8e8e"), QColor("#b5472e")};
// Used for both top and accent, so the two can come out the same colour.
const QColor CASUAL[] = {QColor("#3f7fbf"), QColor("#e07a5f"), QColor("#81b29a"), QColor("#f2cc8f"),
    QColor("#6d597a"), QColor("#e5e5e5"), QColor("#2a9d8f"), QColor("#e76f51")};

// One figure's look, filled by makePerson and read by drawPerson. The int fields are codes; values
// outside those listed fall through to the plain drawing, or draw no hair for hairStyle.
struct Person
{
    QColor skin;
    QColor hair;
    int hairStyle = 0;   // 0 short, 1 long, 2 bun, 3 curly, 4 bald
    QColor top;
    QColor accent;
    int armPose = 0;     // 0 down, 1 left raised, 2 right raised, 3 both raised
    double tilt = 0;     // head tilt, degrees
    // Theme dress: 0 casual, 1 bride (white dress, veil, bouquet), 2 suit, 3 jersey.
    int outfit = 0;
    // Jersey number, drawn only when outfit is 3. makePerson sets it to 1..23.
    int number = 0;
    int prop = 0;        // generic props: 0 none, 1 glasses, 2 moustache, 3 hat
};

// One figure, standing at `base` (bottom centre of the frame), `h` tall to
// the shoulders' bottom edge of the picture.
void drawPerson(QPainter& p, const Person& who, QPointF centre, double unit)
{
    // Every measure scales with unit. Example: with unit 100, the head has radius 55 and its
    // centre sits 125 px above centre, the shoulders span 190 px, and the body top is 45 px above
    // centre.
    const double headR = unit * 0.55;
    const QPointF head(centre.x(), centre.y() - unit * 1.25);
    const double shoulderW = unit * 1.9;
    const double bodyTop = centre.y() - unit * 0.45;

    // Body: a rounded trapezoid down past the bottom of the picture.
    QPainterPath body;
    // The body runs from the shoulders down to 3 units below centre and flares to 0.62 of the
    // shoulder width. drawPhoto puts a single or front row's centre at most 1.55 units above the
    // bottom, so the hem lands about 1.45 units outside the image.
    body.moveTo(centre.x() - shoulderW / 2, bodyTop + unit * 0.35);
    body.quadTo(centre.x() - shoulderW / 2, bodyTop, centre.x() - shoulderW * 0.25, bodyTop);
    body.lineTo(centre.x() + shoulderW * 0.25, bodyTop);
    body.quadTo(centre.x() + shoulderW / 2, bodyTop, centre.x() + shoulderW / 2, bodyTop + unit * 0.35);
    body.lineTo(centre.x() + shoulderW * 0.62, centre.y() + unit * 3);
    body.lineTo(centre.x() - shoulderW * 0.62, centre.y() + unit * 3);
    body.closeSubpath();

    // Arms behind the body when down, raised ones in front.
    auto arm = [&](int side, bool raised) {
        // The bride's arms are bare, so they take the skin colour. Every other outfit colours the
        // arms with `top`.
        QPen pen(who.outfit == 1 ? who.skin : who.top, unit * 0.38, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QPointF shoulder(centre.x() + side * shoulderW * 0.42, bodyTop + unit * 0.25);
        // A raised hand ends 1.6 units above the shoulder and 0.7 outward. A lowered one ends 1.8
        // below and 0.35 outward. The elbow is only a curve control point, so the stroke never
        // passes through it.
        const QPointF hand = raised ? QPointF(shoulder.x() + side * unit * 0.7, shoulder.y() - unit * 1.6)
                                    : QPointF(shoulder.x() + side * unit * 0.35, shoulder.y() + unit * 1.8);
        const QPointF elbow = raised ? QPointF(shoulder.x() + side * unit * 0.9, shoulder.y() - unit * 0.5)
                                     : QPointF(shoulder.x() + side * unit * 0.4, shoulder.y() + unit * 0.9);
        QPainterPath path(shoulder);
        path.quadTo(elbow, hand);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(who.skin);
        p.drawEllipse(hand, unit * 0.2, unit * 0.2);
        return hand;
    };
    // armPose 3 sets both flags, 1 only the left and 2 only the right. Any other value leaves both
    // arms down.
    const bool leftUp = who.armPose == 1 || who.armPose == 3;
    const bool rightUp = who.armPose == 2 || who.armPose == 3;

    // No pen, so the body and the details below are filled with no outline.
    p.setPen(Qt::NoPen);
    // The bride and the suit have fixed colours. Casual clothes and jerseys use `top`, which for a
    // jersey is the kit colour.
    QColor clothes = who.top;
    if (who.outfit == 1)
        clothes = QColor("#fbf8f1");
    else if (who.outfit == 2)
        clothes = QColor("#23262e");
    p.setBrush(clothes);
    p.drawPath(body);
    if (who.outfit == 1) {
        // Bodice line and a lace hem.
        p.setPen(QPen(QColor("#e8dccb"), unit * 0.05));
        p.drawLine(QPointF(centre.x() - shoulderW * 0.4, bodyTop + unit * 0.9),
            QPointF(centre.x() + shoulderW * 0.4, bodyTop + unit * 0.9));
        // The pen is switched off again so that later fills stay unoutlined.
        p.setPen(Qt::NoPen);
    } else if (who.outfit == 2) {
        // Shirt, tie, lapels.
        QPainterPath shirt;
        // A white V from the neckline down to 1.3 units, with the tie filled over it in the accent
        // colour. A small pale-pink dot then goes on the left chest.
        shirt.moveTo(centre.x() - unit * 0.35, bodyTop);
        shirt.lineTo(centre.x() + unit * 0.35, bodyTop);
        shirt.lineTo(centre.x(), bodyTop + unit * 1.3);
        shirt.closeSubpath();
        p.setBrush(QColor("#ffffff"));
        p.drawPath(shirt);
        p.setBrush(who.accent);
        QPainterPath tie;
        tie.moveTo(centre.x() - unit * 0.09, bodyTop + unit * 0.08);
        tie.lineTo(centre.x() + unit * 0.09, bodyTop + unit * 0.08);
        tie.lineTo(centre.x() + unit * 0.12, bodyTop + unit * 0.9);
        tie.lineTo(centre.x(), bodyTop + unit * 1.05);
        tie.lineTo(centre.x() - unit * 0.12, bodyTop + unit * 0.9);
        tie.closeSubpath();
        p.drawPath(tie);
        p.setBrush(QColor("#fbe3e8"));
        p.drawEllipse(QPointF(centre.x() - unit * 0.6, bodyTop + unit * 0.55), unit * 0.12, unit * 0.12);
    } else if (who.outfit == 3) {
        // Jersey: stripe and number.
        p.setBrush(who.accent);
        // The stripe spans 1.1 shoulder widths at chest height, in the kit's second colour.
        p.drawRect(QRectF(centre.x() - shoulderW * 0.55, bodyTop + unit * 0.45, shoulderW * 1.1, unit * 0.22));
        QFont font;
        font.setBold(true);
        // The pixel size is truncated to int. For example, unit 130.4 gives 123 px, centred in a
        // box 2 units wide and 1.2 units tall.
        font.setPixelSize(int(unit * 0.95));
        p.setFont(font);
        p.setPen(QColor("#ffffff"));
        p.drawText(QRectF(centre.x() - unit, bodyTop + unit * 0.75, unit * 2, unit * 1.2), Qt::AlignCenter,
            QString::number(who.number));
        p.setPen(Qt::NoPen);
    } else {
        // Casual: a round neckline.
        p.setBrush(who.top.darker(125));
        // Qt angles are in sixteenths of a degree and run counter-clockwise. A start of 180° with
        // a span of 180° therefore fills the lower half of the ellipse, which gives a darker
        // semicircle under the neckline.
        p.drawChord(QRectF(centre.x() - unit * 0.35, bodyTop - unit * 0.2, unit * 0.7, unit * 0.5), 180 * 16, 180 * 16);
    }

    // Neck and head.
    p.setBrush(who.skin.darker(108));
    // The neck is drawn before the head and is not rotated, so the tilted head covers its top.
    p.drawRect(QRectF(head.x() - unit * 0.2, head.y() + headR * 0.6, unit * 0.4, unit * 0.45));
    // From here to the restore below, coordinates are relative to the head centre and rotated by
    // the tilt. Hair, veil, face and props all tilt together. The save and restore must stay
    // paired.
    p.save();
    p.translate(head);
    p.rotate(who.tilt);

    // Long hair and veils fall behind the head.
    if (who.hairStyle == 1) {
        p.setBrush(who.hair);
        p.drawRoundedRect(QRectF(-headR * 1.15, -headR * 0.9, headR * 2.3, headR * 2.6), headR, headR);
    }
    if (who.outfit == 1) {
        // A white veil with alpha 150, so the backdrop shows through it.
        p.setBrush(QColor(255, 255, 255, 150));
        QPainterPath veil;
        veil.moveTo(-headR * 0.9, -headR * 0.6);
        veil.cubicTo(-headR * 2.2, headR * 1.5, -headR * 1.8, headR * 3.2, -headR * 1.4, headR * 3.6);
        veil.lineTo(headR * 1.4, headR * 3.6);
        veil.cubicTo(headR * 1.8, headR * 3.2, headR * 2.2, headR * 1.5, headR * 0.9, -headR * 0.6);
        veil.closeSubpath();
        p.drawPath(veil);
    }
    p.setBrush(who.skin);
    // The face is 0.92 of headR wide and headR tall, so it is slightly taller than it is wide.
    p.drawEllipse(QPointF(), headR * 0.92, headR);
    // Ears.
    p.drawEllipse(QPointF(-headR * 0.92, headR * 0.05), headR * 0.14, headR * 0.2);
    p.drawEllipse(QPointF(headR * 0.92, headR * 0.05), headR * 0.14, headR * 0.2);

    p.setBrush(who.hair);
    // Styles 0 and 1 share the same cap: the upper half of an ellipse, 0° to 180°. Style 2 has a
    // slightly shorter cap and a bun on top. Style 3 has nine curls. Style 4 (bald) and any other
    // value draw nothing.
    switch (who.hairStyle) {
    case 0:
    case 1:
        p.drawChord(QRectF(-headR * 0.98, -headR * 1.08, headR * 1.96, headR * 1.5), 0, 180 * 16);
        break;
    case 2:
        p.drawChord(QRectF(-headR * 0.98, -headR * 1.08, headR * 1.96, headR * 1.4), 0, 180 * 16);
        p.drawEllipse(QPointF(0, -headR * 1.12), headR * 0.42, headR * 0.36);
        break;
    case 3:
        for (int i = 0; i < 9; ++i) {
            // For i = 0..8 the angle runs from 1.05π to 1.95π (189° to 351°). There sin is
            // negative, so with y pointing down the curls ring the top of the head.
            const double a = M_PI * (1.05 + i * 0.9 / 8);
            p.drawEllipse(QPointF(std::cos(a) * headR * 0.85, std::sin(a) * headR * 0.85), headR * 0.38, headR * 0.38);
        }
        break;
    default:
        break;
    }
    if (who.outfit == 1) {
        // A flower crown holding the veil.
        const QColor flowers[] = {QColor("#f4b6c2"), QColor("#ffffff"), QColor("#f7cad0")};
        // Five flowers 0.35 headR apart, running from -0.7 to +0.7 headR. The odd ones sit 0.05
        // headR higher, and the three colours repeat.
        for (int i = 0; i < 5; ++i) {
            p.setBrush(flowers[i % 3]);
            p.drawEllipse(QPointF(-headR * 0.7 + i * headR * 0.35, -headR * 0.82 - (i % 2) * headR * 0.05),
                headR * 0.16, headR * 0.16);
        }
    }

    // A simple face: two dots and a smile, nothing more.
    p.setBrush(QColor("#2a2a2a"));
    p.drawEllipse(QPointF(-headR * 0.32, -headR * 0.02), headR * 0.08, headR * 0.1);
    p.drawEllipse(QPointF(headR * 0.32, -headR * 0.02), headR * 0.08, headR * 0.1);
    p.setPen(QPen(QColor("#7a2e2e"), headR * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The arc starts at 200° and spans 140°, ending at 340°. That is the lower part of the
    // ellipse, so it reads as a smile. It is followed by two translucent cheek spots.
    p.drawArc(QRectF(-headR * 0.35, headR * 0.1, headR * 0.7, headR * 0.45), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 120, 120, 70));
    p.drawEllipse(QPointF(-headR * 0.55, headR * 0.3), headR * 0.15, headR * 0.1);
    p.drawEllipse(QPointF(headR * 0.55, headR * 0.3), headR * 0.15, headR * 0.1);

    // Booth props held to the face.
    if (who.prop == 1) {
        p.setPen(QPen(QColor("#111111"), headR * 0.1));
        p.setBrush(QColor(255, 80, 160, 200));
        p.drawEllipse(QPointF(-headR * 0.34, -headR * 0.02), headR * 0.3, headR * 0.24);
        p.drawEllipse(QPointF(headR * 0.34, -headR * 0.02), headR * 0.3, headR * 0.24);
        p.drawLine(QPointF(-headR * 0.05, -headR * 0.05), QPointF(headR * 0.05, -headR * 0.05));
        p.setPen(Qt::NoPen);
    } else if (who.prop == 2) {
        p.setBrush(QColor("#3b2314"));
        p.drawEllipse(QPointF(-headR * 0.22, headR * 0.3), headR * 0.26, headR * 0.11);
        p.drawEllipse(QPointF(headR * 0.22, headR * 0.3), headR * 0.26, headR * 0.11);
    } else if (who.prop == 3) {
        p.setBrush(QColor("#222222"));
        p.drawRect(QRectF(-headR * 0.55, -headR * 1.75, headR * 1.1, headR * 0.85));
        p.drawRect(QRectF(-headR * 0.95, -headR * 0.95, headR * 1.9, headR * 0.16));
        p.setBrush(who.accent);
        p.drawRect(QRectF(-headR * 0.55, -headR * 1.12, headR * 1.1, headR * 0.16));
    }
    // The restore comes before the arms, so the shoulders and hands are not rotated with the head.
    p.restore();

    // Arms last, then what the hands hold.
    const QPointF left = arm(-1, leftUp);
    const QPointF right = arm(1, rightUp);
    p.setPen(Qt::NoPen);
    if (who.outfit == 1) {
        // The bouquet, held low in front.
        const QPointF at(centre.x() + unit * 0.1, bodyTop + unit * 1.7);
        p.setBrush(QColor("#5b8c51"));
        p.drawEllipse(at, unit * 0.5, unit * 0.42);
        const QColor petals[] = {QColor("#f4b6c2"), QColor("#ffffff"), QColor("#e98fa5"), QColor("#fde2e4")};
        for (int i = 0; i < 7; ++i) {
            p.setBrush(petals[i % 4]);
            const double a = i * 2 * M_PI / 7;
            p.drawEllipse(at + QPointF(std::cos(a) * unit * 0.25, std::sin(a) * unit * 0.2), unit * 0.17, unit * 0.17);
        }
    }
    // Only figures with a prop, which makePerson gives only outside the wedding and sport themes,
    // and with at least one arm raised hold a sign. The sign goes in the left hand if that arm is
    // up, and the stick rises 0.5 unit from the hand.
    if (who.prop > 0 && (leftUp || rightUp)) {
        // A sign on a stick.
        const QPointF hand = leftUp ? left : right;
        p.setPen(QPen(QColor("#8d6e63"), unit * 0.07));
        p.drawLine(hand, hand - QPointF(0, unit * 0.5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#ffffff"));
        p.drawRoundedRect(QRectF(hand.x() - unit * 0.5, hand.y() - unit * 1.1, unit * 1.0, unit * 0.6), unit * 0.15,
            unit * 0.15);
        p.setBrush(who.accent);
        p.drawEllipse(QPointF(hand.x() - unit * 0.2, hand.y() - unit * 0.8), unit * 0.08, unit * 0.08);
        p.drawEllipse(QPointF(hand.x() + unit * 0.2, hand.y() - unit * 0.8), unit * 0.08, unit * 0.08);
    }
}

void drawWeddingBackdrop(QPainter& p, QSize size, QRandomGenerator& rng, int variant)
{
    const QColor ivory[] = {QColor("#fbf6ec"), QColor("#f8efe6"), QColor("#fdf3f0"), QColor("#f6f0e4")};
    const QColor blush[] = {QColor("#f3d3d3"), QColor("#f6dcd6"), QColor("#eecfd4"), QColor("#f4e0d2")};
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, ivory[variant]);
    g.setColorAt(1, blush[variant]);
    p.fillRect(QRect(QPoint(), size), g);
    // The flower arch.
    const double w = size.width(), h = size.height();
    // The arch is the upper half of an ellipse. Example for 1200×800: the centre is (600, 576)
    // with radii 552 and 496, so the top of the arch is at y 80.
    const QPointF c(w / 2, h * 0.72);
    const double rx = w * 0.46, ry = h * 0.62;
    p.setPen(QPen(QColor("#c9b79c"), std::min(w, h) * 0.02));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    const QColor flowers[] = {QColor("#f4b6c2"), QColor("#ffffff"), QColor("#e98fa5"), QColor("#fde2e4"),
        QColor("#a3c4a0")};
    // Seventy flowers at random angles between 0.02π and 0.98π, each pushed ±4% off the arch
    // radius. The minus on sin puts them on the upper arc. Each radius is 1.8–4% of the shorter
    // side. Every flower takes four rng draws, so changing the count shifts every figure drawn
    // afterwards.
    for (int i = 0; i < 70; ++i) {
        const double a = M_PI * (0.02 + 0.96 * rng.generateDouble());
        const double jitter = 1 + (rng.generateDouble() - 0.5) * 0.08;
        const QPointF at(c.x() + std::cos(a) * rx * jitter, c.y() - std::sin(a) * ry * jitter);
        p.setBrush(flowers[rng.bounded(5)]);
        const double r = std::min(w, h) * (0.018 + rng.generateDouble() * 0.022);
        p.drawEllipse(at, r, r);
    }
    // Soft floor.
    p.setBrush(QColor(255, 255, 255, 90));
    // A translucent white band over the bottom 14% of the picture.
    p.drawRect(QRectF(0, h * 0.86, w, h * 0.14));
}

void drawSportBackdrop(QPainter& p, QSize size, QRandomGenerator& rng, int variant)
{
    const double w = size.width(), h = size.height();
    const QColor stands[] = {QColor("#2f3b52"), QColor("#3b2f4f"), QColor("#24404a"), QColor("#443a2e")};
    // The stands fill the top half and the pitch fills the bottom half, so the two together cover
    // the whole image.
    p.fillRect(QRectF(0, 0, w, h * 0.5), stands[variant]);
    // The crowd: rows of small heads and shirts.
    const QColor crowd[] = {QColor("#e63946"), QColor("#f1faee"), QColor("#ffb703"), QColor("#219ebc"),
        QColor("#fb8500"), QColor("#8ecae6")};
    // Rows start at 4% of the height and repeat every 5.5% while below 46%, which gives eight rows
    // (the last at 42.5%). Each row begins at a random 0–19 px offset and steps 2.8% of the width.
    for (double y = h * 0.04; y < h * 0.46; y += h * 0.055)
        for (double x = rng.bounded(20); x < w; x += w * 0.028) {
            p.setPen(Qt::NoPen);
            p.setBrush(crowd[rng.bounded(6)]);
            p.drawEllipse(QPointF(x, y), w * 0.009, h * 0.014);
        }
    // The pitch.
    QLinearGradient g(0, h * 0.5, 0, h);
    g.setColorAt(0, QColor("#3f9b45"));
    g.setColorAt(1, QColor("#2f7d35"));
    p.fillRect(QRectF(0, h * 0.5, w, h * 0.5), g);
    // Only odd i lighten their sixth of the pitch, so three of the six stripes are paler.
    for (int i = 0; i < 6; ++i)
        if (i % 2)
            p.fillRect(QRectF(i * w / 6, h * 0.5, w / 6, h * 0.5), QColor(255, 255, 255, 18));
    p.setPen(QPen(QColor(255, 255, 255, 200), std::min(w, h) * 0.008));
    // A touchline at 56% of the height and a centre ellipse at 78%, both stroked with no fill.
    p.drawLine(QPointF(0, h * 0.56), QPointF(w, h * 0.56));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w / 2, h * 0.78), w * 0.18, h * 0.1);
}

// A white disc with a dark outline, a central pentagon with one point straight up (starting at
// -π/2), and five dark dots at 0.82 r, one under each pentagon point.
void drawBall(QPainter& p, QPointF at, double r)
{
    p.setPen(QPen(QColor("#222222"), r * 0.06));
    p.setBrush(QColor("#ffffff"));
    p.drawEllipse(at, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#222222"));
    QPolygonF pentagon;
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 2 * M_PI / 5;
        pentagon << at + QPointF(std::cos(a) * r * 0.35, std::sin(a) * r * 0.35);
    }
    p.drawPolygon(pentagon);
    for (int k = 0; k < 5; ++k) {
        const double a = -M_PI / 2 + k * 2 * M_PI / 5;
        p.drawEllipse(at + QPointF(std::cos(a) * r * 0.82, std::sin(a) * r * 0.82), r * 0.16, r * 0.16);
    }
}

// The only backdrop that takes no rng, so studio photos use the generator for the figures alone.
void drawStudioBackdrop(QPainter& p, QSize size, int variant)
{
    const QColor tones[] = {QColor("#7fb7be"), QColor("#f2a65a"), QColor("#9d8df1"), QColor("#e5989b")};
    const double w = size.width(), h = size.height();
    QRadialGradient g(QPointF(w / 2, h * 0.4), std::max(w, h) * 0.8);
    g.setColorAt(0, tones[variant].lighter(125));
    g.setColorAt(1, tones[variant].darker(135));
    p.fillRect(QRect(QPoint(), size), g);
    // The paper roll's floor curve.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 35));
    // The ellipse's centre lies below the image at 1.15h, and its vertical radius is 0.3h, so only
    // its top shows, from 0.85h down.
    p.drawEllipse(QPointF(w / 2, h * 1.15), w * 0.9, h * 0.3);
    // Bunting along the top.
    const QColor flags[] = {QColor("#ffd166"), QColor("#ef476f"), QColor("#06d6a0"), QColor("#118ab2")};
    for (int i = 0; i < 14; ++i) {
        // i runs from 0 to 13 with x = i·w/13, so the first flag is centred on the left edge and
        // the last on the right edge, with half of each outside.
        const double x = i * w / 13;
        QPolygonF flag;
        flag << QPointF(x - w * 0.03, h * 0.03) << QPointF(x + w * 0.03, h * 0.03) << QPointF(x, h * 0.1);
        p.setBrush(flags[i % 4]);
        p.drawPolygon(flag);
    }
}

// The generator is read in a fixed order, then the theme may override fields. The number of draws
// varies: the arm draw is skipped for a both-arms pose, and sport draws a number. Reordering any
// draw changes every later figure in the photo.
Person makePerson(QRandomGenerator& rng, const char* theme, int index, int photo)
{
    Person who;
    who.skin = SKIN[rng.bounded(int(std::size(SKIN)))];
    who.hair = HAIR[rng.bounded(int(std::size(HAIR)))];
    who.hairStyle = rng.bounded(5);
    who.top = CASUAL[rng.bounded(int(std::size(CASUAL)))];
    who.accent = CASUAL[rng.bounded(int(std::size(CASUAL)))];
    // When (index + photo) % 4 is 0 the figure raises both arms. Otherwise the pose is a random
    // 0..2. Example: photo 4 gives person 0 both arms up, and photo 1 does the same for person 3.
    who.armPose = (index + photo) % 4 == 0 ? 3 : rng.bounded(3);
    // A head tilt of up to ±11°.
    who.tilt = (rng.generateDouble() - 0.5) * 22;
    if (QByteArray(theme) == "wedding") {
        // The couple first; guests after.
        who.outfit = index == 0 ? 1 : index == 1 ? 2 : (index % 2 ? 2 : 1);
        // A bald bride gets a bun instead, so the crown and veil sit on hair.
        if (who.outfit == 1 && who.hairStyle == 4)
            who.hairStyle = 2;
        // The accent colours the suit's tie and alternates between two colours by photo parity.
        who.accent = QColor(photo % 2 ? "#c9a227" : "#b23a48");
    } else if (QByteArray(theme) == "sport") {
        static const QColor kits[][2] = {{QColor("#d62828"), QColor("#ffffff")}, {QColor("#1d3557"), QColor("#f1faee")},
            {QColor("#ffb703"), QColor("#023047")}, {QColor("#2a9d8f"), QColor("#264653")}};
        who.outfit = 3;
        // Everyone in one photo wears the same kit. (photo - 1) % 4 picks one of the four kits per
        // photo.
        who.top = kits[(photo - 1) % 4][0];
        who.accent = kits[(photo - 1) % 4][1];
        who.number = 1 + rng.bounded(23);
    } else {
        // The prop cycles with (index + photo) % 4, so each photo hands props out differently. The
        // figure that gets 0 has both arms raised but no prop, and so holds no sign.
        who.prop = (index + photo) % 4;
    }
    return who;
}

QImage drawPhoto(const char* theme, const Size& size, int people, int photo)
{
    // The seed depends only on a string such as "wedding_square_2/3", so the same arguments give
    // the same picture.
    const quint32 seed = qHash(QStringLiteral("%1_%2_%3/%4").arg(QLatin1String(theme), QLatin1String(size.name)).arg(people).arg(photo));
    QRandomGenerator rng(seed);
    // RGB32 has no alpha. Every backdrop paints the whole canvas, so no uninitialised pixels
    // remain.
    QImage image(size.width, size.height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int variant = (photo - 1) % 4;
    const QByteArray t(theme);
    if (t == "wedding")
        drawWeddingBackdrop(p, image.size(), rng, variant);
    else if (t == "sport")
        drawSportBackdrop(p, image.size(), rng, variant);
    else
        drawStudioBackdrop(p, image.size(), variant);

    // Framing: side by side in landscape, close together in portrait, in
    // two rows of two for four people when the frame is not wide.
    const double w = size.width, h = size.height;
    // Only landscape is wide. Square and portrait count as narrow.
    const bool wide = w > h * 1.15;
    // Four people in a narrow frame go in a 2×2 grid. Every other case is one row with one column
    // per person.
    const int columns = people == 4 && !wide ? 2 : people;
    const int rows = (people + columns - 1) / columns;
    // Shoulders touch in a narrow frame: people squeeze in.
    const double pitch = wide ? 2.3 : 1.95;
    // unit is the largest scale that fits columns·pitch units across and 3.4 units per row down.
    // Landscape with 4 people: min(1200/9.2 ≈ 130.4, 800/3.4 ≈ 235.3) = 130.4. Portrait with 4
    // people: min(800/3.9 ≈ 205.1, 1200/6.8 ≈ 176.5) = 176.5.
    double unit = std::min(w / (columns * pitch), h / (rows * 3.4));
    if (people == 1)
        unit *= 0.85;   // one person, not filling the frame edge to edge
    std::vector<std::pair<QPointF, Person>> figures;
    for (int i = 0; i < people; ++i) {
        const int row = i / columns, col = i % columns;
        // The row is capped at 86% of the width. Each figure is centred in its slot and then
        // shifted by up to ±0.15 unit.
        const double spread = std::min(w * 0.86, columns * unit * pitch);
        const double x = w / 2 - spread / 2 + spread * (col + 0.5) / columns + (rng.generateDouble() - 0.5) * unit * 0.3;
        // Back row higher and a little smaller, as people crowd in.
        const double y = rows == 1 ? h - unit * 1.55 : (row == 0 ? h * 0.43 : h - unit * 1.3);
        // Positions and people are built in the same loop, so the jitter draw and the makePerson
        // draws alternate on one generator.
        figures.push_back({QPointF(x, y), makePerson(rng, theme, i, photo)});
    }
    // Figures are drawn in list order, so later ones overlap earlier ones and the back row
    // (indexes 0 and 1) sits behind the front. The back row is shrunk to 0.92 unit.
    for (const auto& [at, who] : figures)
        drawPerson(p, who, at, rows == 2 && at.y() < h * 0.5 ? unit * 0.92 : unit);
    if (t == "sport")
        drawBall(p, QPointF(w * (photo % 2 ? 0.12 : 0.88), h * 0.86), std::min(w, h) * 0.06);
    // Painting is ended before the image is returned.
    p.end();
    return image;
}

QByteArray encode(const QImage& image)
{
    // Each pass encodes the image from scratch at one quality into memory, and the first result
    // within MAX_BYTES is kept.
    for (int quality = START_QUALITY; quality >= 40; quality -= 5) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        writer.setOptimizedWrite(true);
        writer.setProgressiveScanWrite(true);
        // A failed write returns empty at once, with no lower quality tried. main treats an empty
        // result as an error.
        if (!writer.write(image))
            return {};
        if (bytes.size() <= MAX_BYTES)
            return bytes;
    }
    // Reached when even quality 40 is too large.
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // QGuiApplication is needed for the text on the jerseys. The offscreen platform lets it start
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The first argument replaces the folder set at build time.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VELLUMO_PREVIEW_IMAGES_DIR);
    qint64 total = 0;
    for (const char* theme : THEMES)
        for (const Size& size : ORIENTATIONS)
            for (int people : PEOPLE) {
                const QString folder = QStringLiteral("%1/%2_%3_%4").arg(out, QLatin1String(theme), QLatin1String(size.name)).arg(people);
                // The result of mkpath is not checked here. If the folder cannot be made, the file
                // open below fails and the run stops.
                QDir().mkpath(folder);
                for (int photo = 1; photo <= 4; ++photo) {
                    const QByteArray bytes = encode(drawPhoto(theme, size, people, photo));
                    QFile file(QStringLiteral("%1/%2.jpg").arg(folder).arg(photo));
                    // An empty encoding, a failed open or a short write stops the run with status
                    // 1. Files already written stay on disk.
                    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                        return 1;
                    }
                    total += bytes.size();
                }
            }
    // 108 is 3 themes × 3 orientations × 3 people counts × 4 photos. It is printed as a literal,
    // not counted.
    std::printf("108 photos, %lld bytes\n", static_cast<long long>(total));
    if (argc > 2) {
        constexpr int CELL = 180;
        // 12 columns (3 people counts × 4 photos) by 9 rows (3 themes × 3 orientations) of 180 px
        // cells, which gives 2160×1620 px.
        QImage sheet(CELL * 12, CELL * 9, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        int row = 0;
        for (const char* theme : THEMES)
            for (const Size& size : ORIENTATIONS) {
                int col = 0;
                for (int people : PEOPLE)
                    for (int photo = 1; photo <= 4; ++photo, ++col) {
                        // Each cell reads the JPEG back from disk, so the sheet shows what was
                        // actually written.
                        const QImage img(QStringLiteral("%1/%2_%3_%4/%5.jpg").arg(out, QLatin1String(theme), QLatin1String(size.name)).arg(people).arg(photo));
                        // The image is fitted into 174 px and centred in its cell. Example:
                        // 1200×800 becomes 174×116, inset 32 px from the top and bottom.
                        const QSize shown = img.size().scaled(CELL - 6, CELL - 6, Qt::KeepAspectRatio);
                        p.drawImage(QRect(QPoint(col * CELL + (CELL - shown.width()) / 2, row * CELL + (CELL - shown.height()) / 2), shown), img);
                    }
                ++row;
            }
        p.end();
        // The image format follows the given file's extension. The result of the save is not
        // checked.
        sheet.save(QString::fromLocal8Bit(argv[2]));
    }
    return 0;
}
