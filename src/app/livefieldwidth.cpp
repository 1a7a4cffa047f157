#include "app/livefieldwidth.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

const QStringList &longestLiveValueTexts()
{
    static const QStringList texts{QStringLiteral("-40.00 C"), QStringLiteral("-40.00 F"), QStringLiteral("212.00 F"),
                                   QStringLiteral("100.00 %")};
    return texts;
}

int liveFieldWidth(const QLineEdit &field)
{
    const QFontMetrics metrics = field.fontMetrics();
    int text = 0;
    for (const QString &value : longestLiveValueTexts())
        text = qMax(text, metrics.horizontalAdvance(value));

    // What the style keeps for the frame, measured on a sample rectangle as the field would ask.
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = QRect(0, 0, 200, 30);
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const int frame =
        option.rect.width() - field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field).width();

    // A line edit keeps 2 pixels free on either side of its text and scrolls as soon as the text
    // and the 1-pixel cursor do not fit.
    constexpr int innerMargins = 2 * 2;
    constexpr int cursor = 1;
    const QMargins textMargins = field.textMargins();
    const QMargins contentsMargins = field.contentsMargins();
    return text + cursor + innerMargins + textMargins.left() + textMargins.right() + contentsMargins.left()
           + contentsMargins.right() + frame;
}
