#pragma once

#include <memory>

#include <QString>

class QPrinter;

// Where a print goes. Both targets are a QPrinter that the print job sets up (paper,
// orientation) and paints one page on; they differ in where the page ends up:
// - a CUPS queue: the system's default printer, or the queue config.dat names; the
//   painter's origin is the corner of the printable area, as on the kiosk's original
//   platform;
// - PDF files: each print becomes a new file in a folder, at a fixed resolution, with the
//   corner of the sheet as the origin (there is no unprintable border to leave).
class PrintTarget {
  public:
    virtual ~PrintTarget() = default;
    virtual QPrinter& printer() = 0;
    // The queue's name, or the PDF file the next page is written to.
    virtual QString destination() const = 0;
};

// The target config.dat in programDir chooses: section "Printer", key "Name": absent or
// empty means the system's default printer, "PDF" means PDF files in programDir + "prints/"
// rendered at key "Resolution" of the same section (300 when absent or not a positive
// number), any other value the CUPS queue of that name.
// Throws KioskError when that printer does not exist (no default printer, an unknown queue)
// or the PDF folder cannot be made.
std::unique_ptr<PrintTarget> openPrintTarget(const QString& programDir);

// A CUPS queue; an empty name means the default printer. Throws KioskError as above.
std::unique_ptr<PrintTarget> makeQueueTarget(const QString& queueName);

// A new PDF file in folder (created when missing), named by the local date and time with a
// serial number so that no earlier print is overwritten:
// "velmora-20261215-143012-001.pdf". Throws KioskError when the folder cannot be made.
std::unique_ptr<PrintTarget> makePdfTarget(const QString& folder, int resolution);
