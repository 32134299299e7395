#include "platform/captionbar.h"

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QWidget>

#include "platform/fonts.h"
#include "platform/windowhold.h"

namespace {
constexpr int kBarHeight = kCaptionBarHeight;
const QString kBarName = QStringLiteral("KioskCaptionBar");
constexpr int kTextIndent = 6;
constexpr int kTitlePixelSize = 14;

// The bar itself: the dialog's title, painted in the selection colours, so it reads as a
// window's caption.
class CaptionBar : public QWidget {
  public:
    explicit CaptionBar(QWidget& dialog) : QWidget(&dialog), dialog_(dialog) {
        setObjectName(kBarName);
        setGeometry(0, 0, dialog.width(), kBarHeight);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::HighlightedText));
        QFont font = songFont(kTitlePixelSize);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect().adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         dialog_.windowTitle());
    }

  private:
    QWidget& dialog_;
};

// Adds the bar as a dialog is first shown, before the dialog's own show handler places it
// (an application's event filters see the event first).
class CaptionFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (qobject_cast<QDialog*>(widget) && widget->isWindow() &&
                !widget->findChild<QWidget*>(kBarName, Qt::FindDirectChildrenOnly))
                addBar(*widget);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    static void addBar(QWidget& dialog) {
        if (QLayout* layout = dialog.layout()) {
            // A laid-out dialog (the error box, the file dialog) makes room through its margins.
            QMargins margins = layout->contentsMargins();
            margins.setTop(margins.top() + kBarHeight);
            layout->setContentsMargins(margins);
        } else {
            // A dialog of fixed places: every control moves down under the bar.
            for (QWidget* child :
                 dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                child->move(child->x(), child->y() + kBarHeight);
            const QSize size(dialog.width(), dialog.height() + kBarHeight);
            if (dialog.minimumSize() == dialog.maximumSize())
                dialog.setFixedSize(size);
            else
                dialog.resize(size);
        }
        auto* bar = new CaptionBar(dialog);
        bar->resize(dialog.width(), kBarHeight);
        bar->show();
        bar->raise();
        // The bar follows the dialog's width (a laid-out dialog sizes itself as it shows).
        dialog.installEventFilter(new BarWidth(*bar));
    }

    class BarWidth : public QObject {
      public:
        explicit BarWidth(QWidget& bar) : QObject(&bar), bar_(bar) {}

      protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize)
                bar_.resize(static_cast<QWidget*>(watched)->width(), kBarHeight);
            return QObject::eventFilter(watched, event);
        }

      private:
        QWidget& bar_;
    };
};

}  // namespace

void drawCaptionsWhereNoWindowManager(QApplication& app) {
    // An X server without a manager leaves windows bare, and so does Qt on Wayland with its
    // title bars off; other platforms (the tests' offscreen one) show no caption at all.
    const bool x11 = app.nativeInterface<QNativeInterface::QX11Application>() != nullptr;
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if ((x11 && windowManagerRunning()) || (!x11 && !wayland)) return;
    app.installEventFilter(new CaptionFilter(&app));
}

void keepQtTitleBarsOff() {
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION"))
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
}
