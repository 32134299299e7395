/*
 * Asks a question with two buttons and reports the answer as the dialog's result code. The
 * constructor lays out a 214 x 88 box for a short question and routes both clicks and keys to
 * done(). A caller with a longer text sets Label1 first and then calls fitText, before showing the
 * box, because centring happens on show and uses the size of that moment.
 */
#include "app/messagebox.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include "platform/dialogkeys.h"
#include "platform/fonts.h"
#include "platform/windowhold.h"

namespace {
constexpr int kOk = TFrmMessageBox::ResultOk, kCancel = TFrmMessageBox::ResultCancel;
}

QImage questionIcon() {
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    // Hard edges keep the disc's rim free of half-transparent pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(0, 0, 255));
    p.drawEllipse(QRect(1, 1, 29, 29));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(1, 1, 30, 30), Qt::AlignCenter, QStringLiteral("?"));
    p.end();
    // Sixteen colours, as the icon was drawn for the original platform.
    return icon.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither)
        .convertToFormat(QImage::Format_ARGB32);
}

TFrmMessageBox::TFrmMessageBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FrmMessageBox"));
    useKioskDialogFrame(*this);
    setFont(songFont(12));
    setFixedSize(214, 88);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(62, 16, 140, 31);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(16, 8, 34, 35);
    // Stretched keeping its proportions inside 34 x 35: 34 x 34 from the top.
    Image1->setPixmap(QPixmap::fromImage(questionIcon().scaled(34, 34, Qt::KeepAspectRatio)));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(41, 56, 64, 23);
    // Without this QDialog would make a button its default and answer Enter itself, beside the key
    // handling set up below.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { done(kOk); });

    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(128, 56, 64, 23);
    Button2->setAutoDefault(false);
    // Cancel is 2, so callers must compare with ResultOk: a plain nonzero test would take a cancel
    // for a yes.
    connect(Button2, &QPushButton::clicked, this, [this] { done(kCancel); });

    setTabOrder(Button1, Button2);
    Button1->setFocus();
    // Enter presses the focused push button, as on the kiosk's platform: the box opens on
    // "确定", and Tab to "取消" then Enter cancels. Space presses the focused one too
    // (QPushButton's own).
    useKioskDialogKeys(*this, {.confirm = [this] { done(kOk); },
                               .cancel = [this] { done(kCancel); },
                               .enterPressesFocusedButton = true});
}

// Measures the text Label1 holds now, so a later change of text needs another call. With
// labelWidth 300 and text 60 high, the box is 374 x 117 and the buttons stand at x 111 and 199, y
// 85, 24 pixels apart about the middle.
void TFrmMessageBox::fitText(int labelWidth) {
    const int labelHeight = std::max(31, Label1->heightForWidth(labelWidth));
    Label1->setGeometry(62, 16, labelWidth, labelHeight);
    const int width = 62 + labelWidth + 12;
    const int buttonsTop = 16 + labelHeight + 9;
    Button1->move(width / 2 - 64 - 12, buttonsTop);
    Button2->move(width / 2 + 12, buttonsTop);
    setFixedSize(width, buttonsTop + 23 + 9);
}

void TFrmMessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, as after minimising, and leave the box where
    // it is.
    if (!event->spontaneous()) centreOnScreen(*this);
}
