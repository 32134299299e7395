// The printer's supplies on the main form: a calm notice under the result when paper, ribbon,
// ink or toner runs low, and the levels kept in the journal for the owner's tools.
#include <QPainter>

#include "app/mainform.h"
#include "platform/fonts.h"
#include "printing/supplies.h"

namespace {

// Under the result and the live picture, right of the buttons: nothing else is drawn there
// on any screen.
constexpr Rect kSupplyNoticeRect{193, 516, 1014, 560};
constexpr int kSupplyNoticePixels = 18;
const QColor kNoticeBand(0xFF, 0xF4, 0xCC);  // a soft yellow: to be seen, not to alarm
const QColor kNoticeInk(0x40, 0x30, 0x00);

}  // namespace

void TFrmMain::NoteSupplies(const QString& queue, const QList<SupplyLevel>& supplies, bool keep) {
    // Kept only to be shown by the tools: a journal that cannot take them loses nothing else.
    if (keep && PrintJournal)
        PrintJournal->recordSupplies(queue, supplies, QDateTime::currentDateTime());
    const QString notice = supplyNotice(queue, supplies);
    if (notice == SupplyNotice) return;
    SupplyNotice = notice;
    // Before the first paint (the journal's levels at the start) the paint draws it.
    if (Surface.image().isNull()) return;
    EraseRect(kSupplyNoticeRect);
    DrawSupplyNotice();
}

void TFrmMain::DrawSupplyNotice() {
    if (SupplyNotice.isEmpty()) return;
    const QRect area = kSupplyNoticeRect.toQRect();
    QImage band(area.size(), QImage::Format_RGB32);
    band.fill(kNoticeBand);
    {
        QPainter painter(&band);
        painter.setFont(songFont(kSupplyNoticePixels));
        painter.setPen(kNoticeInk);
        painter.drawText(band.rect().adjusted(8, 2, -8, -2),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, SupplyNotice);
    }
    Surface.draw(area.topLeft(), band);
}
