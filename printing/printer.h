#pragma once

#include <memory>

#include <QString>
#include <QTransform>

#include "printing/printlayout.h"

struct KioskSettings;

class QByteArray;
class QPdfWriter;

// Where a print goes. The print job paints its one page into a PDF (QPdfWriter) that the
// target sets up, then hands the finished document to the target:
// - a CUPS queue: the system's default printer, or the queue config.dat names. The page is
//   the queue's page for the paper (printing/cupsqueue.h, choosePage), at the queue's
//   resolution; the layout's origin is the
//   corner of the queue's printable area, as on the kiosk's original platform. The document is
//   submitted through libcups and the service's answer checked.
// - PDF files: each print becomes a new file in a folder, at a fixed resolution, with the
//   corner of the sheet as the origin (there is no unprintable border to leave).
class PrintTarget {
  public:
    virtual ~PrintTarget() = default;
    // The queue's name, or the PDF file the next page is written to.
    virtual QString destination() const = 0;
    // Device pixels per inch of the page; the layout is computed at it.
    virtual int resolution() const = 0;
    // Sets the writer's page for a page laid out landscape or portrait and returns the
    // transform from the layout's pixels to the writer's.
    virtual QTransform preparePage(QPdfWriter& writer, bool landscape) = 0;
    // Hands the finished document over. Throws KioskError when it did not arrive (the queue
    // refused it, the print service did not answer, the file could not be written).
    virtual void deliver(const QByteArray& pdf) = 0;
    // The print service's id of the delivered job; 0 for a target without jobs.
    virtual int jobId() const { return 0; }
};

// The target config.dat's [Printer] section (as settings holds it) chooses for paper: an
// empty Name means the system's default printer, "PDF" means PDF files in programDir +
// "prints/" rendered at Resolution dpi, any other value the CUPS queue of that name. For a
// queue, A6=, A5= and A4= may name the queue's page size (a PageSize keyword) to print that
// paper on; without them the queue's page is chosen as choosePage says.
// Throws KioskError when that printer does not exist (no default printer, an unknown queue),
// the print service does not answer within a few seconds, the queue has no page for the
// paper, or the PDF folder cannot be made.
std::unique_ptr<PrintTarget> openPrintTarget(const QString& programDir,
                                             const KioskSettings& settings, const PaperSpec& paper);

// A CUPS queue (an empty name: the default printer) printing paper, optionally on the
// queue's page size pageSize. Throws KioskError as above.
std::unique_ptr<PrintTarget> makeQueueTarget(const QString& queueName, const PaperSpec& paper,
                                             const QString& pageSize);

// A new PDF file in folder (created when missing), named by the local date and time with a
// serial number so that no earlier print is overwritten:
// "velmora-20261215-143012-001.pdf". Throws KioskError when the folder cannot be made.
std::unique_ptr<PrintTarget> makePdfTarget(const QString& folder, int resolution,
                                           const PaperSpec& paper);

// Writes bytes to a new file at path and checks that every byte reached the disk. Throws
// KioskError("Unable to write to PATH") and removes what was written when it could not.
void writeNewFile(const QString& path, const QByteArray& bytes);
