/*
 * Builds a small window out of a title band, a picture and a closing button. The constructor lays
 * everything out once and takes the pixmap from the static picture(), which paints it in memory,
 * so no image file is loaded. The session and the opener are only handed on to the base class,
 * whose closeWindow() the button calls.
 */
#include "kestor/shell/fmabout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace zu::kestor {

TfmAbout::TfmAbout(KestorSession& session, OpenWindow openWindow, QWidget* parent)
    : TKestorChild(session, std::move(openWindow), parent) {
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("About"));

    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("paTop"));
    band->setAutoFillBackground(true);
    laTitle = new QLabel(QStringLiteral("DUZ ARODODIRARADU/ZERIZEZ "), band);
    laTitle->setObjectName(QStringLiteral("laTitle"));
    QFont titleFont = laTitle->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    laTitle->setFont(titleFont);
    QPalette blue = laTitle->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    laTitle->setPalette(blue);
    laMaker = new QLabel(QStringLiteral("Izdelal ZURODUD, orodja za skrbnike baz Oracle"), band);
    laMaker->setObjectName(QStringLiteral("laMaker"));
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->addWidget(laTitle);
    bandLayout->addWidget(laMaker);

    imPicture = new QLabel(this);
    imPicture->setObjectName(QStringLiteral("imPicture"));
    imPicture->setPixmap(picture());
    imPicture->setScaledContents(true);
    imPicture->setMinimumSize(120, 80);
    // With Ignored the pixmap's own 400 x 240 no longer counts as a size hint, so the picture may
    // shrink to 120 x 80 or grow with the window. The scaled contents follow without keeping the
    // proportions.
    imPicture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    btZapri = new QPushButton(QStringLiteral("&Zapri"), this);
    btZapri->setObjectName(QStringLiteral("btZapri"));
    connect(btZapri, &QPushButton::clicked, this, &TKestorChild::closeWindow);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btZapri);
    bottom->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(band);
    layout->addWidget(imPicture, 1);
    layout->addLayout(bottom);
    resize(420, 320);
}

QPixmap TfmAbout::picture() {
    QPixmap image(400, 240);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(18, 42, 84));
    sky.setColorAt(1, QColor(64, 120, 180));
    p.fillRect(image.rect(), sky);

    // A database drum.
    const QRectF drum(60, 60, 110, 130);
    // Full height of the lid's ellipse. Half of it, 13, separates the drum's edge from the
    // ellipse's widest point, so the straight sides run from y = 73 to y = 177.
    const qreal lid = 26;
    p.setPen(QPen(QColor(220, 230, 240), 2));
    p.setBrush(QColor(180, 196, 214));
    QPainterPath body;
    body.moveTo(drum.left(), drum.top() + lid / 2);
    body.lineTo(drum.left(), drum.bottom() - lid / 2);
    // arcTo counts whole degrees counter-clockwise from three o'clock: from 180 over 180 it runs
    // from the left end through the bottom to the right end. It starts where the line above ended.
    body.arcTo(QRectF(drum.left(), drum.bottom() - lid, drum.width(), lid), 180, 180);
    body.lineTo(drum.right(), drum.top() + lid / 2);
    p.drawPath(body);
    for (int band = 1; band <= 2; ++band) {
        const qreal y = drum.top() + band * (drum.height() - lid) / 3;
        // drawArc counts in sixteenths of a degree, unlike arcTo above, hence the factor 16.
        p.drawArc(QRectF(drum.left(), y, drum.width(), lid), 180 * 16, 180 * 16);
    }
    p.setBrush(QColor(214, 226, 238));
    // Painted after the body, so that the lid covers the straight upper edge of its filling.
    p.drawEllipse(QRectF(drum.left(), drum.top(), drum.width(), lid));

    // A monitor's trace beside it.
    p.setPen(QPen(QColor(255, 210, 90), 3));
    const QPointF trace[] = {{200, 170}, {225, 150}, {245, 160}, {270, 110},
                             {295, 125}, {320, 80},  {350, 95}};
    p.drawPolyline(trace, int(std::size(trace)));
    p.setPen(QPen(QColor(200, 215, 235), 1));
    p.drawLine(QPointF(195, 190), QPointF(360, 190));
    p.drawLine(QPointF(195, 190), QPointF(195, 70));
    return image;
}

} // namespace zu::kestor
