#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "printing/cupsqueue.h"

// Printer trouble in the attendant's words. One table turns what the print service says of a
// job and its queue (job-state, job-state-reasons, printer-state, printer-state-reasons) into
// kinds of trouble, and every kind, like every refused print, into the Chinese text the
// attendant reads: which printer, what is wrong in plain words, what to do, and the print
// service's own message after it for the technician. The job watch and the print job's
// refusals both take their texts from here. No widgets.

// What keeps a print from coming out.
enum class PrinterTrouble {
    // The device needs a person; the job waits at it and goes on once it is fixed.
    MediaEmpty,    // media-empty, media-needed
    MediaJam,      // media-jam
    CoverOpen,     // door-open, cover-open, interlock-open
    TrayMissing,   // input-tray-missing
    MarkerEmpty,   // marker-supply-empty, toner-empty
    Offline,       // offline
    NotConnected,  // connecting-to-device (the watch lets it last a few seconds first)
    DeviceError,   // any other reason of the -error level
    // The job waits for the attendant: once the printer is fixed, Enter lets the kiosk print
    // it (the kiosk enables the queue, or releases the job); F7 or Esc gives it up.
    QueueStopped,  // the queue stopped
    JobHeld,       // held: for a retry the print service makes by itself later, or by anyone
    // The job itself will not come out: the attendant prints it again.
    JobCanceledAtPrinter,  // canceled at the printer, as it says (job-canceled-at-device)
    JobCanceled,           // canceled anywhere else, or where nobody says
    JobAborted,            // aborted by the system
};

// Every trouble status shows now, each kind once, in the order of the enum. A held job or a
// stopped queue is one question to the attendant: the device kinds are then named in its
// text (troubleText), not listed. The device kinds
// count at every level but -report; any other reason only at the -error level, so the
// warnings that do not stop a print (media-low, marker-supply-low) are none. Neither is a
// completed job, nor a status the service did not give.
QList<PrinterTrouble> troublesOf(const JobStatus& status);

// True for the kinds after which the job will not come out by itself.
bool jobWillNotComeOut(PrinterTrouble kind);

// True for the kinds whose box asks the attendant: Enter prints the waiting job once the
// printer is fixed, F7 or Esc gives it up (QueueStopped, JobHeld).
bool attendantResumes(PrinterTrouble kind);

// One trouble as the kiosk tells it: the attendant reads text, the journal keeps the print
// service's own words, which read the same in every shop.
struct TroubleReport {
    PrinterTrouble kind{};
    QString text;            // the attendant's, with serviceMessage on a line after it
    QString serviceMessage;  // the one that fits kind out of the status; empty when none
};

// The report of kind on printer (a queue's name) out of status.
TroubleReport troubleReport(PrinterTrouble kind, const QString& printer, const JobStatus& status);

// The attendant's text of kind on printer: troubleReport(...).text.
QString troubleText(PrinterTrouble kind, const QString& printer, const JobStatus& status);

// What the kiosk says after the attendant's answer to a box of attendantResumes.
enum class ResumeNote {
    NotEnabled,   // the queue could not be enabled (cupsMessage says why)
    NotReleased,  // the held job could not be released
    AlreadyOut,   // given up too late: the job had printed already
};
QString resumeNoteText(ResumeNote kind, const QString& printer, const QString& cupsMessage);

// The question before a new print while the last print's job (status) still waits on
// printer: its queue stopped (Enter enables it and prints), the job held for a retry, or
// waiting at a device in trouble (Enter prints the new one as well); F7 or Esc prints
// nothing. Empty when the last job waits for nothing of these.
QString pileUpQuestion(const QString& printer, const JobStatus& status);

// Why a print was refused before anything was printed or counted.
enum class PrintRefusal {
    NoDefaultPrinter,  // no printer named and no default
    NotInstalled,      // the named queue does not exist
    NotAnswering,      // the print service gave no answer within its bound
    NotAsked,          // the service answered the question about the queue with an error
    Rejected,          // the queue refused the job (not accepting jobs...)
};

// The attendant's text of a refusal; printer is empty for the default printer not yet known.
// cupsMessage, when given, follows on a line of its own.
QString refusalText(PrintRefusal kind, const QString& printer, const QString& cupsMessage);

// The refusal of a paper the queue has no page for: paperName ("A6"...) names the paper the
// attendant chose, pages the queue's own page names. configured, when not empty, is the
// [Printer] page name config.dat gives for the paper, which the queue does not list.
QString missingPaperText(const QString& printer, const QString& paperName,
                         const QString& configured, const QStringList& pages);
