#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "accounts/journal.h"
#include "capture/capturedevice.h"
#include "capture/framingrenderer.h"
#include "platform/errorbox.h"
#include "platform/rect.h"
#include "platform/sound.h"
#include "platform/surface.h"
#include "prediction/boardlayout.h"
#include "prediction/runinputs.h"
#include "prediction/templateloader.h"
#include "printing/jobwatch.h"
#include "printing/printpage.h"

class QWidget;
namespace accounts {
class AccountsSender;
}

// What the kiosk takes from the machine. The program entry fills it with the real services;
// tests give stand-ins. Anything left empty is made by the form from its settings.
struct KioskServices {
    QString programDir;  // the executable's folder with a trailing "/" when empty
    std::function<QDate()> today;
    std::unique_ptr<SpeechPlayer> speech;
    std::unique_ptr<ClickSound> clicks;
    std::function<std::unique_ptr<CaptureDevice>()> makeCapture;
    // Ends the message loop; the entry's default asks the application to exit. Tests record.
    std::function<void(int exitCode)> requestEnd;
    // Takes the texts of the standard error box (platform/errorbox.h) while the form lives,
    // from every command of the kiosk; unset, the box shows them. Tests record.
    std::function<void(const QString& text)> errorBox;
    // The partner photo the attendant picks in the photo folder, empty when cancelled; unset,
    // the folder-bound picture dialog asks.
    std::function<QString(const QString& folder)> choosePartnerPhoto;
    // Without a customer for this long the start screen comes back (Timer2). The program
    // entry shortens it for the whole-program tests.
    std::chrono::milliseconds idleInterval = std::chrono::minutes(3);
    // How often the print job watch asks the print service; tests ask more often, so that
    // they wait for conditions rather than seconds.
    std::chrono::milliseconds jobPollInterval = PrintJobWatch::kPollInterval;
};

// Screen numbers of ScreenState.
enum : uint8_t {
    ScreenStart = 0,
    ScreenLiveVideo = 1,
    ScreenFraming = 2,
    ScreenFace = 3,
    ScreenResult = 5
};

// Paper of the kiosk (1 = A6, 2 = A5, 3 = A4); kept beside the form as the kiosk always has.
extern uint8_t PaperType;

// The kiosk. Every operation of the kiosk is an operation of this form; each group is defined
// in a mainform_*.cpp file of the folder of the subsystem that owns it (app/ the shell,
// capture/, prediction/, printing/), so `ls */mainform_*` lists the whole form. The fields hold
// the whole state of a running kiosk; each group says which files write it.
class TFrmMain : public QWidget {
    Q_OBJECT

  public:
    // Runs FormCreate. Throws KioskError when a step of it fails.
    explicit TFrmMain(KioskServices services, QWidget* parent = nullptr);
    ~TFrmMain() override;  // FormDestroy

    // --- Lifecycle (app/mainform_lifecycle.cpp)
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void RequestEnd(int exitCode);  // ends the message loop without closing the form

    // Written by FormCreate and FormShow; the end fields by RequestEnd.
    QString ProgramDir;
    QImage BackgroundBitmap;
    bool EndRequested = false;
    int EndExitCode = 0;

    // --- Screen states and keys (app/mainform_keys.cpp)
    void FormKeyDown(int& key);
    void ShowLiveVideo();
    void ConfirmExit();

    // ScreenState: written by the operation that changes the screen (ShowLiveVideo,
    // StartFraming, CropFace, ComposeResult, RecallArchive, Timer2Timer); ReprintArmed by
    // FormKeyDown only.
    uint8_t ScreenState = ScreenStart;
    bool ReprintArmed = false;

    // --- Painting and buttons (app/mainform_painting.cpp)
    void FormPaint();
    void DrawScreenContent();  // what the current screen shows over the background
    void LoadButtonPictures();
    void FreeButtonPictures();
    void DrawButtons();
    uint8_t ButtonAt(int x, int y) const;
    void SetHotButton(uint8_t n);
    void SetButtonDown(bool down);
    void FormMouseMove(int x, int y);
    void FormMouseDown(Qt::MouseButton button, int x, int y);
    void FormMouseUp(Qt::MouseButton button, int x, int y);
    void FormDblClick(Qt::MouseButton button);
    void RunButtonCommand(uint8_t n);
    void NewPhoto();
    void PartnerPhoto();
    void EraseRect(const Rect& rect);  // the background shows there again
    // Button n (1..10) as picture 1 (up), 2 (hot) or 3 (pressed); anything else draws nothing.
    void DrawButtonPicture(uint8_t n, int picture);

    // Written by FormShow (ButtonPos), LoadButtonPictures and the mouse handlers.
    FormSurface Surface;
    std::vector<QImage> ButtonPictures;
    std::array<QPoint, 11> ButtonPos{};  // 1..10
    uint8_t HotButton = 0;
    bool ButtonDown = false;
    Qt::CursorShape FormCursor = Qt::ArrowCursor;
    void SetFormCursor(Qt::CursorShape shape);
    QColor ButtonFaceColour() const;

    // Where the 1024 x 768 scene (Surface) stands in the full-screen form, and what fills the
    // form beside it; written by showEvent and resizeEvent (SceneOrigin) and LoadSettings
    // (ScreenBlackBorder). Scene places (ButtonPos, the rectangles) are Surface pixels.
    QPoint SceneOrigin;
    bool ScreenBlackBorder = false;
    QColor SceneBorderColour() const;
    void PlaceScene();

    // --- Settings (app/mainform_settings.cpp)
    void LoadSettings();
    void SaveSettings();

    // Written by LoadSettings; then the library indexes by the template operations
    // (prediction/mainform_templates.cpp, NextBoard), the margins by PrintResult and PostPrintId
    // by ArchiveResult and RecallArchive (printing/mainform_records.cpp).
    uint16_t BoardId1 = 0, BoardId2 = 0, BoardId3 = 0, BoardId4 = 0;
    int32_t BabyId1 = 0, BabyId2 = 0, BabyId3 = 0, BabyId4 = 0;
    int32_t PrintLeftMargin = 10, PrintTopMargin = 10, PrintRightMargin = 10,
            PrintBottomMargin = 10;
    uint8_t PostPrintId = 0;

    // --- Sounds and timers (app/mainform_sounds.cpp)
    void StartSpeech();
    void NoteActivity();
    void Timer2Timer();
    void Timer3Timer();
    void PlayShortSound(const QString& fileName);

    // Written by FormCreate (the players), StartSpeech and NoteActivity (SpeechActive).
    std::unique_ptr<SpeechPlayer> SoundPlayer;
    std::unique_ptr<ClickSound> ShortSounds;
    bool SpeechActive = false;
    QTimer Timer2;  // idle timer
    QTimer Timer3;  // replay timer

    // --- Kiosk message box (app/mainform_messagebox.cpp; the dialog in app/messagebox.h)
    bool AskConfirmation(const QString& text, const QString& caption);

    // --- Capture (capture/mainform_capture.cpp; the cameras in capture/kioskcapture.h)
    void ConnectCapture();
    void DisconnectCapture();
    void TakeSnapshot();
    void ShowVideoSourceDialog();
    void ShowVideoFormatDialog();

    // Written by FormShow (PnlVideo), ConnectCapture and DisconnectCapture (the camera and its
    // preview) and TakeSnapshot (CaptureBitmap).
    QWidget* PnlVideo = nullptr;
    std::unique_ptr<CaptureDevice> CaptureWindow;
    QWidget* VideoPreview = nullptr;  // shows CaptureWindow's frames inside PnlVideo
    QImage CaptureBitmap;

    // --- Framing (capture/mainform_framing.cpp)
    void PrepareHeadOutline();
    void StartFraming();
    void RenderFraming();
    void DrawCornerHandles();
    void RedrawFraming();
    void DrawThumbnails();
    void RefreshFramingIfChanged();
    void CropFace();
    // The framing screen's part of the mouse handlers, run after the button handling.
    void FramingMouseMove(int x, int y);
    void FramingMouseDown(int x, int y);
    void FramingMouseUp();
    void FramingDblClick();

    // Written by PrepareHeadOutline, StartFraming, the framing mouse handlers and CropFace; the
    // faces also by StartRun (blank), LoadPartnerPhoto (face 2) and RecallArchive.
    QImage FramingBitmap, HeadOutlineBitmap, Face1Bitmap, Face2Bitmap;
    Rect Face1Rect, Face2Rect, WorkRect, ResultRect, PhotoRect, CropRect;
    Rect HandleTopLeft, HandleTopRight, HandleBottomRight, HandleBottomLeft;
    uint32_t TintColour = 255;
    uint8_t DragMode = 0;
    int32_t LastMouseX = 0, LastMouseY = 0;
    double AspectRatio = 0;
    bool FrameChanged = false;
    uint8_t FaceCount = 0;
    FramingRenderer FramingPainter;  // keeps the stretched snapshot between drag steps
    // On a scaled screen, the same framing rendered at the screen's own pixels (the snapshot
    // and the head outline sharp); null when unscaled or once the face is cut.
    FramingRenderer SharpFramingPainter;
    QImage FramingSharpBitmap;

    // --- Partner photo (capture/mainform_partnerphoto.cpp)
    void LoadPartnerPhoto();

    // --- Prediction inputs and the run (prediction/mainform_run.cpp; the dialog in
    // prediction/inputinfo.h)
    void StartRun();
    // The input fields below as one value, and back: the one copy each way, which the input
    // dialog, the archive, the journal and the composition go through.
    RunInputs Inputs() const;
    void SetInputs(const RunInputs& inputs);

    // Written by FormCreate, by StartRun from the input dialog, by RecallArchive (each through
    // SetInputs), and (SelInamoratoed) by LoadPartnerPhoto.
    bool TestTwoed = false, Sexed1 = false, Sexed2 = false, TestSex = false, Testtwins = false,
         Babyed = false, SelInamoratoed = false;
    QDate Birthday1, Birthday2;

    // --- Libraries, word lists, templates (prediction/mainform_templates.cpp)
    void LoadWordLists();
    void ScanBabyLibraries();
    void ScanBoardLibraries();
    // With `ahead` (LoadTemplates), the board is read with the baby LoadBabyTemplate takes next
    // read ahead while it decodes, and LoadBabyTemplate takes that baby from it
    // (prediction/templateloader.h).
    bool LoadBoardTemplate(TemplatesReadAhead* ahead = nullptr);
    bool LoadBabyTemplate(TemplatesReadAhead* ahead = nullptr);
    QString NextBabyEntry();  // the baby LoadBabyTemplate takes next, no index moved
    void PickWords();
    // A container read into the form's pictures; false when none is there or its structure
    // does not hold (the form's pictures stay), KioskError naming it when it does not read.
    bool ReadBoardContainer(const QString& path);
    bool ReadBabyContainer(const QString& path);
    bool StoreBoard(std::optional<BoardContents> read);
    bool StoreBaby(std::optional<QImage> baby);
    // The templates of a compose: LoadBoardTemplate, then LoadBabyTemplate when the board
    // loaded, with the baby decoded while the board is.
    enum class TemplateLoad { Loaded, BoardMissing, BabyMissing };
    TemplateLoad LoadTemplates();
    // The libraries the prediction inputs choose, and their rotating indexes.
    struct BoardLibrary {
        QStringList* list;
        uint16_t* index;
    };
    BoardLibrary ChosenBoardLibrary();
    struct BabyLibrary {
        QStringList* list;
        int32_t* index;
    };
    BabyLibrary ChosenBabyLibrary();

    // Written by FormCreate's scans and LoadWordLists; the words by PickWords and
    // RecallArchive; the template pictures and Layout only by StoreBoard and StoreBaby, and
    // only when the whole container decoded.
    QStringList WordDatList, Word1DatList, Word2DatList;
    QStringList Data1List, Data2List, Data3List, Data4List, Board1List, Board2List, Board3List;
    QString Word1, Word2;
    uint32_t WordSeed = 0;
    BoardLayout Layout;  // the BoardLayout of the board read last
    QImage BoardBitmap, BoardMaskBitmap, BabyBitmap;

    // --- Composition (prediction/mainform_composition.cpp; the arithmetic in prediction/compose.h)
    void ComposeResult();
    void RecomposeResult();
    void NextBoard();
    // The fields a result picture is composed from, as the core's input (its words sized for
    // the box it is composed in).
    CompositionInput ResultInputs() const;
    // wordsAsIn: see CompositionInput::wordsAsIn.
    void BuildResultPicture(QImage& target, int boxWidth, int boxHeight,
                            const QSize& wordsAsIn = QSize());
    void ShowResult();
    // Builds ResultBitmap, takes the snapshot Shown, clears the thumbnails, shows the result.
    void ShowNewResult();

    // Written by ShowNewResult only (ComposeResult, RecomposeResult, NextBoard,
    // RecallArchive); ResultSharpBitmap, the same result at the screen's own pixels on a
    // scaled screen (else null). Shown: the inputs ResultBitmap was composed from, which a
    // print at full resolution composes again (printing/printpage.h).
    QImage ResultBitmap;
    QImage ResultSharpBitmap;
    ShownResult Shown;

    // --- Printing and records (printing/mainform_printjob.cpp, printing/mainform_records.cpp)
    void ChoosePaper();
    void PrintResult();
    // [Print] FullResolution=1: Shown composed at the print rectangle's size, or ResultBitmap.
    QImage BuildPrintPicture(const QRect& rectangle);
    void RecordPrint();
    bool LoadStats();
    void SaveStats();
    void CountPrint();
    void ShowPrintReport();
    void ArchiveResult();
    void RecallArchive(int digit);
    void WatchPrintJob(const QString& queue, int jobId);
    PrintJobWatch* PrintWatcher();            // the job watch, made and connected on first use
    void PrintJobFault(const QString& text);  // the box "打印机出错：" + the trouble's text
    // The question "打印机出错：" + the text of a trouble the attendant resumes (a held job, a
    // stopped queue): Enter releases the job or enables the queue, F7 or Esc gives it up, the
    // close box leaves it waiting.
    void ResumePrintJob(const QString& queue, int jobId, PrinterTrouble kind, const QString& text);
    // Before a print: true when it may go on. While the last print's job is held or its queue
    // stopped, the attendant is asked first (and the queue enabled when the answer is Enter).
    bool ConfirmPrintDespiteTrouble();
    // The kiosk's question box sized to text: its modal result (TFrmMessageBox::ResultOk for
    // Enter, ResultCancel for F7 or Esc, 0 for the close box).
    int AskPrinterQuestion(const QString& text);

    // Written by PrintResult (PrintedPaper), WatchPrintJob, LoadStats and CountPrint.
    uint8_t PrintedPaper = 0;
    PrintJobWatch* PrintWatch = nullptr;  // follows the last job sent to a queue
    // Written by ResumePrintJob: a question about a job is open; the job given up.
    bool AskingAboutPrinter = false;
    int GivenUpJobId = 0;
    QByteArray StatsImage;
    // Written by PrintResult: what the journal keeps of the print being recorded.
    QString PrintedQueue;
    int PrintedJobId = 0;
    bool PrintedFullResolution = false;
    // Written by RecallArchive (the archive slot shown plus one, 1..10, as the journal counts
    // slots) and ShowNewResult (0: a new result).
    int ReprintSlot = 0;
    // The baby index the journal and the archive give the result shown: written by
    // RecallArchive (the recalled print's; -1 when its slot does not say) and by
    // StoreBaby (nullopt: the baby came from its library, whose index names it).
    std::optional<int32_t> RecalledBabyIndex;
    int32_t ResultBabyIndex();

    // --- The print journal and the accounts server (accounts/mainform_accounts.cpp)
    void OpenJournal();   // prints.db, and the sender when [Accounts] Server= is set
    void JournalPrint();  // the counted print's row, kept until SaveJournal writes it
    void SaveJournal();   // throws KioskError naming prints.db; the rows then wait in memory
    void JournalOutcome(const QString& queue, int jobId, const QString& outcome);

    // Written by OpenJournal, JournalPrint, SaveJournal and JournalOutcome.
    std::unique_ptr<accounts::Journal> PrintJournal;
    std::vector<accounts::PrintRecord> JournalPending;
    std::unique_ptr<accounts::AccountsSender> AccountsSending;

    // --- Supplies of the printer (printing/mainform_supplies.cpp)
    // The levels the job watch heard (or the journal kept, at the start): kept in the journal
    // for the owner's tools, and the notice of what is low drawn under the result.
    void NoteSupplies(const QString& queue, const QList<SupplyLevel>& supplies, bool keep);
    void DrawSupplyNotice();  // SupplyNotice in its band; the background where there is none
    // Written by NoteSupplies: the attendant's notice (supplyNotice), empty when nothing is low.
    QString SupplyNotice;

    // --- Window events
  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    KioskServices services_;
    ErrorBoxHandlerScope errorBoxes_{services_.errorBox};  // before the constructor's body
    bool shown_ = false;
    bool needsFullPaint_ = true;
    unsigned windowsClosed_ = 0;  // dialogs and popups hidden over the form so far

  public:
    // How many dialogs and popups have closed over the form (a press's command compares).
    unsigned WindowsClosed() const { return windowsClosed_; }

  private:
  public:
    QDate Today() const;
    KioskServices& Services() { return services_; }
};
