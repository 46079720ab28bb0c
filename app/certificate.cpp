/*
 * Builds the text of a certificate and puts it into the certificate layout. certTexts pairs each
 * of the six entered texts with its text object Memo1 to Memo6, and adds the formatted date for
 * Memo_date. certFill writes those pairs into a loaded report. certOverflows then measures the
 * filled objects, so it must run after certFill. certMonthstr and certFieldCaption give the date
 * pieces and the field names that the window shows.
 */
#include "app/certificate.h"

#include "common/frxErrors.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"

namespace {

// Month names in the genitive, for the date line of the certificate.
const QString Mes[12] = {
    QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
    QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
    QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
    QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря"),
};

// Indexed by field number 0 to 5, in the same order as TCertificateData::Texts and Edit_1 to
// Edit_6.
const char16_t *const FieldCaptions[6] = {
    u"наименование ГИБДД", u"серия ВУ",          u"номер ВУ",
    u"категории ТС",       u"должность инспектора", u"фамилия, инициалы инспектора",
};

} // namespace

// The kind is compared with exact strings, so "Day" or "" falls through to the empty result.
QString certMonthstr(const QString &kind, const QDate &date)
{
    // Pads the day to two digits: day 5 gives "05" and day 17 gives "17".
    if (kind == QLatin1String("day"))
        return QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    // An invalid date reports month 0, which fails the range check and gives an empty string
    // instead of indexing outside Mes.
    if (kind == QLatin1String("month"))
        return date.month() >= 1 && date.month() <= 12 ? Mes[date.month() - 1] : QString();
    if (kind == QLatin1String("year"))
        return QString::number(date.year());
    return QString();
}

QString certDateText(const QDate &date)
{
    // For 5 May 2015 this gives "«05»" + "  " + "мая" + "  " + "2015" + " г.".
    return QStringLiteral("«") + certMonthstr(QStringLiteral("day"), date) + QStringLiteral("»  ") +
           certMonthstr(QStringLiteral("month"), date) + QStringLiteral("  ") +
           certMonthstr(QStringLiteral("year"), date) + QStringLiteral(" г.");
}

QList<QPair<QString, QString>> certTexts(const TCertificateData &data)
{
    QList<QPair<QString, QString>> result;
    // Field i goes to Memo(i+1): Texts[0] goes into Memo1 and Texts[5] into Memo6.
    for (int i = 0; i < 6; ++i)
        result.append({QStringLiteral("Memo%1").arg(i + 1), data.Texts[size_t(i)]});
    result.append({QStringLiteral("Memo_date"), certDateText(data.Date)});
    return result;
}

void certFill(TfrxReport *report, const TCertificateData &data)
{
    const QList<QPair<QString, QString>> texts = certTexts(data);
    QList<TfrxMemoView *> memos;
    // Every object is looked up before any text is set, so a missing object throws while the
    // report is still unchanged.
    for (const auto &[name, text] : texts) {
        auto *memo = frx_cast<TfrxMemoView>(report->FindObject(name));
        if (!memo)
            throw EfrxError(QStringLiteral("The certificate layout has no text object %1").arg(name));
        memos.append(memo);
    }
    for (int i = 0; i < texts.size(); ++i)
        memos[i]->SetText(texts[i].second);
}

QString certFieldCaption(int field)
{
    // Any index outside 0 to 5 gives an empty caption.
    return field >= 0 && field < 6 ? QString::fromUtf16(FieldCaptions[field]) : QString();
}

QList<TCertOverflow> certOverflows(TfrxReport *report)
{
    QList<TCertOverflow> result;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("Memo%1").arg(i + 1);
        auto *memo = frx_cast<TfrxMemoView>(report->FindObject(name));
        // A missing object or an empty text cannot overflow, so it is left out of the result.
        if (!memo || memo->Text().isEmpty())
            continue;
        // A text holding an expression prints what the expression gives,
        // known only once the report is prepared: it is not judged by what
        // was typed.
        const QString open = memo->ExpressionDelimiters().section(QLatin1Char(','), 0, 0);
        if (memo->AllowExpressions() && !open.isEmpty() && memo->Text().contains(open))
            continue;
        // The width of the text on one line, gaps and frame included.
        const double needed = memo->CalcWidth();
        // For example, a text that needs 120 units in an object 100 units wide is reported with
        // Field i, TextWidth 120 and BoxWidth 100.
        if (needed > memo->Width())
            result.append({i, name, needed, memo->Width()});
    }
    return result;
}
