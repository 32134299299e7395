#include "printing/cupsqueue.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QRegularExpression>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "platform/errors.h"
#include "printing/printertrouble.h"

// The page sizes, their printable areas and the queue's resolution are in the queue's PPD,
// which libcups reads only through calls it marks as deprecated; the IPP replacement names
// the sizes by PWG names, not by the PageSize keywords that owners see in `lpoptions -l`.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kSameSheetMm = 1.0;  // a queue's page this close to a sheet is that sheet
constexpr double kWaitSliceSeconds = 0.2;

// One connection to the print service. Every wait on it ends at the deadline: libcups asks
// keepWaiting after each slice without an answer, and giving up makes the request fail.
class Session {
  public:
    explicit Session(int timeoutMs)
        : deadline_(Clock::now() + std::chrono::milliseconds(timeoutMs)) {}
    ~Session() {
        if (http_) httpClose(http_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The print service, or another IPP server (a queue's printer).
    bool open(const char* host = nullptr, int port = 0,
              http_encryption_t encryption = cupsEncryption()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left > 0)
            http_ = httpConnect2(host ? host : cupsServer(), host ? port : ippPort(), nullptr,
                                 AF_UNSPEC, encryption, 1, static_cast<int>(left), nullptr);
        if (!http_) return false;
        httpSetTimeout(http_, kWaitSliceSeconds, &Session::keepWaiting, this);
        return true;
    }
    http_t* http() const { return http_; }
    bool expired() const { return expired_; }
    int left() const {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now())
                .count());
    }

  private:
    static int keepWaiting(http_t*, void* self) {
        auto* session = static_cast<Session*>(self);
        if (Clock::now() < session->deadline_) return 1;
        session->expired_ = true;
        return 0;
    }

    Clock::time_point deadline_;
    http_t* http_ = nullptr;
    bool expired_ = false;
};

bool failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_CONFLICTING;
}

QString lastCupsError() {
    return QString::fromUtf8(cupsLastErrorString());
}

KioskError notAnswering(const QString& queue) {
    return KioskError(refusalText(PrintRefusal::NotAnswering, queue, QString()));
}

QString printerUri(const QString& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.toUtf8().constData());
    return QString::fromUtf8(uri);
}

// An IPP request about one queue, asking only for the named attributes.
ipp_t* queueRequest(ipp_op_t operation, const QString& queue,
                    std::initializer_list<const char*> wanted) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printerUri(queue).toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(wanted.size()), nullptr, wanted.begin());
    return request;
}

QStringList textsOf(ipp_t* response, const char* name) {
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    QStringList values;
    for (int i = 0; attribute && i < ippGetCount(attribute); ++i)
        if (const char* value = ippGetString(attribute, i, nullptr))
            values << QString::fromUtf8(value);
    values.removeAll(QStringLiteral("none"));
    return values;
}

QString textOf(ipp_t* response, const char* name) {
    return textsOf(response, name).join(QStringLiteral(", "));
}

QList<int> integersOf(ipp_t* response, const char* name) {
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_INTEGER);
    QList<int> values;
    for (int i = 0; attribute && i < ippGetCount(attribute); ++i)
        values << ippGetInteger(attribute, i);
    return values;
}

int integerOf(ipp_t* response, const char* name) {
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    return attribute ? ippGetInteger(attribute, 0) : 0;
}

// "300dpi", "300x600dpi": the vertical value, which converts millimetres on both axes.
int verticalDpi(const char* resolution) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)(?:x(\\d+))?dpi$"));
    const QRegularExpressionMatch match =
        pattern.match(QString::fromUtf8(resolution ? resolution : ""));
    if (!match.hasMatch()) return 0;
    return (match.capturedLength(2) ? match.captured(2) : match.captured(1)).toInt();
}

QueuePage pageOf(const ppd_size_t& size) {
    QueuePage page;
    page.option = QStringLiteral("PageSize");
    page.pageSize = QString::fromUtf8(size.name);
    page.size = QSizeF(size.width, size.length);
    // A PPD measures from the bottom-left corner, y up.
    page.printable =
        QRectF(size.left, size.length - size.top, size.right - size.left, size.top - size.bottom);
    return page;
}

// The resolution the driver rasterises at, for a description that states none of its own
// (hpcups sets it in the code of its print-quality choice): the raster header libcups makes
// from the marked choices, as the driver's raster filter gets it. 0 when no choice sets it.
int rasterDpi(ppd_file_t* ppd) {
    char* code = ppdEmitString(ppd, PPD_ORDER_ANY, 0.0);
    const bool told = code && std::strstr(code, "HWResolution");
    std::free(code);
    if (!told) return 0;
    cups_page_header2_t header{};
    if (cupsRasterInterpretPPD(&header, ppd, 0, nullptr, nullptr) != 0) return 0;
    return static_cast<int>(header.HWResolution[1]);
}

// Reads the description of the queue (its PPD) into facts; false when it has none.
bool readDescription(Session& session, const QString& queue, QueueFacts& facts) {
    char path[1024] = "";
    time_t modified = 0;
    if (cupsGetPPD3(session.http(), queue.toUtf8().constData(), &modified, path, sizeof path) !=
        HTTP_STATUS_OK)
        return false;
    ppd_file_t* ppd = ppdOpenFile(path);
    unlink(path);
    if (!ppd) return false;
    ppdMarkDefaults(ppd);
    facts.described = true;
    const ppd_choice_t* resolution = ppdFindMarkedChoice(ppd, "Resolution");
    int dpi = verticalDpi(resolution ? resolution->choice : nullptr);
    if (dpi <= 0) {
        const ppd_attr_t* fallback = ppdFindAttr(ppd, "DefaultResolution", nullptr);
        dpi = verticalDpi(fallback ? fallback->value : nullptr);
    }
    if (dpi <= 0) dpi = rasterDpi(ppd);
    if (dpi > 0) facts.dpi = dpi;
    for (int i = 0; i < ppd->num_sizes; ++i)
        if (std::strcmp(ppd->sizes[i].name, "Custom") != 0) facts.pages << pageOf(ppd->sizes[i]);
    facts.customSizes = ppd->variable_sizes != 0;
    // custom_margins: left, bottom, right, top.
    facts.customMargins = QMarginsF(ppd->custom_margins[0], ppd->custom_margins[3],
                                    ppd->custom_margins[2], ppd->custom_margins[1]);
    ppdClose(ppd);
    return true;
}

QStringList pageSizeNames(const QueueFacts& queue) {
    QStringList names;
    for (const QueuePage& page : queue.pages) names << page.pageSize;
    return names;
}

// The queue's own page of the paper's name: "A6", "iso_a6_105x148mm", or a variant of one
// ("A6.Borderless"). A bordered page before a borderless one, the plain name before a
// variant; nullptr when the queue has none.
const QueuePage* namedPage(const QueueFacts& queue, const PaperRequest& paper) {
    const QueuePage* best = nullptr;
    int bestRank = 0;
    for (const QueuePage& page : queue.pages) {
        const QString base = page.pageSize.section(QLatin1Char('.'), 0, 0);
        if (base.compare(paper.name, Qt::CaseInsensitive) != 0 &&
            base.compare(paper.pwgName, Qt::CaseInsensitive) != 0)
            continue;
        const bool bordered = page.printable != QRectF(QPointF(0, 0), page.size);
        const bool plain = base == page.pageSize;
        const int rank = (bordered ? 2 : 0) + (plain ? 1 : 0) + 1;
        if (rank > bestRank) best = &page, bestRank = rank;
    }
    return best;
}

QString millimetres(double mm) {
    return QString::number(mm, 'g', 6);
}

// Asks Cancel-Job for a job left behind by a failed submission, briefly.
void cancelQuietly(const QString& queue, int jobId) {
    Session session(1000);
    if (session.open()) cupsCancelJob2(session.http(), queue.toUtf8().constData(), jobId, 0);
}

}  // namespace

QueueFacts lookUpQueue(const QString& queueName) {
    Session session(kCupsAnswerMs);
    if (!session.open()) throw notAnswering(queueName);
    QueueFacts facts;
    facts.name = queueName;
    if (facts.name.isEmpty()) {
        const char* name = cupsGetDefault2(session.http());
        if (!name) {
            if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND && !session.expired())
                throw KioskError(
                    refusalText(PrintRefusal::NoDefaultPrinter, QString(), lastCupsError()));
            throw notAnswering(QString());
        }
        facts.name = QString::fromUtf8(name);
    }

    ipp_t* response = cupsDoRequest(
        session.http(), queueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, facts.name, {"printer-name"}),
        "/");
    ippDelete(response);
    const ipp_status_t status = cupsLastError();
    if (session.expired()) throw notAnswering(facts.name);
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        throw KioskError(refusalText(PrintRefusal::NotInstalled, facts.name, lastCupsError()));
    if (failed(status))
        throw KioskError(refusalText(PrintRefusal::NotAsked, facts.name, lastCupsError()));

    if (!readDescription(session, facts.name, facts) && session.expired())
        throw notAnswering(facts.name);
    return facts;
}

QueuePage choosePage(const QueueFacts& queue, const PaperRequest& paper, const QString& pageSize) {
    const QSizeF& sheetMm = paper.sheetMm;
    const QSizeF sheet = sheetMm * kPointsPerMm;
    const QString custom = QStringLiteral("Custom.%1x%2mm")
                               .arg(millimetres(sheetMm.width()), millimetres(sheetMm.height()));
    if (!queue.described) {
        QueuePage page;
        page.option = QStringLiteral("media");
        page.pageSize = pageSize.isEmpty() ? custom : pageSize;
        page.size = sheet;
        page.printable = QRectF(QPointF(0, 0), sheet);
        return page;
    }
    if (!pageSize.isEmpty()) {
        for (const QueuePage& page : queue.pages)
            if (page.pageSize == pageSize) return page;
        throw KioskError(missingPaperText(queue.name, paper.name, pageSize, pageSizeNames(queue)));
    }
    for (const QueuePage& page : queue.pages)
        if (std::abs(page.size.width() / kPointsPerMm - sheetMm.width()) <= kSameSheetMm &&
            std::abs(page.size.height() / kPointsPerMm - sheetMm.height()) <= kSameSheetMm)
            return page;
    if (queue.customSizes) {
        QueuePage page;
        page.option = QStringLiteral("PageSize");
        page.pageSize = custom;
        page.size = sheet;
        page.printable = QRectF(QPointF(0, 0), sheet).marginsRemoved(queue.customMargins);
        return page;
    }
    // A queue that takes only its own pages (every driverless one) prints the paper on its
    // page of that name; the layout is the paper's sheet all the same.
    if (const QueuePage* named = namedPage(queue, paper)) return *named;
    throw KioskError(missingPaperText(queue.name, paper.name, QString(), pageSizeNames(queue)));
}

int submitPdf(const QString& queue, const QString& title, const QueuePage& page,
              const QByteArray& pdf) {
    Session session(kCupsAnswerMs);
    if (!session.open()) throw notAnswering(queue);
    const QByteArray name = queue.toUtf8();
    const QByteArray jobTitle = title.toUtf8();

    cups_option_t* options = nullptr;
    int count = cupsAddOption(page.option.toUtf8().constData(), page.pageSize.toUtf8().constData(),
                              0, &options);
    // The page is the queue's own size already: nothing may scale it onto the printable area.
    count = cupsAddOption("print-scaling", "none", count, &options);
    const int job =
        cupsCreateJob(session.http(), name.constData(), jobTitle.constData(), count, options);
    cupsFreeOptions(count, options);

    bool sent = job > 0;
    if (sent)
        sent = cupsStartDocument(session.http(), name.constData(), job, jobTitle.constData(),
                                 CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
               cupsWriteRequestData(session.http(), pdf.constData(),
                                    static_cast<size_t>(pdf.size())) == HTTP_STATUS_CONTINUE &&
               !failed(cupsFinishDocument(session.http(), name.constData()));
    if (sent) return job;

    const QString reason = lastCupsError();
    if (job > 0) cancelQuietly(queue, job);
    if (session.expired()) throw notAnswering(queue);
    throw KioskError(refusalText(PrintRefusal::Rejected, queue, reason));
}

namespace {

// The printer of an IPP queue, asked directly while a job waits for it or prints: CUPS's ipp
// backend asks it only every few seconds, less often the longer a job takes, and goes on
// saying "Printing." for minutes after the printer was switched off. Its device-level
// reasons replace the ones CUPS copied from it earlier (they outlive a canceled job); a
// printer that cannot be reached is connecting-to-device. Bounded by at most
// kDeviceAnswerMs and the caller's deadline.
constexpr int kDeviceAnswerMs = 1000;

void askDevice(const QString& deviceUri, int timeoutMs, JobStatus& status) {
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, deviceUri.toUtf8().constData(), scheme, sizeof scheme,
                        user, sizeof user, host, sizeof host, &port, resource,
                        sizeof resource) < HTTP_URI_STATUS_OK)
        return;
    const bool secure = std::strcmp(scheme, "ipps") == 0;
    if (!secure && std::strcmp(scheme, "ipp") != 0) return;
    Session session(std::min(timeoutMs, kDeviceAnswerMs));
    // The URI without its user part, as the printer knows itself.
    char uri[HTTP_MAX_URI];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, scheme, nullptr, host, port, resource);
    const QString where = QString::fromUtf8(uri);
    if (!session.open(host, port, secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED)) {
        status.printerReasons.removeAll(QStringLiteral("connecting-to-device"));
        status.printerReasons << QStringLiteral("connecting-to-device");
        status.printerMessage += QStringLiteral("（%1 无法连接）").arg(where);
        return;
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    const char* wanted[] = {"printer-state-reasons", "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  wanted);
    ipp_t* response = cupsDoRequest(session.http(), request, resource);
    if (!response || failed(cupsLastError())) {
        ippDelete(response);
        return;
    }
    const QStringList device = textsOf(response, "printer-state-reasons");
    const QString message = textOf(response, "printer-state-message");
    ippDelete(response);
    // CUPS's own reasons (cups-..., paused) stay; the device's are the ones it gives now.
    QStringList reasons;
    for (const QString& reason : std::as_const(status.printerReasons))
        if (reason.startsWith(QLatin1String("cups-")) || reason == QLatin1String("paused"))
            reasons << reason;
    status.printerReasons = reasons + device;
    if (!device.isEmpty())
        status.printerMessage +=
            QStringLiteral("（%1：%2%3）")
                .arg(where, device.join(QStringLiteral(", ")),
                     message.isEmpty() ? QString() : QStringLiteral("，") + message);
}

}  // namespace

JobStatus queryJob(const QString& queue, int jobId, int timeoutMs) {
    JobStatus status;
    Session session(timeoutMs);
    if (!session.open()) return status;

    ipp_t* request = queueRequest(IPP_OP_GET_JOB_ATTRIBUTES, queue,
                                  {"job-state", "job-state-reasons", "job-printer-state-message"});
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ipp_t* job = cupsDoRequest(session.http(), request, "/");
    if (!job || failed(cupsLastError())) {
        ippDelete(job);
        return status;
    }
    status.jobState = integerOf(job, "job-state");
    status.jobReasons = textsOf(job, "job-state-reasons");
    status.jobMessage = textOf(job, "job-printer-state-message");
    ippDelete(job);

    ipp_t* printer =
        cupsDoRequest(session.http(),
                      queueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, queue,
                                   {"printer-state", "printer-state-message",
                                    "printer-state-reasons", "device-uri", "marker-names",
                                    "marker-types", "marker-levels", "marker-low-levels"}),
                      "/");
    if (!printer || failed(cupsLastError())) {
        ippDelete(printer);
        return status;
    }
    status.printerState = integerOf(printer, "printer-state");
    status.printerReasons = textsOf(printer, "printer-state-reasons");
    status.printerMessage = textOf(printer, "printer-state-message");
    const QString deviceUri = textOf(printer, "device-uri");
    // The supplies as CUPS heard them from the queue's backend, before the printer's own
    // reasons below replace CUPS's: a low supply stops nothing and needs no fresh look.
    status.supplies = suppliesOf(textsOf(printer, "marker-names"), textsOf(printer, "marker-types"),
                                 integersOf(printer, "marker-levels"),
                                 integersOf(printer, "marker-low-levels"), status.printerReasons);
    ippDelete(printer);
    status.answered = true;
    const bool waiting =
        status.jobState == IPP_JSTATE_PENDING || status.jobState == IPP_JSTATE_PROCESSING;
    if (waiting && status.printerState != IPP_PSTATE_STOPPED && !deviceUri.isEmpty())
        askDevice(deviceUri, session.left(), status);
    return status;
}

bool isJobOver(const JobStatus& status) {
    return status.answered && status.jobState >= IPP_JSTATE_CANCELED;
}

namespace {

// No question of the kiosk's may wait for a password: libcups would ask on the terminal.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

// One operation on job jobId of queue; empty when the service did it.
QString jobOperation(ipp_op_t operation, const QString& queue, int jobId) {
    Session session(kCupsAnswerMs);
    if (!session.open()) return refusalText(PrintRefusal::NotAnswering, queue, QString());
    cupsSetPasswordCB2(noPassword, nullptr);
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printerUri(queue).toUtf8().constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippDelete(cupsDoRequest(session.http(), request, "/jobs/"));
    cupsSetPasswordCB2(nullptr, nullptr);
    if (session.expired()) return refusalText(PrintRefusal::NotAnswering, queue, QString());
    return failed(cupsLastError()) ? lastCupsError() : QString();
}

const QString kPkHelper = QStringLiteral("org.opensuse.CupsPkHelper.Mechanism");

// cups-pk-helper's PrinterSetEnabled: runs as root, asks polkit whether the caller may.
QString enableThroughPkHelper(const QString& queue) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return QStringLiteral("no D-Bus system bus: ") + bus.lastError().message();
    QDBusMessage call = QDBusMessage::createMethodCall(kPkHelper, QStringLiteral("/"), kPkHelper,
                                                       QStringLiteral("PrinterSetEnabled"));
    call << queue << true;
    // polkit must not ask anyone: a rule allows the kiosk's user, or the call fails.
    call.setInteractiveAuthorizationAllowed(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCupsAnswerMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return QStringLiteral("cups-pk-helper: ") + reply.errorName() + QStringLiteral(": ") +
               reply.errorMessage();
    const QString error =
        reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    return error.isEmpty() ? QString() : QStringLiteral("cups-pk-helper: ") + error;
}

}  // namespace

QString releaseJob(const QString& queue, int jobId) {
    return jobOperation(IPP_OP_RELEASE_JOB, queue, jobId);
}

QString cancelJob(const QString& queue, int jobId) {
    return jobOperation(IPP_OP_CANCEL_JOB, queue, jobId);
}

QString enableQueue(const QString& queue) {
    {
        Session session(kCupsAnswerMs);
        if (!session.open()) return refusalText(PrintRefusal::NotAnswering, queue, QString());
        cupsSetPasswordCB2(noPassword, nullptr);
        ipp_t* request = queueRequest(IPP_OP_RESUME_PRINTER, queue, {"printer-state"});
        ippDelete(cupsDoRequest(session.http(), request, "/admin/"));
        cupsSetPasswordCB2(nullptr, nullptr);
        if (session.expired()) return refusalText(PrintRefusal::NotAnswering, queue, QString());
        const ipp_status_t status = cupsLastError();
        if (!failed(status)) return QString();
        // Only a user outside @SYSTEM goes on to the helper; any other failure is the queue's.
        if (status != IPP_STATUS_ERROR_FORBIDDEN && status != IPP_STATUS_ERROR_NOT_AUTHORIZED &&
            status != IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED)
            return lastCupsError();
    }
    return enableThroughPkHelper(queue);
}
