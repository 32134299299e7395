/*
 * Describes the keys of config.dat as constant entries and moves values between a ProfileFile and
 * KioskSettings through them. The entries do double duty: settingKeys() hands them out for
 * checking, while read() and the write methods take the section, key name, default and kept width
 * from them, so file and check agree on names. Reading goes from load() to read(), which narrows,
 * trims or replaces some values but does not consult inRange(), so an out-of-range number is not
 * refused here. Each write method covers only some of the keys.
 */
#include "platform/settings.h"

#include <QSysInfo>

#include "platform/profilefile.h"

namespace {

using Kind = SettingKey::Kind;
using Kept = SettingKey::Kept;
using RangeOf = SettingKey::RangeOf;

// A library's rotating index: the field keeps the low 16 bits.
constexpr SettingKey boardIndex(const char* key) {
    // Designated initializers must keep the order in which SettingKey declares its fields. The
    // range is judged on the number as written (rangeOf stays Written), so 65536 is reported as
    // outside although the field would hold 0.
    return {.section = "BoardId",
            .key = key,
            .kept = Kept::Low16,
            .min = 0,
            .max = 65535,
            .defaultMeaning = "0",
            .outside = "%1 is outside 0..65535: read as %2"};
}
// A negative index starts its library (which outside names) again at its first picture.
constexpr SettingKey babyIndex(const char* key, const char* outside) {
    // With no kept width given, a negative number reaches the babyId field unchanged; read() does
    // not clamp it.
    return {.section = "BabyId", .key = key, .min = 0, .defaultMeaning = "0", .outside = outside};
}
constexpr SettingKey margin(const char* key) {
    // The default 10 stands here and in the margin initialisers of KioskSettings; change both
    // together, or a default-constructed object and one read from an empty file differ.
    return {.section = "Print",
            .key = key,
            .def = 10,
            .min = 0,
            .defaultMeaning = "10",
            .outside = "%1 mm is negative"};
}
// A text key needs no default: readText falls back to an empty string, and def, min and max go
// unused.
constexpr SettingKey text(const char* section, const char* key) {
    return {.section = section, .key = key, .kind = Kind::Text};
}

// The position in the array is the index into KioskSettings::boardId, in read() as in
// writeKioskState().
constexpr SettingKey kBoardId[4] = {boardIndex("BoardId1"), boardIndex("BoardId2"),
                                    boardIndex("BoardId3"), boardIndex("BoardId4")};
constexpr SettingKey kBabyId[4] = {
    babyIndex("BabyId1", "%1 is negative: the kiosk starts data1 again at its first picture"),
    babyIndex("BabyId2", "%1 is negative: the kiosk starts data2 again at its first picture"),
    babyIndex("BabyId3", "%1 is negative: the kiosk starts data3 again at its first picture"),
    babyIndex("BabyId4", "%1 is negative: the kiosk starts data4 again at its first picture"),
};
// Left, top, right, bottom: read() and writeKioskState() pick the margins by these positions, so a
// reordering here would swap them.
constexpr SettingKey kMargins[4] = {margin("PrintLeftMargin"), margin("PrintTopMargin"),
                                    margin("PrintRightMargin"), margin("PrintBottomMargin")};
// Range and field both see the low 8 bits: 258 is kept as 2 and passes as A5, while 256 is kept as
// 0 and is reported.
constexpr SettingKey kPaperType{
    .section = "Print",
    .key = "PaperType",
    .def = 1,
    .kept = Kept::Low8,
    .min = 1,
    .max = 3,
    .rangeOf = RangeOf::Kept,
    .defaultMeaning = "1 (A6)",
    .outside = "%1 is read as %2, not 1 (A6), 2 (A5) or 3 (A4): the kiosk prints on A4"};
constexpr SettingKey kPostPrintId{.section = "Print",
                                  .key = "PostPrintId",
                                  .kept = Kept::Low8,
                                  .min = 0,
                                  .max = 9,
                                  .rangeOf = RangeOf::Kept,
                                  .defaultMeaning = "0 (archive slot 0)",
                                  .outside = "%1 is read as %2, outside the archive slots 0..9"};
// Any number but 0 composes the print again at the printer's resolution.
constexpr SettingKey kFullResolution{.section = "Print",
                                     .key = "FullResolution",
                                     .defaultMeaning = "0 (the screen picture stretched)"};
// Empty: the default printer; "PDF": PDF files; any other: that CUPS queue.
constexpr SettingKey kPrinterName = text("Printer", "Name");
// There is no upper bound below the int32_t maximum. Zero and negative numbers are the ones read()
// replaces with def.
constexpr SettingKey kPrinterResolution{
    .section = "Printer",
    .key = "Resolution",
    .def = 300,
    .min = 1,
    .defaultMeaning = "300",
    .outside = "%1 is not a positive number: PDF prints are made at 300 dpi"};
// A page size of the queue's to print each paper on.
constexpr SettingKey kPrinterPage[3] = {text("Printer", "A6"), text("Printer", "A5"),
                                        text("Printer", "A4")};
constexpr SettingKey kCameraSource = text("Camera", "Source");
constexpr SettingKey kCameraFormat{
    .section = "Camera",
    .key = "Format",
    .kind = Kind::Text,
    .form = R"(^\d+x\d+@\d+(\.\d+)?$)",
    .unlike = "%1 is not WIDTHxHEIGHT@FPS: the camera keeps its own format"};
// Any number but 0 fits the scene to the screen; 0 keeps it at 1024 x 768 in the top left.
constexpr SettingKey kScreenFit{.section = "Screen",
                                .key = "Fit",
                                .def = 1,
                                .min = 0,
                                .max = 1,
                                .defaultMeaning = "1 (the scene fills the screen)",
                                .outside = "%1 is read as 1: the scene fills the screen"};
// What fills the screen beside a fitted scene: 0 the background picture's edge colour,
// 1 black.
constexpr SettingKey kScreenBorder{
    .section = "Screen",
    .key = "Border",
    .min = 0,
    .max = 1,
    .defaultMeaning = "0 (the background picture's edge colour)",
    .outside =
        "%1 is neither 0 (the background's edge colour) nor 1 (black): the edge colour "
        "fills the screen's sides"};
constexpr SettingKey kAccountsServer = text("Accounts", "Server");
constexpr SettingKey kAccountsKiosk = text("Accounts", "Kiosk");

QString sectionOf(const SettingKey& key) {
    return QString::fromLatin1(key.section);
}
QString nameOf(const SettingKey& key) {
    return QString::fromLatin1(key.key);
}

// The default goes through keep() too, so a new key's def must fit its kept width or it would come
// out changed.
int32_t readNumber(const ProfileFile& config, const SettingKey& key) {
    return key.keep(config.readInteger(sectionOf(key), nameOf(key), key.def));
}
QString readText(const ProfileFile& config, const SettingKey& key) {
    return config.readString(sectionOf(key), nameOf(key), QString());
}
// The 64-bit parameter holds every field type without a sign change: a uint16_t of 65535 is
// written as 65535, not -1. keep() is not applied on the way out.
void writeNumber(ProfileFile& config, const SettingKey& key, int64_t value) {
    config.writeInteger(sectionOf(key), nameOf(key), value);
}
void writeText(ProfileFile& config, const SettingKey& key, const QString& value) {
    config.writeString(sectionOf(key), nameOf(key), value);
}

}  // namespace

// The unsigned casts reduce modulo 65536 or 256, then widen back without a sign: 65537 becomes 1
// under Low16, and -1 becomes 255 under Low8.
int32_t SettingKey::keep(int32_t written) const {
    switch (kept) {
        case Kept::Low16: return static_cast<uint16_t>(written);
        case Kept::Low8: return static_cast<uint8_t>(written);
        case Kept::Int32: break;
    }
    return written;
}

bool SettingKey::inRange(int32_t written) const {
    // Compared in 64 bits, the type of min and max. Both bounds are inclusive.
    const int64_t value = rangeOf == RangeOf::Kept ? keep(written) : written;
    return value >= min && value <= max;
}

const std::vector<SettingKey>& settingKeys() {
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // reference. The copied entries point at string literals and stay valid as well. A key left
    // out here would still be read by the kiosk but be missing from the table.
    static const std::vector<SettingKey> keys = [] {
        std::vector<SettingKey> all;
        all.insert(all.end(), std::begin(kBoardId), std::end(kBoardId));
        all.insert(all.end(), std::begin(kBabyId), std::end(kBabyId));
        all.insert(all.end(), std::begin(kMargins), std::end(kMargins));
        all.insert(all.end(),
                   {kPaperType, kPostPrintId, kFullResolution, kPrinterName, kPrinterResolution});
        all.insert(all.end(), std::begin(kPrinterPage), std::end(kPrinterPage));
        all.insert(all.end(), {kCameraSource, kCameraFormat, kScreenFit, kScreenBorder,
                               kAccountsServer, kAccountsKiosk});
        return all;
    }();
    return keys;
}

QString settingsFilePath(const QString& folder) {
    const QString name = QStringLiteral("config.dat");
    // An empty folder gives the bare name, relative to the current directory; adding a slash would
    // point at the file system's root instead.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

KioskSettings KioskSettings::read(const ProfileFile& config) {
    KioskSettings s;
    for (size_t n = 0; n < 4; ++n) {
        // The cast loses nothing, since keep() has already cut the number to 16 bits; a width
        // changed in the table must be changed in the field too.
        s.boardId[n] = static_cast<uint16_t>(readNumber(config, kBoardId[n]));
        s.babyId[n] = readNumber(config, kBabyId[n]);
    }
    s.printLeftMargin = readNumber(config, kMargins[0]);
    s.printTopMargin = readNumber(config, kMargins[1]);
    s.printRightMargin = readNumber(config, kMargins[2]);
    s.printBottomMargin = readNumber(config, kMargins[3]);
    s.paperType = static_cast<uint8_t>(readNumber(config, kPaperType));
    s.postPrintId = static_cast<uint8_t>(readNumber(config, kPostPrintId));
    s.fullResolution = readNumber(config, kFullResolution) != 0;
    s.printerName = readText(config, kPrinterName);
    s.printerResolution = readNumber(config, kPrinterResolution);
    // Replaced at reading, so users of the field and writeDemo() get a positive number: 0 or -5
    // becomes 300.
    if (s.printerResolution <= 0) s.printerResolution = kPrinterResolution.def;
    // A page size is a keyword of the queue's, never with spaces around it.
    for (size_t n = 0; n < 3; ++n) s.printerPage[n] = readText(config, kPrinterPage[n]).trimmed();
    s.cameraSource = readText(config, kCameraSource);
    s.cameraFormat = readText(config, kCameraFormat);
    // Fit and Border treat odd numbers differently: Fit=2 counts as on, whereas Border=2 is not
    // black, because only exactly 1 is.
    s.screenFit = readNumber(config, kScreenFit) != 0;
    s.screenBlackBorder = readNumber(config, kScreenBorder) == 1;
    s.accountsServer = readText(config, kAccountsServer).trimmed();
    s.accountsKiosk = readText(config, kAccountsKiosk).trimmed();
    // Tested after trimming, so a name of spaces alone also gives way to the host's name. None of
    // the write methods stores the result, so it is looked up afresh at each reading.
    if (s.accountsKiosk.isEmpty()) s.accountsKiosk = QSysInfo::machineHostName();
    return s;
}

// Exceptions pass through to the caller; sceneFitWanted(), for one, catches KioskError and fits
// the scene.
KioskSettings KioskSettings::load(const QString& folder) {
    return read(ProfileFile::load(settingsFilePath(folder)));
}

// The keys of kPrinterPage double as the paper names, so their order must match printerPage. The
// comparison is case-sensitive: "a5" finds nothing and returns the same empty string as an unknown
// paper.
QString KioskSettings::printerPageFor(const QString& paper) const {
    for (size_t n = 0; n < 3; ++n)
        if (paper == QLatin1String(kPrinterPage[n].key)) return printerPage[n];
    return QString();
}

// Camera, screen, accounts and printer keys are left alone, so saving the running state does not
// overwrite what was set for them.
void KioskSettings::writeKioskState(ProfileFile& config) const {
    for (size_t n = 0; n < 4; ++n) writeNumber(config, kBoardId[n], boardId[n]);
    for (size_t n = 0; n < 4; ++n) writeNumber(config, kBabyId[n], babyId[n]);
    writeNumber(config, kMargins[0], printLeftMargin);
    writeNumber(config, kMargins[1], printTopMargin);
    writeNumber(config, kMargins[2], printRightMargin);
    writeNumber(config, kMargins[3], printBottomMargin);
    writeNumber(config, kPaperType, paperType);
    writeNumber(config, kPostPrintId, postPrintId);
}

void KioskSettings::writeCamera(ProfileFile& config) const {
    writeText(config, kCameraSource, cameraSource);
    writeText(config, kCameraFormat, cameraFormat);
}

// Starts from writeKioskState(), so a key added there reaches the demo settings as well. The
// camera format, page sizes, screen and accounts are not written.
void KioskSettings::writeDemo(ProfileFile& config) const {
    writeKioskState(config);
    // The field is a flag, so any nonzero number read earlier goes back as 1.
    writeNumber(config, kFullResolution, fullResolution ? 1 : 0);
    writeText(config, kCameraSource, cameraSource);
    writeText(config, kPrinterName, printerName);
    writeNumber(config, kPrinterResolution, printerResolution);
}
