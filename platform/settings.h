#pragma once

// config.dat, the kiosk's settings: every section and key the kiosk reads, with its default
// and the values it makes sense of, in one place for the kiosk (LoadSettings and SaveSettings,
// the camera, the printer, the print job, the accounts) and for velmora-tool (check checks
// every key of the table below, demo-data writes the file).
//
// A new setting: its key in settingKeys() (settings.cpp), its field in KioskSettings, read in
// KioskSettings::read and, when the kiosk saves it, written in writeKioskState.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <QString>

class ProfileFile;

// One key of config.dat, as velmora-tool check judges it.
struct SettingKey {
    enum class Kind { Integer, Text };
    // What the kiosk's field keeps of a number: all of it, or its low 16 or 8 bits, unsigned
    // ("-1" is 65535 in a 16-bit field).
    enum class Kept { Int32, Low16, Low8 };
    // Whether the range holds for the number as written or for what the field keeps of it.
    enum class RangeOf { Written, Kept };

    const char* section;
    const char* key;
    Kind kind = Kind::Integer;
    int32_t def = 0;  // an integer's default; a text's default is empty
    Kept kept = Kept::Int32;
    int64_t min = std::numeric_limits<int32_t>::min();
    int64_t max = std::numeric_limits<int32_t>::max();
    RangeOf rangeOf = RangeOf::Written;
    // For the check: what the kiosk uses instead of a value that is not a whole number.
    const char* defaultMeaning = "";
    // For the check: what follows "[Section] Key=" for a number out of range; %1 is the number
    // written, %2 what the field keeps of it.
    const char* outside = "";
    // A text's form (a regular expression; empty: any text), and what follows "[Section] Key="
    // in the check's note on a text of another form (%1 the quoted text). The kiosk copes.
    const char* form = "";
    const char* unlike = "";

    // What the kiosk's field keeps of a number read from the file.
    int32_t keep(int32_t written) const;
    bool inRange(int32_t written) const;
};

// Every key of config.dat, section by section.
const std::vector<SettingKey>& settingKeys();

// The settings file in a kiosk's folder.
QString settingsFilePath(const QString& folder);

// The values of config.dat as the kiosk uses them. A default-constructed one holds every
// default but the accounts' kiosk name, which read() takes from the host.
struct KioskSettings {
    // [BoardId] BoardId1..4 and [BabyId] BabyId1..4: the rotating indexes of the libraries.
    std::array<uint16_t, 4> boardId{};
    std::array<int32_t, 4> babyId{};
    // [Print]: the margins in millimetres, the paper (1 A6, 2 A5, 3 A4), the next archive
    // slot, and whether prints are composed again at the printer's resolution.
    int32_t printLeftMargin = 10, printTopMargin = 10, printRightMargin = 10,
            printBottomMargin = 10;
    uint8_t paperType = 1;
    uint8_t postPrintId = 0;
    bool fullResolution = false;
    // [Printer]: the queue (empty: the default printer; "PDF": PDF files at printerResolution
    // dpi) and the queue's page size for each paper (A6=, A5=, A4=; empty: chosen by size).
    QString printerName;
    int32_t printerResolution = 300;
    std::array<QString, 3> printerPage;  // A6, A5, A4
    // [Camera]: the chosen source and format (empty: the first camera, in its own format).
    QString cameraSource, cameraFormat;
    // [Screen]: whether the 1024 x 768 scene is scaled to fill the screen, centred, and
    // whether black (rather than the background picture's edge colour) fills the sides.
    bool screenFit = true;
    bool screenBlackBorder = false;
    // [Accounts]: the server's connection string (empty: nothing is sent) and the kiosk's
    // name on it.
    QString accountsServer, accountsKiosk;

    // The values of config, each key's default where it is missing or not what the kiosk
    // reads (a number it cannot parse, a PDF resolution that is not positive).
    static KioskSettings read(const ProfileFile& config);
    // read() of the settings file in folder (ProfileFile::load: a file over its cap throws).
    static KioskSettings load(const QString& folder);

    bool operator==(const KioskSettings&) const = default;

    // The page size config names for paper "A6", "A5" or "A4"; empty when none.
    QString printerPageFor(const QString& paper) const;

    // What the kiosk saves as it runs (SaveSettings): the indexes, margins, paper and slot.
    void writeKioskState(ProfileFile& config) const;
    // The camera the attendant chose in the source or format dialog.
    void writeCamera(ProfileFile& config) const;
    // The demo folder's settings: the kiosk's state, [Print] FullResolution, [Camera] Source
    // and the printer's name and resolution.
    void writeDemo(ProfileFile& config) const;
};
