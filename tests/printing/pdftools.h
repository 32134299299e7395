#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>

// Looks into a PDF with poppler-utils (pdfinfo, pdftoppm), each run bounded in time.
struct PdfFacts {
    bool read = false;  // pdfinfo ran and answered
    int pages = 0;
    QString title;
    QSizeF pageSizeMm;  // of the first page, as pdfinfo reports it
};

bool programAvailable(const QString& name);
PdfFacts readPdfFacts(const QString& file);
// The first page rendered at dpi; a null image when pdftoppm fails.
QImage renderPdfPage(const QString& file, int dpi);

// The sizes in pixels of the images drawn in the PDF (pdfimages -list); empty when pdfimages
// fails.
QList<QSize> pdfImageSizes(const QString& file);

// The first image drawn in the PDF, as it is stored there (pdfimages -png); a null image when
// pdfimages fails.
QImage pdfFirstImage(const QString& file);

// The peak signal-to-noise ratio in dB of b against a over the red, green and blue samples:
// 1e9 for identical pictures, 0 when their sizes differ.
double psnr(const QImage& a, const QImage& b);

// A pixel of the print tests' picture, which is plain red, on a rendered or printed page.
bool isPicture(QRgb p);

// The smallest rectangle holding every pixel for which pick is true (empty when none).
QRect boundingBox(const QImage& image, bool (*pick)(QRgb));
