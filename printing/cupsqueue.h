#pragma once

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "printing/supplies.h"

// The kiosk's conversation with the print service (CUPS, through libcups): finding a queue,
// the page it prints on, handing it a PDF and asking how a job is doing. No widgets.
//
// Every call talks over a connection of its own whose every wait is bounded: a print service
// that does not answer (a hung or stopped cupsd) makes a call give up after at most its
// bound, never longer. The server is the one libcups is set up for (CUPS_SERVER,
// client.conf, the local scheduler).

// How long the print job waits for the print service, over all requests of one step.
constexpr int kCupsAnswerMs = 5000;

// A page of a queue, portrait, in PostScript points (1/72 in).
struct QueuePage {
    QString option;    // the job option that asks for it: "PageSize", or "media" without a PPD
    QString pageSize;  // its value: a PageSize keyword of the queue's or "Custom.WxHmm"
    QSizeF size;       // the page
    QRectF printable;  // the printable area, from the page's top-left corner, y down
};

// What the kiosk needs to know of a queue before it lays a page out.
struct QueueFacts {
    QString name;
    int dpi = 300;             // the queue's default resolution (vertical); where its
                               // description states none, the driver's raster resolution,
                               // and 300 when that is not told either
    bool described = false;    // the queue has a description of its pages (a PPD)
    QList<QueuePage> pages;    // every page size it lists, in its order
    bool customSizes = false;  // it takes sizes of the job's own
    QMarginsF customMargins;   // their unprintable margins, points (left, top, right, bottom)
};

// Looks the queue up: queueName, or the default destination when empty. Throws KioskError
// with the attendant's text of the case (printing/printertrouble.h): no default printer, an
// unknown queue, no answer within kCupsAnswerMs.
QueueFacts lookUpQueue(const QString& queueName);

// The paper the attendant chose, as the print job asks the queue for it.
struct PaperRequest {
    QString name;     // "A6", "A5", "A4": the paper, and the page name a queue gives it
    QString pwgName;  // its PWG media name: "iso_a6_105x148mm"...
    QSizeF sheetMm;   // the sheet asked of a queue that takes sizes of the job's own
                      // (portrait, millimetres: the paper's long side plus 10 mm)
};

// The page to print paper on. With pageSize (a keyword of the queue's own, from config.dat)
// that page, which must be one of the queue's; without, the queue's page within 1 mm of the
// requested sheet, or else a page of the sheet's own size when the queue takes custom sizes,
// or else the queue's own page of the paper's name (a driverless queue's "A6", or
// "iso_a6_105x148mm"), the bordered one when it also has a borderless one. Throws KioskError
// when the queue has no such page, naming the paper and listing the queue's pages. A queue
// without a description gets the sheet (or the named size) as asked, printable to its edges.
QueuePage choosePage(const QueueFacts& queue, const PaperRequest& paper, const QString& pageSize);

// Hands a one-page PDF to the queue as a job titled title, asking for page.pageSize, and
// returns the job's id. Throws KioskError when the queue refuses it (the service's own reason
// after the attendant's text) or the service does not answer within kCupsAnswerMs; a job created
// before the failure is cancelled.
int submitPdf(const QString& queue, const QString& title, const QueuePage& page,
              const QByteArray& pdf);

// How a job and its queue are doing.
struct JobStatus {
    bool answered = false;        // false: the service did not answer (or the job is unknown)
    int jobState = 0;             // IPP job-state: 3 pending, 4 held, 5 processing, 6 stopped,
                                  // 7 canceled, 8 aborted, 9 completed
    QStringList jobReasons;       // job-state-reasons
    QString jobMessage;           // job-printer-state-message: the printer's message for the job
    int printerState = 0;         // IPP printer-state: 3 idle, 4 processing, 5 stopped
    QStringList printerReasons;   // printer-state-reasons ("none" left out)
    QString printerMessage;       // printer-state-message
    QList<SupplyLevel> supplies;  // the queue's markers and -low reasons, as CUPS last heard
};

// Asks the service about job jobId of queue, waiting at most timeoutMs. Never throws.
JobStatus queryJob(const QString& queue, int jobId, int timeoutMs);

// True when the job is over: canceled, aborted or completed.
bool isJobOver(const JobStatus& status);

// The kiosk's answers to a job that waits (printing/printertrouble.h, attendantResumes). Each
// asks the print service within kCupsAnswerMs and returns empty when it did so, else the
// service's reason (or why it was not asked). None asks for a password.

// Release-Job: a held job prints now. CUPS lets the job's owner do it.
QString releaseJob(const QString& queue, int jobId);

// Cancel-Job: the kiosk gives its own job up. CUPS lets the job's owner do it.
QString cancelJob(const QString& queue, int jobId);

// Resume-Printer: a stopped queue prints its waiting jobs again. CUPS lets only its @SYSTEM
// users do it (root, SystemGroup); for any other user the kiosk asks cups-pk-helper on the
// system bus (PrinterSetEnabled), which polkit lets the kiosk's user do by the rule
// velmora-kiosk setup installs (action org.opensuse.cupspkhelper.mechanism.printer-enable).
QString enableQueue(const QString& queue);
