// Draws the application's images into Contents/Resources at build time: the home buttons (normal and
// highlighted), the drive and "not available" pictures and the application icon. Everything is drawn
// with paths, so the result does not depend on the fonts installed.
//
//   quenlo_make_app_images <output folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

using Glyph = std::function<void(QPainter&)>;

// The two ends of a button's vertical gradient; the border is a darker shade of `bottom`.
struct Tile {
    QColor top;
    QColor bottom;
};

// A transparent square image with an antialiased painter on it.
struct Canvas {
    // A new QImage holds undefined pixels, so it is cleared before the painter starts. The painter
    // works on the member `image`.
    explicit Canvas(int size) : image(size, size, QImage::Format_ARGB32_Premultiplied) {
        image.fill(Qt::transparent);
        p.begin(&image);
        p.setRenderHint(QPainter::Antialiasing);
    }
    // Ends painting before the image is handed out, so this must be the last call on a canvas.
    QImage finish() {
        p.end();
        return image;
    }
    // Declared before `p` so that the painter is destroyed first, while the image it paints on
    // still exists.
    QImage image;
    QPainter p;
};

// A memory card: a rectangle with its top right corner cut off.
QPainterPath cardOutline(const QRectF& r, qreal cut) {
    QPainterPath card;
    card.moveTo(r.left(), r.top());
    card.lineTo(r.right() - cut, r.top());
    card.lineTo(r.right(), r.top() + cut);
    card.lineTo(r.right(), r.bottom());
    card.lineTo(r.left(), r.bottom());
    card.closeSubpath();
    return card;
}

QPen whitePen(qreal width) {
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void magnifier(QPainter& p, QPointF centre, qreal radius, qreal width) {
    p.setPen(whitePen(width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    // 0.72 on both axes is about 1.02 radii along the diagonal, so the handle starts right at the
    // rim. With radius 15 it runs from 10.8 to 22.7 right of and below the centre.
    const qreal d = radius * 0.72;
    p.setPen(whitePen(width * 1.5));
    p.drawLine(centre + QPointF(d, d), centre + QPointF(d * 2.1, d * 2.1));
}

// Glyphs use the 96-pixel coordinates of buttonImage and set their own pen and brush, since the
// painter arrives with those of the shine. Partly transparent whites let the tile's colour show
// through.
void scanGlyph(QPainter& p) {
    // A memory card behind a magnifying glass.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawPath(cardOutline(QRectF(22, 18, 40, 52), 8));
    p.setBrush(QColor(255, 255, 255, 200));
    // Contacts start at x 28, 35, 42 and 49; the last ends at 53, just before the cut corner
    // begins at 54.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(28 + i * 7, 22, 4, 9));
    magnifier(p, QPointF(50, 50), 15, 6);
}

// Drawn from back to front: platter, tracks, hub, then the magnifier over the lower right.
void advanceGlyph(QPainter& p) {
    // A disk platter read track by track.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawEllipse(QPointF(42, 42), 28, 28);
    p.setPen(QPen(QColor(255, 255, 255, 170), 2));
    p.setBrush(Qt::NoBrush);
    for (qreal r : {20.0, 13.0})
        p.drawEllipse(QPointF(42, 42), r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(42, 42), 4, 4);
    magnifier(p, QPointF(56, 56), 12, 5);
}

void toolsGlyph(QPainter& p) {
    // A wrench at 45 degrees.
    p.save();
    p.translate(48, 48);
    p.rotate(45);
    QPainterPath wrench;
    wrench.addRoundedRect(QRectF(-6, -8, 12, 42), 6, 6);
    QPainterPath head;
    head.addEllipse(QPointF(0, -20), 16, 16);
    QPainterPath notch;
    notch.addRect(QRectF(-6, -40, 12, 20));
    // The head reaches down to y -4 and the shaft up to -8, so the two merge into one shape. The
    // notch then cuts from above the head down to its centre, leaving two jaws.
    wrench = wrench.united(head).subtracted(notch);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(wrench);
    p.restore();
}

void helpGlyph(QPainter& p) {
    // A question mark: an arc, a stem and a dot.
    p.setPen(whitePen(9));
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.moveTo(32, 36);
    // Angles are in degrees, and a negative sweep goes clockwise: from the left side over the top
    // to -70 degrees, at the lower right. From there the curve below bends back to the stem at x
    // 48.
    hook.arcTo(QRectF(32, 18, 32, 30), 180, -250);
    hook.quadTo(QPointF(48, 50), QPointF(48, 58));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(48, 73), 6, 6);
}

void exitGlyph(QPainter& p) {
    // The power symbol.
    p.setPen(whitePen(8));
    p.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree. From 120 degrees, 300 counterclockwise end at 60,
    // which leaves a 60-degree gap at the top for the stroke.
    p.drawArc(QRectF(24, 26, 48, 48), 120 * 16, 300 * 16);
    p.drawLine(QPointF(48, 18), QPointF(48, 46));
}

// Paints in layers, each over the last: halo if highlighted, tile, shine, glyph. The normal and
// highlighted pictures share size and geometry, so swapping them moves nothing.
QImage buttonImage(const Tile& tile, const Glyph& glyph, bool highlighted) {
    Canvas canvas(96);
    QPainter& p = canvas.p;
    const QRectF box(6, 6, 84, 84);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, highlighted ? tile.top.lighter(125) : tile.top);
    fill.setColorAt(1, highlighted ? tile.bottom.lighter(125) : tile.bottom);
    if (highlighted) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 120));
        // Five pixels wider than the tile on each side, from 1 to 95, so the halo still fits the
        // 96-pixel canvas.
        p.drawRoundedRect(box.adjusted(-5, -5, 5, 5), 24, 24);
    }
    p.setPen(QPen(tile.bottom.darker(130), 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(box, 20, 20);
    // A soft shine over the upper half.
    QLinearGradient shine(box.topLeft(), QPointF(box.left(), box.center().y()));
    shine.setColorAt(0, QColor(255, 255, 255, highlighted ? 110 : 70));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    // Covers y 8 to 48. The gradient reaches full transparency at 48, the middle of the tile, so
    // the lower edge of the shine does not show.
    p.drawRoundedRect(box.adjusted(2, 2, -2, -box.height() / 2), 18, 18);
    glyph(p);
    return canvas.finish();
}

QImage hardDrive() {
    Canvas canvas(48);
    QPainter& p = canvas.p;
    QLinearGradient body(0, 12, 0, 38);
    body.setColorAt(0, QColor("#d5dbe1"));
    body.setColorAt(1, QColor("#8d99a6"));
    p.setPen(QPen(QColor("#5d6873"), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 14, 40, 22), 5, 5);
    p.setPen(QPen(QColor("#6f7b87"), 1));
    // The seam stops at x 30 to leave room for the green light, which starts at 34.5 on the same
    // height.
    p.drawLine(QPointF(8, 30), QPointF(30, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#3ec46d"));
    p.drawEllipse(QPointF(37, 30), 2.5, 2.5);
    return canvas.finish();
}

QImage notAvailable() {
    Canvas canvas(128);
    QPainter& p = canvas.p;
    p.setPen(QPen(QColor("#9aa5b1"), 4));
    p.setBrush(QColor("#eef1f4"));
    p.drawRoundedRect(QRectF(16, 28, 96, 72), 8, 8);
    // Mountains and sun of a picture, crossed out.
    QPainterPath hills;
    hills.moveTo(24, 92);
    hills.lineTo(52, 60);
    hills.lineTo(68, 78);
    hills.lineTo(80, 66);
    hills.lineTo(104, 92);
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#c3cbd3"));
    p.drawPath(hills);
    p.drawEllipse(QPointF(88, 46), 8, 8);
    p.setPen(QPen(QColor("#c0392b"), 7, Qt::SolidLine, Qt::RoundCap));
    // Drawn last to lie over the picture, and it starts below the frame and ends above it.
    p.drawLine(QPointF(24, 108), QPointF(104, 20));
    return canvas.finish();
}

QImage applicationIcon() {
    Canvas canvas(128);
    QPainter& p = canvas.p;
    QLinearGradient fill(0, 8, 0, 120);
    fill.setColorAt(0, QColor("#3a8ee6"));
    fill.setColorAt(1, QColor("#1b4f9c"));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(8, 8, 112, 112), 26, 26);
    // A memory card.
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(cardOutline(QRectF(34, 24, 56, 76), 12));
    p.setBrush(QColor("#1b4f9c"));
    // The last contact ends at x 81. The cut corner's edge is at x 84 at the contacts' top, y 30,
    // so they stay inside the card.
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRectF(40 + i * 9, 30, 5, 13));
    // A green arrow bringing a file back.
    p.setPen(QPen(QColor("#22a55b"), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this, drawPath would also fill the area between the open curve and its chord.
    p.setBrush(Qt::NoBrush);
    QPainterPath arrow;
    arrow.moveTo(46, 84);
    arrow.cubicTo(QPointF(46, 62), QPointF(64, 56), QPointF(78, 62));
    p.drawPath(arrow);
    QPainterPath tip;
    // The curve ends at (78, 62), inside this triangle of the same colour, so shaft and tip join
    // without a gap.
    tip.moveTo(70, 50);
    tip.lineTo(86, 64);
    tip.lineTo(68, 74);
    tip.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#22a55b"));
    p.drawPath(tip);
    return canvas.finish();
}

// Reports a failure on stderr and returns false, leaving it to main to carry on with the other
// images.
bool save(const QImage& image, const QString& folder, const char* name) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "make_app_images: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

// Exit codes: 0 when all 13 images were written, 1 when the folder or an image could not be, 2 for
// wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath creates missing parent folders as well and succeeds if the folder is already there,
    // so repeated builds work.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_app_images: cannot create %s\n", argv[1]);
        return 1;
    }
    struct Button {
        const char* normal;
        const char* highlighted;
        Tile tile;
        Glyph glyph;
    };
    const Button buttons[] = {
        {"scan_1.png", "scan_mouseOver_1.png", {QColor("#3f8ee8"), QColor("#1d5fb8")}, scanGlyph},
        {"advance.png", "advanceOver.png", {QColor("#27b3a1"), QColor("#117a6f")}, advanceGlyph},
        {"tools_1.png", "tools_mouseOver_1.png", {QColor("#f0a13c"), QColor("#c7641d")}, toolsGlyph},
        {"help_1.png", "help_mouseOver_1.png", {QColor("#9b6fe0"), QColor("#633ab0")}, helpGlyph},
        {"exit_1.png", "exit_mouseOver_1.png", {QColor("#e2625d"), QColor("#ae332e")}, exitGlyph},
    };
    bool ok = true;
    for (const Button& b : buttons) {
        // &= does not short-circuit: save still runs after an earlier failure, so one run names
        // each file that could not be written. `ok && save(...)` would stop at the first.
        ok &= save(buttonImage(b.tile, b.glyph, false), folder, b.normal);
        ok &= save(buttonImage(b.tile, b.glyph, true), folder, b.highlighted);
    }
    ok &= save(hardDrive(), folder, "HardDrive.png");
    ok &= save(notAvailable(), folder, "NotAvailable.png");
    ok &= save(applicationIcon(), folder, "Quenlo.png");
    return ok ? 0 : 1;
}
